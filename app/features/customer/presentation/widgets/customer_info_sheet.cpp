/*
 * Builds the quick view of one customer from current_ and the two permission flags, and wires its
 * buttons to editing, debt payment, reminders, links, the clipboard and the full profile. The
 * constructor lays out a fixed frame once; rebuild() then empties column_ and fills it again on
 * each change of the customer list or the payables. Handlers that need the customer read current_
 * when tapped, while amounts, links and copied values are fixed by the rebuild that made the
 * button. Links open through launch(), and going on to the full profile closes this sheet before
 * the next one opens.
 */
#include "features/customer/presentation/widgets/customer_info_sheet.h"

#include "core/platform/links_client.h"
#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/screens/customer_list_logic.h"
#include "features/customer/presentation/widgets/customer_debt_links.h"
#include "features/customer/presentation/widgets/customer_detail_sheet.h"
#include "features/customer/presentation/widgets/customer_info_logic.h"
#include "features/customer/presentation/widgets/customer_reminders.h"
#include "features/customer/presentation/widgets/edit_customer_sheets.h"
#include "features/debt/data/debt_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

using ListLogic = CustomerListLogic;
using InfoLogic = CustomerInfoLogic;

// Gives the "#AARRGGBB" text that Qt style sheets read, with the colour's own alpha replaced.
// 0xFF059669 at 0.12 keeps 059669, and only the leading FF shrinks to about an eighth, which makes
// a pale wash of the same hue.
QString tinted(quint32 argb, double alpha)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(alpha);
    return c.name(QColor::HexArgb);
}

// One colour serves for the text and, at 12 %, for the background, so a caller passes no second
// one. The Maximum policy holds the chip to its text's width when the row has room to spare.
QLabel* chip(const QString& text, quint32 colour, QWidget* parent)
{
    QLabel* l = makeTextLabel(text, 11, QFont::Bold, QColor::fromRgba(colour), parent);
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 2px 8px;").arg(tinted(colour, 0.12)));
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
    return line;
}

} // namespace

// The container is kept by reference, so it must outlive the sheet. A null links is replaced by a
// new client, so the handlers can use links_ without a check.
CustomerInfoSheet::CustomerInfoSheet(ProviderContainer& container, Customer customer, bool maySeeBalances,
    bool mayManage, std::shared_ptr<LinksClient> links, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , current_(std::move(customer))
    , maySeeBalances_(maySeeBalances)
    , mayManage_(mayManage)
    , links_(links ? std::move(links) : std::make_shared<LinksClient>())
{
    // The "#customerInfoSheet" selector matches this name, which keeps the white background from
    // spreading to child widgets. A QWidget subclass paints such a background only with
    // WA_StyledBackground set.
    setObjectName(QStringLiteral("customerInfoSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#customerInfoSheet { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 0, 20, 24);
    outer->setSpacing(0);
    outer->addWidget(new SheetHandle(this));
    // Rebuilds replace only what is inside body; the handle and the outer margins stay. The
    // stretch below it keeps short content at the top.
    auto* body = new QWidget(this);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    outer->addWidget(body);
    outer->addStretch(1);

    // A payables change alone moves the net position in the balance box, so it needs the same
    // rebuild as a change of the list. column_ must be set by now, because rebuild() uses it at
    // once.
    container_.listen(customerListProvider, this, [this](const auto&, const auto&) { rebuild(); });
    container_.listen(payablesProvider, this, [this](const auto&, const auto&) { rebuild(); });
    rebuild();
}

// The sheet is made inside the builder passed to showAppSheet, so the builder holds the container
// as a pointer and the other arguments as its own copies. The task ends when the one from
// showAppSheet does.
QCoro::Task<void> CustomerInfoSheet::open(QWidget* context, ProviderContainer& container, Customer customer,
    bool maySeeBalances, bool mayManage, std::shared_ptr<LinksClient> links)
{
    ProviderContainer* c = &container;
    co_await showAppSheet(context, [c, customer, maySeeBalances, mayManage, links]() -> QWidget* {
        return new CustomerInfoSheet(*c, customer, maySeeBalances, mayManage, links, nullptr);
    });
}

// Everything is made anew instead of patched, so parts that depend on a value, such as the Pay
// Debt button or the email row, come and go with it. The order of the blocks is the order on
// screen.
void CustomerInfoSheet::rebuild()
{
    // The fresh record is taken first, since everything below reads current_. While the list has
    // no value, the customer handed in at the start is shown.
    const auto list = container_.read(customerListProvider);
    if (list.hasValue())
        for (const Customer& c : *list.value())
            if (c.id() == current_.id())
                current_ = c;

    // deleteLater, because a rebuild can begin while a click handler of one of these widgets is
    // still running, and deleting the sender at that point would crash on return. takeAt(0) moves
    // the remaining items down, so the loop ends with an empty column.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        else if (QLayout* l = item->layout())
            delete l;
        delete item;
    }
    QWidget* host = column_->parentWidget();
    const bool sw = LocalizationService::isSwahili();
    const Customer& c = current_;
    const quint32 accent = ListLogic::accentColor(c.tags());

    // Identity.
    auto* identity = new QWidget(host);
    auto* row = new QHBoxLayout(identity);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel* avatar = makeTextLabel(InfoLogic::initials(c.name()), 18, QFont::Bold, QColor::fromRgba(accent), identity);
    avatar->setFixedSize(52, 52);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;").arg(tinted(accent, 0.12)));
    row->addWidget(avatar);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    QLabel* name = makeTextLabel(c.name(), 18, QFont::Bold, QColor::fromRgba(AppColors::navy), identity);
    name->setObjectName(QStringLiteral("customerInfoNameLabel"));
    // An explicit minimum overrides the label's own, which would be as wide as the text. A long
    // name then gives way to the chip and the edit button instead of widening the sheet.
    name->setMinimumWidth(40);
    nameRow->addWidget(name, 1);
    if (c.isOrganisation())
        nameRow->addWidget(chip(tr2("ORG", "SHIRIKA"), ListLogic::Colors::darkBlue, identity));
    who->addLayout(nameRow);
    if (!c.phone().isEmpty())
        who->addWidget(makeTextLabel(c.phone(), 13, QFont::Normal, QColor::fromRgba(ListLogic::Colors::slate), identity));
    row->addLayout(who, 1);
    if (mayManage_) {
        auto* edit = new QPushButton(MaterialIcons::icon(QStringLiteral("edit"), 18, QColor::fromRgba(AppColors::navy)), {}, identity);
        edit->setObjectName(QStringLiteral("customerInfoEditButton"));
        edit->setAccessibleName(tr2("Edit", "Hariri"));
        edit->setFixedSize(40, 40);
        edit->setCursor(Qt::PointingHandCursor);
        edit->setStyleSheet(QStringLiteral("QPushButton { background: #F1F5F9; border: none; border-radius: 20px; min-height: 0; padding: 0; }"
                                           "QPushButton:focus { border: 2px solid #0D1B3E; }"));
        // No result is awaited here: a saved change comes back through the customer list listener,
        // which rebuilds the sheet.
        connect(edit, &QPushButton::clicked, this, [this] { EditCustomerSheet::open(this, container_, current_); });
        row->addWidget(edit);
    }
    column_->addWidget(identity);

    // Tags.
    const QStringList tags = ListLogic::shownTags(c.tags());
    // Without shown tags no row is added, since even an empty widget would bring the column's
    // spacing with it.
    if (!tags.isEmpty()) {
        auto* tagRow = new QWidget(host);
        auto* flow = new QHBoxLayout(tagRow);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(6);
        for (const QString& tag : tags)
            flow->addWidget(chip(tag, ListLogic::tagColor(tag), tagRow));
        flow->addStretch(1);
        column_->addWidget(tagRow);
    }

    // Balance.
    if (maySeeBalances_) {
        // The provider holds a clock function, which is called here; its microseconds become the
        // milliseconds that QDateTime takes.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)()));
        // The amounts are keyed by customer id, and a customer without an entry counts as owed 0.
        const double payable = ListLogic::payableOwed(container_.read(payablesProvider), now).value(c.id(), 0.0);
        const double b = c.balanceAmount();
        // The box gets the net position and the payable side by side. A balance of 50,000 with
        // 20,000 owed to the customer passes 30,000 and 20,000.
        const InfoLogic::BalanceBox box = InfoLogic::balanceBox(b - payable, payable, sw);
        auto* boxWidget = new QWidget(host);
        boxWidget->setObjectName(QStringLiteral("customerBalanceBox"));
        boxWidget->setAttribute(Qt::WA_StyledBackground);
        boxWidget->setStyleSheet(QStringLiteral("#customerBalanceBox { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                     .arg(tinted(box.color, 0.08), tinted(box.color, 0.3)));
        auto* boxRow = new QHBoxLayout(boxWidget);
        boxRow->setContentsMargins(14, 12, 14, 12);
        auto* icon = new QLabel(boxWidget);
        icon->setPixmap(MaterialIcons::pixmap(box.icon, 20, QColor::fromRgba(box.color)));
        boxRow->addWidget(icon);
        QLabel* text = makeTextLabel(box.text, 15, QFont::Bold, QColor::fromRgba(box.color), boxWidget);
        text->setObjectName(QStringLiteral("customerBalanceBoxLabel"));
        boxRow->addWidget(text, 1);
        column_->addWidget(boxWidget);
        // The test is on the balance itself, not on the net. With a balance of 20,000 and a
        // payable of 50,000 the net is -30,000, yet the button still appears and offers 20,000.
        if (b > 0) {
            auto* pay = new QPushButton(MaterialIcons::icon(QStringLiteral("payments"), 18, QColor::fromRgba(AppColors::navy)),
                tr2("Pay Debt", "Lipa Deni"), host);
            pay->setObjectName(QStringLiteral("payDebtButton"));
            pay->setMinimumHeight(48);
            pay->setCursor(Qt::PointingHandCursor);
            // b is the amount shown beside the button; a new balance in the list makes a new
            // button with its own amount. When no payDebt is installed, a tap does nothing.
            connect(pay, &QPushButton::clicked, this, [this, b] {
                // From the list no toast follows; a failure stays in the pay sheet.
                if (const auto& pay = CustomerDebtLinks::installed().payDebt)
                    pay(this, container_, current_, b, links_);
            });
            column_->addWidget(pay);
        }
    }
    column_->addWidget(divider(host));

    // Contact actions.
    if (!c.phone().isEmpty()) {
        auto* actions = new QWidget(host);
        auto* actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        actionRow->setSpacing(8);
        struct Action {
            const char* objectName;
            QString label;
            const char* icon;
            quint32 colour;
            QUrl url;
        };
        // The order here is the order of the buttons. The links are worked out from the phone now,
        // while the label under the name shows the phone as it was stored.
        const Action all[] = {
            { "customerCallButton", tr2("Call", "Simu"), "call", 0xFF059669, InfoLogic::telLink(c.phone()) },
            { "customerWhatsAppButton", QStringLiteral("WhatsApp"), "chat", 0xFF25D366, InfoLogic::whatsAppLink(c.phone()) },
            { "customerMessageButton", tr2("Message", "Ujumbe"), "sms", ListLogic::Colors::teal, InfoLogic::smsLink(c.phone()) },
        };
        for (const Action& a : all) {
            auto* button = new QPushButton(MaterialIcons::icon(QString::fromLatin1(a.icon), 20, QColor::fromRgba(a.colour)),
                a.label, actions);
            button->setObjectName(QString::fromLatin1(a.objectName));
            button->setMinimumHeight(48);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                                 " font-weight: 600; }")
                                      .arg(tinted(a.colour, 0.1), QColor::fromRgba(a.colour).name()));
            // The handler needs its own copy, because the array is gone by the time the button is
            // clicked.
            const QUrl url = a.url;
            // A phone such as "none" is not empty, so the row is shown, but it has no digit and
            // its links are invalid. The buttons are then disabled, so that they don't look usable
            // and do nothing.
            button->setEnabled(url.isValid());
            connect(button, &QPushButton::clicked, this, [this, url] { launch(url); });
            actionRow->addWidget(button, 1);
        }
        column_->addWidget(actions);
        // Reminders need a phone, the right to see balances and a balance above zero. The phone
        // test is the enclosing block, so moving this row out of it would drop that condition.
        if (maySeeBalances_ && c.balanceAmount() > 0) {
            const double owed = c.balanceAmount();
            // These are plain callbacks held by the row, not connections that Qt would cut when
            // the sheet is destroyed, so each one checks the pointer before it reads a member.
            // owed is the full balance, without the payables taken off.
            QPointer<CustomerInfoSheet> self(this);
            auto* reminders = new ReminderShareRow(
                [self, owed] {
                    if (self)
                        CustomerReminders::sendWhatsApp(self, self->container_, self->current_, owed);
                },
                [self, owed] {
                    if (self)
                        CustomerReminders::sendSms(self, self->container_, self->current_, owed, self->links_);
                },
                [self, owed] {
                    if (self)
                        CustomerReminders::sendPdf(self, self->container_, self->current_, owed);
                },
                host);
            reminders->setObjectName(QStringLiteral("infoReminderRow"));
            column_->addWidget(reminders);
        }
        column_->addWidget(divider(host));
    }

    // Contact details.
    struct Detail {
        const char* objectName;
        QString label;
        const char* icon;
        QString value;
    };
    const Detail details[] = {
        { "customerEmailRow", tr2("Email", "Barua pepe"), "email", c.email() },
        { "customerAddressRow", tr2("Address", "Anwani"), "location_on", c.address() },
        { "customerTinRow", QStringLiteral("TIN"), "badge", c.tinNumber() },
    };
    // One filled value is enough to bring up the heading; with all of them empty, neither heading
    // nor rows appear.
    bool any = false;
    for (const Detail& d : details)
        any = any || !d.value.isEmpty();
    if (any) {
        column_->addWidget(makeTextLabel(tr2("CONTACT INFO", "MAWASILIANO"), 12, QFont::Bold,
            QColor::fromRgba(ListLogic::Colors::slate), host));
        for (const Detail& d : details) {
            if (d.value.isEmpty())
                continue;
            auto* button = new QPushButton(host);
            button->setObjectName(QString::fromLatin1(d.objectName));
            button->setCursor(Qt::PointingHandCursor);
            // A QPushButton takes its size from its own text and icon and not from a layout placed
            // inside it. Without this minimum the two lines of text would be squeezed.
            button->setMinimumHeight(52);
            button->setStyleSheet(QStringLiteral("QPushButton { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px; }"));
            // The button has no text of its own: the layout inside it holds the icon, the label
            // over the value, and the copy mark.
            auto* line = new QHBoxLayout(button);
            line->setContentsMargins(12, 6, 12, 6);
            auto* icon = new QLabel(button);
            icon->setPixmap(MaterialIcons::pixmap(QString::fromLatin1(d.icon), 18, QColor::fromRgba(ListLogic::Colors::slate)));
            line->addWidget(icon);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(makeTextLabel(d.label, 11, QFont::Medium, QColor::fromRgba(ListLogic::Colors::slate), button));
            texts->addWidget(makeTextLabel(d.value, 14, QFont::DemiBold, QColor::fromRgba(AppColors::navy), button));
            line->addLayout(texts, 1);
            auto* mark = new QLabel(button);
            mark->setPixmap(MaterialIcons::pixmap(QStringLiteral("content_copy"), 16, QColor::fromRgba(ListLogic::Colors::slate)));
            line->addWidget(mark);
            // Copied out for the handler, since details lives only as long as this call.
            const QString label = d.label, value = d.value;
            connect(button, &QPushButton::clicked, this, [this, label, value] { copy(label, value); });
            column_->addWidget(button);
        }
    }

    auto* profile = new QPushButton(MaterialIcons::icon(QStringLiteral("person"), 20, QColor::fromRgba(AppColors::navy)),
        tr2("View Full Profile", "Ona Profaili Kamili"), host);
    profile->setObjectName(QStringLiteral("viewFullProfileButton"));
    profile->setProperty("variant", QStringLiteral("outlined")); // Pay Debt is the one filled button
    profile->setMinimumHeight(50);
    profile->setCursor(Qt::PointingHandCursor);
    connect(profile, &QPushButton::clicked, this, [this] { openFullProfile(); });
    column_->addWidget(profile);
}

// The host is looked up while this sheet is still in place. If none is found, the sheet closes all
// the same and no profile follows.
void CustomerInfoSheet::openFullProfile()
{
    // Opened from the host, not from this sheet, which closes first.
    QPointer<OverlayHost> root(OverlayHost::of(this));
    const Customer customer = current_;
    OverlayEntry::closeOf(this);
    if (root)
        showCustomerDetailSheet(root, container_, customer, links_);
}

// The URL comes by value, because the button whose handler passed it may be deleted by a rebuild
// while the coroutine is still waiting.
QCoro::Task<void> CustomerInfoSheet::launch(QUrl url)
{
    if (!url.isValid())
        co_return;
    // This local reference keeps the client alive if the sheet is destroyed during the wait.
    // Nothing after the await touches a member, and that must stay so.
    const std::shared_ptr<LinksClient> links = links_;
    co_await links->launch(url); // nothing is shown when no application opens it
}

// The clipboard gets the bare value, ready to paste into another field; the label serves only to
// name it in the message.
void CustomerInfoSheet::copy(const QString& label, const QString& value)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(value);
    AppNotification::info(this, label + tr2(" copied", " imenakiliwa"), 2000);
}

} // namespace kivora

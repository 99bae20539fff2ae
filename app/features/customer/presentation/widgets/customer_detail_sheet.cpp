/*
 * Shows one customer in a sheet with a shrinking header and two tabs, and carries out the changes
 * made there. current_ is the record on show: the customer list, the edit sheet and finished saves
 * replace it, and applyRecord() passes it on to the widgets. tags_ is a separate working copy that
 * runs ahead of the record while a tag save is under way. The rights in flags_ decide which cards
 * are built, so a change of rights rebuilds both pages. The asynchronous methods hold a QPointer
 * to the sheet wherever they touch it after a wait, as it may be closed meanwhile.
 */
#include "features/customer/presentation/widgets/customer_detail_sheet.h"

#include "core/platform/links_client.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/customer_activity_tab.h"
#include "features/customer/presentation/widgets/customer_balance_card.h"
#include "features/customer/presentation/widgets/customer_debt_links.h"
#include "features/customer/presentation/widgets/customer_insights_card.h"
#include "features/customer/presentation/widgets/customer_reminders.h"
#include "features/customer/presentation/widgets/customer_tags_card.h"
#include "features/customer/presentation/widgets/customer_tags_logic.h"
#include "features/customer/presentation/widgets/edit_customer_sheets.h"
#include "features/customer/presentation/widgets/supplier_payables_card.h"
#include "features/debt/data/customer_payment.h"
#include "features/debt/data/debt_providers.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/toast/app_notification.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Expanded is two bands of 56 pixels, the button row and the customer's row; collapsed leaves one.
constexpr int kExpanded = 112;
constexpr int kCollapsed = 56;

QString tint(quint32 colour, double alpha)
{
    // Style sheets read an eight-digit colour with the alpha first, which is the order HexArgb
    // writes.
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(alpha);
    return c.name(QColor::HexArgb);
}

QPushButton* roundButton(const QString& icon, const QString& tooltip, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(MaterialIcons::icon(icon, 20, Qt::white), {}, parent);
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    // The button has no text, so the tooltip also serves as its name for screen readers.
    b->setAccessibleName(tooltip);
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.12); border: none; border-radius: 20px;"
                                    " min-height: 0; padding: 0; }"
                                    "QPushButton:hover { background: rgba(255,255,255,0.2); }"
                                    "QPushButton:focus { border: 2px solid rgba(255,255,255,0.55); }"));
    return b;
}

} // namespace

namespace detail_sheet {

// The navy header: close and actions on top, the customer's row under them while expanded. Its
// height follows the current tab's scroll position, from 112 down to 56.
class Header : public QWidget {
public:
    // Builds the widgets without data; setCustomer() fills them. The buttons are public members,
    // and the sheet connects their clicks.
    explicit Header(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("customerDetailHeader"));
        close = roundButton(QStringLiteral("close"), tr2("Close", "Funga"), QStringLiteral("closeDetailButton"), this);
        edit = roundButton(QStringLiteral("edit"), tr2("Edit", "Hariri"), QStringLiteral("editCustomerButton"), this);
        call = roundButton(QStringLiteral("call"), tr2("Call", "Piga Simu"), QStringLiteral("callCustomerButton"), this);

        expanded = new QWidget(this);
        auto* row = new QHBoxLayout(expanded);
        row->setContentsMargins(16, 0, 16, 10);
        row->setSpacing(12);
        avatar = makeTextLabel({}, 16, QFont::Bold, Qt::white, expanded);
        avatar->setObjectName(QStringLiteral("detailInitialsLabel"));
        avatar->setFixedSize(44, 44);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.16); border-radius: 22px;"));
        row->addWidget(avatar);
        auto* who = new QVBoxLayout;
        who->setSpacing(2);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        name = makeTextLabel({}, 17, QFont::Bold, Qt::white, expanded);
        name->setObjectName(QStringLiteral("detailNameLabel"));
        name->setMinimumWidth(30);
        nameRow->addWidget(name, 1);
        org = makeTextLabel(tr2("ORG", "SHIRIKA"), 10, QFont::Bold, Qt::white, expanded);
        org->setObjectName(QStringLiteral("detailOrgBadgeLabel"));
        org->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.18); border-radius: 5px; padding: 2px 6px;"));
        nameRow->addWidget(org);
        who->addLayout(nameRow);
        phone = makeTextLabel({}, 12, QFont::Normal, QColor(255, 255, 255, 190), expanded);
        phone->setObjectName(QStringLiteral("detailPhoneLabel"));
        who->addWidget(phone);
        row->addLayout(who, 1);
        auto* money = new QVBoxLayout;
        money->setSpacing(4);
        amount = makeTextLabel({}, 15, QFont::Bold, QColor(0xFC, 0xA5, 0xA5), expanded);
        amount->setObjectName(QStringLiteral("detailBalanceLabel"));
        QFont mono = amount->font();
        mono.setFamily(AppTheme::monoFontFamily);
        amount->setFont(mono);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        money->addWidget(amount, 0, Qt::AlignRight);
        over = makeTextLabel(tr2("OVER LIMIT", "IMEZIDI"), 10, QFont::Bold, Qt::white, expanded);
        over->setObjectName(QStringLiteral("detailOverLimitLabel"));
        over->setStyleSheet(QStringLiteral("background: #DC2626; border-radius: 5px; padding: 2px 6px;"));
        money->addWidget(over, 0, Qt::AlignRight);
        row->addLayout(money);
        // One effect over the whole row fades avatar, name and amount together; the widget owns it
        // once it is set.
        fade = new QGraphicsOpacityEffect(expanded);
        fade->setOpacity(1);
        expanded->setGraphicsEffect(fade);
        setFixedHeight(kExpanded);
    }

    // Can be called again for each new record or change of rights. The balance text is set even
    // when hidden, so only the visibility guards it, and both amount and over-limit badge need
    // maySeeDebts.
    void setCustomer(const Customer& c, bool maySeeDebts, bool mayManage)
    {
        const CustomerDetailLogic::HeaderAmount money = CustomerDetailLogic::headerAmount(c, LocalizationService::isSwahili());
        avatar->setText(CustomerDetailLogic::headerInitials(c.name()));
        name->setText(c.name());
        org->setVisible(c.isOrganisation());
        phone->setText(c.phone());
        phone->setVisible(!c.phone().isEmpty());
        amount->setVisible(maySeeDebts);
        amount->setText(money.text);
        QPalette p = amount->palette();
        p.setColor(QPalette::WindowText, money.owes ? QColor(0xFC, 0xA5, 0xA5) : QColor(0x86, 0xEF, 0xAC));
        amount->setPalette(p);
        over->setVisible(maySeeDebts && money.overLimit);
        edit->setVisible(mayManage);
        call->setVisible(!c.phone().isEmpty());
        // Showing or hiding a button changes where its neighbour belongs, so the buttons are
        // placed again even though the header's size stayed the same.
        place();
    }

    // Maps a scroll offset to the header's height and fade. At y = 0 it is 112 high and opaque, at
    // 28 it is 84 high and half faded, and from 56 on it stays 56 high with the row gone. A
    // negative offset is held at 112.
    void followScroll(int y)
    {
        const int h = std::clamp(kExpanded - y, kCollapsed, kExpanded);
        if (h != height())
            setFixedHeight(h);
        const double shown = double(h - kCollapsed) / double(kExpanded - kCollapsed);
        fade->setOpacity(shown);
        // The last step counts as gone: at a height of 57 the share is 1/56, about 0.018, and the
        // row is hidden.
        expanded->setVisible(shown > 0.02);
        place();
    }

    QPushButton* close;
    QPushButton* edit;
    QPushButton* call;
    QWidget* expanded;
    QLabel* avatar;
    QLabel* name;
    QLabel* org;
    QLabel* phone;
    QLabel* amount;
    QLabel* over;
    QGraphicsOpacityEffect* fade;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor::fromRgba(AppColors::navy));
    }
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    // Lays the buttons out by hand from the right edge. In a width of 400 call stands at 352 and
    // edit at 304; without a phone edit moves up to 352.
    void place()
    {
        close->move(8, 8);
        int x = width() - 8;
        for (QPushButton* b : { call, edit }) {
            // isHidden() tells whether the button itself was hidden. isVisible() would also be
            // false while the header is not yet on screen, and then no button would be placed.
            if (b->isHidden())
                continue;
            x -= b->width();
            b->move(x, 8);
            x -= 8;
        }
        // The row hangs from the bottom edge, so its top goes from 56 to 0 as the header shrinks.
        expanded->setGeometry(0, height() - kCollapsed, width(), kCollapsed);
    }
};

// The customer's phone, e-mail, address and TIN; a tap copies the value.
class ContactCard : public QWidget {
public:
    // The callback gets the finished message after a value was copied; it may be empty, as it is
    // tested before the call.
    ContactCard(QWidget* parent, std::function<void(const QString&)> copied)
        : QWidget(parent)
        , copied_(std::move(copied))
    {
        setObjectName(QStringLiteral("contactCard"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#contactCard { background: white; border: 1px solid #E2E8F0; border-radius: 16px; }"));
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(16, 14, 16, 8);
        column_->setSpacing(0);
        column_->addWidget(makeTextLabel(tr2("Contact Info", "Mawasiliano"), 15, QFont::Bold,
            QColor::fromRgba(AppColors::navy), this));
        column_->addSpacing(6);
    }

    // Rebuilds the rows only when a kind or value differs, so a list update that leaves the
    // contact data alone keeps the buttons and their focus.
    void setCustomer(const Customer& c)
    {
        const QList<CustomerDetailLogic::ContactRow> rows = CustomerDetailLogic::contactRows(c, LocalizationService::isSwahili());
        // A card without rows always goes on: its key_ starts out empty, just like the key of a
        // customer without contact data, and returning here would leave the empty card visible.
        if (!rows_.isEmpty() && rowsKey(rows) == key_)
            return;
        key_ = rowsKey(rows);
        // deleteLater() leaves a row alive until control is back in the event loop, in case one of
        // its own events is still being handled.
        for (QWidget* w : std::as_const(rows_))
            w->deleteLater();
        rows_.clear();
        // Both tables are indexed by the value of ContactKind, so their order must follow phone,
        // email, address, tin.
        static const char* const names[] = { "contactPhoneRow", "contactEmailRow", "contactAddressRow", "contactTinRow" };
        static const char* const icons[] = { "phone", "email", "location_on", "badge" };
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const CustomerDetailLogic::ContactRow& r = rows[i];
            auto* button = new QPushButton(this);
            button->setObjectName(QString::fromLatin1(names[int(r.kind)]));
            button->setCursor(Qt::PointingHandCursor);
            button->setFixedHeight(58);
            // The first row gets no top border, as it follows the heading and not another row.
            button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; %1 text-align: left;"
                                                 " min-height: 56px; padding: 0; }"
                                                 "QPushButton:hover, QPushButton:focus { background: #F8F9FC; }")
                                      .arg(i > 0 ? QStringLiteral("border-top: 1px solid #E2E8F0;") : QString()));
            auto* line = new QHBoxLayout(button);
            line->setContentsMargins(0, 6, 0, 6);
            line->setSpacing(12);
            auto* icon = new QLabel(button);
            icon->setFixedSize(34, 34);
            icon->setAlignment(Qt::AlignCenter);
            icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px;").arg(tint(AppColors::tertiary, 0.1)));
            icon->setPixmap(MaterialIcons::pixmap(QString::fromLatin1(icons[int(r.kind)]), 18, QColor::fromRgba(AppColors::tertiary)));
            line->addWidget(icon);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(makeTextLabel(r.label, 11, QFont::Medium, QColor::fromRgba(AppColors::muted), button));
            QLabel* value = makeTextLabel(r.value, 14, QFont::DemiBold, QColor::fromRgba(AppColors::navy), button);
            value->setMinimumWidth(20);
            texts->addWidget(value);
            line->addLayout(texts, 1);
            auto* mark = new QLabel(button);
            mark->setPixmap(MaterialIcons::pixmap(QStringLiteral("content_copy"), 16, QColor::fromRgba(AppColors::faint)));
            line->addWidget(mark);
            // Lets the mouse through to the button, so the whole row is one target for hover and
            // click.
            for (QLabel* l : button->findChildren<QLabel*>())
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Copies for the handler, because r refers to a list that is gone when this method
            // returns.
            const QString copiedText = r.value, message = r.copiedMessage;
            connect(button, &QPushButton::clicked, this, [this, copiedText, message] {
                if (QClipboard* clipboard = QGuiApplication::clipboard())
                    clipboard->setText(copiedText);
                if (copied_)
                    copied_(message);
            });
            column_->addWidget(button);
            rows_.append(button);
        }
        setVisible(!rows.isEmpty());
    }

private:
    // Joins kind and value with control characters that are not expected in contact data, so that
    // values cannot run into each other. A phone 07 and a TIN 9 give 0, separator, 07, end mark,
    // 3, separator, 9, end mark. Labels are not part of the key.
    static QString rowsKey(const QList<CustomerDetailLogic::ContactRow>& rows)
    {
        QString key;
        for (const auto& r : rows)
            key += QString::number(int(r.kind)) + QLatin1Char('\x1f') + r.value + QLatin1Char('\x1e');
        return key;
    }
    std::function<void(const QString&)> copied_;
    QVBoxLayout* column_;
    QList<QWidget*> rows_;
    QString key_;
};

} // namespace detail_sheet

using detail_sheet::ContactCard;
using detail_sheet::Header;

// The container is kept as a reference and must outlive the sheet. A null links pointer is
// replaced by a client of the sheet's own, so later code uses links_ without a test.
CustomerDetailSheet::CustomerDetailSheet(
    ProviderContainer& container, Customer customer, std::shared_ptr<LinksClient> links, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , current_(std::move(customer))
    , links_(links ? std::move(links) : std::make_shared<LinksClient>())
{
    setObjectName(QStringLiteral("customerDetailSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#customerDetailSheet { background: #F1F5F9; border-top-left-radius: 24px;"
                                 " border-top-right-radius: 24px; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("detailHandleStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#detailHandleStrip { background: #0D1B3E; border-top-left-radius: 24px;"
                                        " border-top-right-radius: 24px; }"));
    auto* stripRow = new QVBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->addWidget(new SheetHandle(strip), 0, Qt::AlignHCenter);
    outer->addWidget(strip);

    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header must exist before followList() runs further down, since applyRecord() writes to
    // it without testing the pointer.
    header_ = new Header(body_);
    connect(header_->close, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    connect(header_->edit, &QPushButton::clicked, this, [this] { openEdit(); });
    connect(header_->call, &QPushButton::clicked, this, [this] { launch(CustomerDetailLogic::telLink(current_.phone())); });
    column->addWidget(header_);

    auto* tabBar = new QWidget(body_);
    tabBar->setObjectName(QStringLiteral("detailTabBar"));
    tabBar->setAttribute(Qt::WA_StyledBackground);
    tabBar->setStyleSheet(QStringLiteral("#detailTabBar { background: white; border-bottom: 1px solid #E2E8F0; }"));
    auto* tabs = new QHBoxLayout(tabBar);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    tabBar->setFixedHeight(47);
    overviewTab_ = new QPushButton(tr2("Overview", "Muhtasari"), tabBar);
    overviewTab_->setObjectName(QStringLiteral("overviewTabButton"));
    activityTab_ = new QPushButton(tr2("Activity", "Shughuli"), tabBar);
    activityTab_->setObjectName(QStringLiteral("activityTabButton"));
    for (QPushButton* tab : { overviewTab_, activityTab_ }) {
        tab->setCheckable(true);
        tab->setFixedHeight(46);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #64748B; border: none; border-bottom: 3px solid transparent;"
                                          " border-radius: 0; min-height: 43px; padding: 0; font-size: 14px; font-weight: 600; }"
                                          "QPushButton:checked { color: #0D1B3E; border-bottom: 3px solid #0D1B3E; }"
                                          "QPushButton:focus { background: #F8F9FC; }"));
        tabs->addWidget(tab, 1);
    }
    // A click on the tab already open unchecks its button; showTab() then sets both checks from
    // the page really shown.
    connect(overviewTab_, &QPushButton::clicked, this, [this] { showTab(0); });
    connect(activityTab_, &QPushButton::clicked, this, [this] { showTab(1); });
    column->addWidget(tabBar);

    pages_ = new QStackedWidget(body_);
    column->addWidget(pages_, 1);
    outer->addWidget(body_, 1);

    flags_ = CustomerDetailLogic::flags(container_.read(permissionServiceProvider));
    tags_ = current_.tags();
    // Takes a fresher copy from the list, if it has one, before the pages are built from current_.
    // No card exists yet, which is one reason why applyRecord() tests the card pointers.
    followList();
    buildPages();
    showTab(0);

    container_.listen(customerListProvider, this, [this](const auto&, const auto&) { followList(); });
    container_.listen(permissionServiceProvider, this, [this](const auto&, const auto&) {
        const CustomerDetailLogic::Flags next = CustomerDetailLogic::flags(container_.read(permissionServiceProvider));
        // Other changes in the permission service leave these four flags equal, and a rebuild
        // would lose the scroll position for nothing.
        if (next == flags_)
            return;
        flags_ = next;
        // Read before the rebuild, because removing the pages changes the current index.
        const int tab = currentTab();
        buildPages();
        showTab(tab);
    });

    // The body fades in once, at once under reduced motion.
    if (!AppMotion::reduceMotion(this)) {
        auto* effect = new QGraphicsOpacityEffect(body_);
        // Starts transparent, so the body is not painted once at full strength before the
        // animation's first step.
        effect->setOpacity(0);
        body_->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", body_);
        fade->setDuration(300);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        QPointer<QWidget> body(body_);
        connect(fade, &QPropertyAnimation::finished, body_, [body] {
            if (body)
                body->setGraphicsEffect(nullptr); // an effect would slow every later paint
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

QSize CustomerDetailSheet::sizeHint() const
{
    // As tall as a sheet may be; the host caps it.
    return { 480, 2000 };
}

// Drops both pages and builds them again from current_, tags_ and flags_. It runs at construction
// and after a change of rights, and showTab() has to follow, as it selects the page and brings the
// header in line with its scroll position.
void CustomerDetailSheet::buildPages()
{
    while (pages_->count() > 0) {
        QWidget* w = pages_->widget(0);
        // removeWidget() only takes the page out of the stack, so it is deleted separately, and
        // later, in case one of its events is still being handled.
        pages_->removeWidget(w);
        w->deleteLater();
    }
    const bool sw = LocalizationService::isSwahili();
    Q_UNUSED(sw);

    // Made without a parent; the scroll area takes ownership in setWidget(), as the stack does
    // with the scroll area.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("overviewContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#overviewContent { background: #F1F5F9; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(16);

    // Quick actions: always shown; with no phone they do nothing.
    auto* quick = new QWidget(content);
    auto* quickRow = new QHBoxLayout(quick);
    quickRow->setContentsMargins(0, 0, 0, 0);
    quickRow->setSpacing(10);
    struct Quick {
        const char* objectName;
        QString label;
        const char* icon;
        quint32 colour;
        // Selects the link on a click: 0 for a call, 1 for WhatsApp, 2 for a text message.
        int which;
    };
    const Quick actions[] = {
        { "quickCallButton", tr2("Call", "Simu"), "call", 0xFF059669, 0 },
        { "quickWhatsAppButton", QStringLiteral("WhatsApp"), "chat", 0xFF25D366, 1 },
        { "quickMessageButton", tr2("Message", "Ujumbe"), "sms", 0xFF1A6E8A, 2 },
    };
    for (const Quick& a : actions) {
        auto* button = new QPushButton(quick);
        button->setObjectName(QString::fromLatin1(a.objectName));
        button->setAccessibleName(a.label);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(82);
        button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #E2E8F0; border-radius: 14px;"
                                             " min-height: 80px; padding: 0; }"
                                             "QPushButton:hover, QPushButton:focus { border-color: %1; }")
                                  .arg(QColor::fromRgba(a.colour).name()));
        auto* stack = new QVBoxLayout(button);
        stack->setContentsMargins(4, 10, 4, 8);
        stack->setSpacing(6);
        auto* tile = new QLabel(button);
        tile->setFixedSize(36, 36);
        tile->setAlignment(Qt::AlignCenter);
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(tint(a.colour, 0.12)));
        tile->setPixmap(MaterialIcons::pixmap(QString::fromLatin1(a.icon), 20, QColor::fromRgba(a.colour)));
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(tile, 0, Qt::AlignHCenter);
        QLabel* text = makeTextLabel(a.label, 12, QFont::DemiBold, QColor::fromRgba(AppColors::navy), button);
        text->setAlignment(Qt::AlignCenter);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(text);
        // Copied because a refers into the local actions array, which is gone by the time of a
        // click.
        const int which = a.which;
        connect(button, &QPushButton::clicked, this, [this, which] {
            // The phone is read at the click and not at the build, so an edited number works
            // without rebuilding the page.
            const QString phone = current_.phone();
            if (phone.isEmpty())
                return;
            launch(which == 0 ? CustomerDetailLogic::telLink(phone)
                              : which == 1 ? CustomerDetailLogic::whatsAppLink(phone) : CustomerDetailLogic::smsLink(phone));
        });
        quickRow->addWidget(button, 1);
    }
    column->addWidget(quick);

    // The old card is on its way to deletion, and without maySeeDebts no new one follows; a stale
    // pointer would be used by the next applyRecord().
    balance_ = nullptr;
    // Insights, balance and supplier payables all show amounts, so they are left out together
    // without the right to see debts.
    if (flags_.maySeeDebts) {
        column->addWidget(new CustomerInsightsCard(container_, current_.id(), content));
        CustomerBalanceCard::Actions cardActions;
        // The returned task is dropped here and in the other handlers: a QCoro task starts running
        // at once and goes on after its handle is gone.
        cardActions.saveLimit = [this](double limit) { updateCreditLimit(limit); };
        // Left empty without the right to record payments, and the empty function is how the card
        // learns that paying is not offered.
        if (flags_.mayRecordPayments)
            cardActions.payDebt = [this] { showPayDebtSheet(); };
        // The reminders read current_ when pressed, so they use the balance of that moment and not
        // the one at build time.
        cardActions.whatsApp = [this] { CustomerReminders::sendWhatsApp(this, container_, current_, current_.balanceAmount()); };
        cardActions.sms = [this] { CustomerReminders::sendSms(this, container_, current_, current_.balanceAmount(), links_); };
        cardActions.pdf = [this] { CustomerReminders::sendPdf(this, container_, current_, current_.balanceAmount()); };
        balance_ = new CustomerBalanceCard(std::move(cardActions), content);
        balance_->setState(current_.balanceAmount(), current_.creditLimit(), flags_.mayGrantCredit);
        column->addWidget(balance_);
        auto* payables = new SupplierPayablesCard(container_, current_.id(), content);
        payables->setOnOpen([this](const Debt& debt) { openDebt(debt); });
        column->addWidget(payables);
    }

    contact_ = new ContactCard(content, [this](const QString& message) {
        ToastOptions o;
        o.durationMs = 2000;
        AppNotification::show(this, message, o);
    });
    contact_->setCustomer(current_);
    column->addWidget(contact_);

    tagsCard_ = new CustomerTagsCard(content);
    // The card only reports what was pressed; the sheet works out the new list and hands it back
    // through setTags().
    tagsCard_->onToggle = [this](const QString& tag) { toggleTag(tag); };
    tagsCard_->onAdd = [this](const QString& text) { addCustomTag(text); };
    tagsCard_->onRemove = [this](const QString& tag) { removeCustomTag(tag); };
    // Uses the working copy and not the record's tags, so a change still being saved survives a
    // rebuild.
    tagsCard_->setTags(tags_);
    column->addWidget(tagsCard_);
    column->addStretch(1);

    overview_ = new QScrollArea;
    overview_->setObjectName(QStringLiteral("overviewScrollArea"));
    overview_->setFrameShape(QFrame::NoFrame);
    overview_->setWidgetResizable(true);
    overview_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always on: a bar that came and went would rewrap the cards and could flip for ever.
    overview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AppScrollBehavior::apply(overview_);
    overview_->setWidget(content);
    overview_->setStyleSheet(QStringLiteral("QScrollArea { background: #F1F5F9; border: none; }"));
    pages_->addWidget(overview_);
    connect(overview_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });

    // The timeline is built when its tab is first shown.
    activity_ = nullptr;
    // An empty page holds index 1 until then, so both tab numbers are valid from the start.
    pages_->addWidget(new QWidget);
    header_->setCustomer(current_, flags_.maySeeDebts, flags_.mayManage);
}

// Runs its body once per buildPages(), on the first visit to the tab, so a sheet opened only for
// its overview never creates the timeline.
void CustomerDetailSheet::buildActivity()
{
    if (activity_)
        return;
    QWidget* placeholder = pages_->widget(1);
    activity_ = new CustomerActivityTab(container_, current_.id(), flags_.maySeeDebts);
    // The timeline goes in at 1 and pushes the placeholder to 2, where it is then removed, so
    // index 1 is not left empty in between.
    pages_->insertWidget(1, activity_);
    if (placeholder) {
        pages_->removeWidget(placeholder);
        placeholder->deleteLater();
    }
    AppScrollBehavior::apply(activity_->listView());
    // The connection can only be made here, as the list does not exist before; the overview's bar
    // was connected in buildPages().
    connect(activity_->listView()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
}

// Any index outside 0 and 1 is brought to the nearer tab. The timeline is built before the page is
// selected, otherwise the placeholder would come up.
void CustomerDetailSheet::showTab(int index)
{
    index = std::clamp(index, 0, 1);
    if (index == 1)
        buildActivity();
    pages_->setCurrentIndex(index);
    overviewTab_->setChecked(currentTab() == 0);
    activityTab_->setChecked(currentTab() == 1);
    // Each tab keeps its own scroll position, so the header takes the height belonging to the tab
    // just shown.
    followScroll();
}

int CustomerDetailSheet::currentTab() const
{
    return pages_->currentIndex();
}

int CustomerDetailSheet::headerHeight() const
{
    return header_->height();
}

// Reads the offset of the visible page only. While the activity tab shows something other than its
// list, y stays 0 and the header is fully open.
void CustomerDetailSheet::followScroll()
{
    int y = 0;
    if (currentTab() == 0 && overview_)
        y = overview_->verticalScrollBar()->value();
    else if (currentTab() == 1 && activity_ && activity_->current() == activity_->listView())
        y = activity_->listView()->verticalScrollBar()->value();
    header_->followScroll(y);
}

// Looks for the customer's record by id in the latest list. If the list no longer holds it, the
// sheet keeps showing the last one it had.
void CustomerDetailSheet::followList()
{
    const auto list = container_.read(customerListProvider);
    if (!list.hasValue())
        return; // loading or failed: the last record stays
    for (const Customer& c : *list.value())
        if (c.id() == current_.id()) {
            // Kept because current_ is overwritten next and applyRecord() needs the old tags to
            // compare.
            const Customer previous = current_;
            current_ = c;
            applyRecord(previous);
            return;
        }
}

// Passes current_ on to the header and cards. The caller sets current_ first and hands in the
// record it replaced, which serves only to see whether the tags differ.
void CustomerDetailSheet::applyRecord(const Customer& previous)
{
    header_->setCustomer(current_, flags_.maySeeDebts, flags_.mayManage);
    if (balance_)
        balance_->setState(current_.balanceAmount(), current_.creditLimit(), flags_.mayGrantCredit);
    if (contact_)
        contact_->setCustomer(current_);
    // The working copy follows the record only while no change of it waits to be stored.
    if (previous.tags() != current_.tags() && !tagSaveRunning_ && !pendingTags_) {
        tags_ = current_.tags();
        if (tagsCard_)
            tagsCard_->setTags(tags_);
    }
}

void CustomerDetailSheet::toggleTag(const QString& tag)
{
    changeTags(CustomerTagsLogic::toggle(tags_, tag));
}

void CustomerDetailSheet::addCustomTag(const QString& text)
{
    // No result means the text brings no change, and then nothing is shown or saved.
    if (const auto next = CustomerTagsLogic::add(tags_, text))
        changeTags(*next);
}

void CustomerDetailSheet::removeCustomTag(const QString& tag)
{
    changeTags(CustomerTagsLogic::remove(tags_, tag));
}

// Shows the new tags at once and leaves the storing to saveTags(). Only the newest list waits: if
// b and then c are added while [a] is being saved, pendingTags_ ends as [a, b, c] and one more
// save covers both.
void CustomerDetailSheet::changeTags(QStringList next)
{
    tags_ = next;
    if (tagsCard_)
        tagsCard_->setTags(tags_);
    pendingTags_ = std::move(next);
    // A running save picks up pendingTags_ in its own loop, so a second coroutine is not started
    // beside it.
    if (!tagSaveRunning_)
        saveTags();
}

// One save at a time: a change made meanwhile is saved after it, against what it stored, so
// each tag is audited once.
QCoro::Task<void> CustomerDetailSheet::saveTags()
{
    // The sheet can be destroyed during the wait below, and members may be used after it only
    // while this pointer is set.
    QPointer<CustomerDetailSheet> self(this);
    tagSaveRunning_ = true;
    while (self && pendingTags_) {
        const QStringList next = *pendingTags_;
        // Emptied before the save starts, so a value found here afterwards can only be a change
        // made meanwhile.
        pendingTags_.reset();
        const Customer base = current_;
        // A tag switched on and off again before its turn ends up equal to the record and needs
        // neither a save nor an audit entry.
        if (base.tags() == next)
            continue;
        // Both are fetched before the wait and held in locals, as container_ is a member and out
        // of reach once the sheet is gone.
        const auto repository = container_.read(customerRepositoryProvider);
        const auto audit = container_.read(customerAuditLoggerProvider);
        bool saved = false;
        try {
            if (!repository)
                throw std::runtime_error("no customer repository");
            auto task = repository->save(base.copyWith({ .tags = next }));
            co_await task;
            saved = true;
        } catch (const std::exception&) {
        }
        // Comes before the test of self on purpose of order: a stored change is logged even if the
        // sheet was closed meanwhile, and only locals are used for it.
        if (saved && audit) {
            // Compares with the record this save started from. If a was stored by the pass before
            // and next is [a, b], only b is logged.
            const CustomerTagsLogic::Diff diff = CustomerTagsLogic::diff(base.tags(), next);
            for (const QString& tag : diff.added)
                audit->log(CustomerAuditAction::tagAdded, base.id(), base.name(), std::nullopt, QVariant(tag));
            for (const QString& tag : diff.removed)
                audit->log(CustomerAuditAction::tagRemoved, base.id(), base.name(), QVariant(tag), std::nullopt);
        }
        if (!self)
            co_return;
        if (saved) {
            // Builds on current_ and not on base, since the list may have delivered other new
            // fields during the wait. It also becomes the base of the next pass.
            current_ = current_.copyWith({ .tags = next });
            continue;
        }
        // What was never stored is not shown: back to the stored record's tags.
        pendingTags_.reset();
        tags_ = current_.tags();
        if (tagsCard_)
            tagsCard_->setTags(tags_);
        showSnack(tr2("Update failed", "Imeshindwa kusasisha"));
    }
    // Lets the next changeTags() start a save again, and applyRecord() take over tags from the
    // list.
    if (self)
        tagSaveRunning_ = false;
}

// Stores the limit first and changes the sheet only on success, so after a failure current_ still
// has the old limit and a message is all that appears.
QCoro::Task<void> CustomerDetailSheet::updateCreditLimit(double limit)
{
    QPointer<CustomerDetailSheet> self(this);
    const Customer base = current_;
    // Read before the wait, together with the copy of the record, so the change works with the
    // values of the moment it was entered.
    const LedgerContext context = container_.read(ledgerContextProvider);
    CreditLimitChange change; // one per entered value
    try {
        auto task = change.apply(base, limit, context);
        co_await task;
        if (!self)
            co_return;
        current_ = current_.copyWith({ .creditLimit = limit });
        // Passing the record as its own predecessor makes the tags compare equal, so header and
        // cards are refreshed and the working tags are left alone.
        applyRecord(current_);
        showSnack(tr2("Credit limit updated", "Kikomo cha mkopo kimesasishwa"));
        // Leaves from inside the try, so the lines after the handler are reached only by a
        // failure.
        co_return;
    } catch (const std::exception&) {
    }
    if (self)
        showSnack(tr2("Update failed", "Imeshindwa kusasisha"));
}

// One at a time: a click can also arrive as an activation.
QCoro::Task<void> CustomerDetailSheet::openDebt(Debt debt)
{
    // A second request while a debt is open is dropped, not queued.
    if (debtOpen_)
        co_return;
    debtOpen_ = true;
    QPointer<CustomerDetailSheet> self(this);
    // With no function installed nothing opens and the flag is lowered again at once. The
    // reference stays good over the wait, as the installed set is a static object.
    if (const auto& open = CustomerDebtLinks::installed().openDebt)
        co_await open(this, container_, debt, links_);
    if (self)
        self->debtOpen_ = false;
}

QCoro::Task<void> CustomerDetailSheet::showPayDebtSheet()
{
    const double owed = current_.balanceAmount();
    // Written as a negation so that a balance that is not a number is turned away along with zero
    // and credit.
    if (!(owed > 0))
        co_return;
    QPointer<CustomerDetailSheet> self(this);
    const auto& pay = CustomerDebtLinks::installed().payDebt;
    // Without an installed function the wait is skipped and the result is false. The amount handed
    // over is the one read above, even if the list changes the balance while the pay sheet is
    // open.
    const bool recorded = pay && co_await pay(this, container_, current_, owed, links_);
    // A failure stays in the pay sheet; only a recorded payment is told here.
    if (self && recorded)
        self->showSnack(tr2("Payment recorded successfully", "Malipo yamerekodiwa kikamilifu"), int(AppNotificationType::success));
}

QCoro::Task<void> CustomerDetailSheet::openEdit()
{
    QPointer<CustomerDetailSheet> self(this);
    // The callback holds the guarded pointer and not this, since it runs whenever the edit sheet
    // saves and the detail sheet may be gone by then.
    co_await EditCustomerSheet::openFull(this, container_, current_, [self](const Customer& saved) {
        if (!self)
            return;
        // Taken before the overwrite, so edited tags are noticed and reach the tags card.
        const Customer previous = self->current_;
        self->current_ = saved;
        self->applyRecord(previous);
        self->followList(); // the list's copy wins once it holds the saved record
    });
}

void CustomerDetailSheet::showSnack(const QString& message, int kind)
{
    ToastOptions o;
    // kind carries the number of an AppNotificationType and is cast back without a check, so
    // callers pass only values of that type.
    o.type = AppNotificationType(kind);
    AppNotification::show(this, message, o);
}

// The address is taken by value, because a reference could dangle once the coroutine is suspended.
QCoro::Task<void> CustomerDetailSheet::launch(QUrl url)
{
    // Links built from a phone without digits arrive invalid and end here without a message.
    if (!url.isValid())
        co_return;
    // This copy keeps the client alive if the sheet closes during the launch. No member is used
    // after the wait, so no guarded pointer is needed.
    const std::shared_ptr<LinksClient> links = links_;
    try {
        co_await links->launch(url); // its answer is not looked at
    } catch (const std::exception&) {
    }
}

// Opens the sheet over context and waits for showAppSheet() to finish. The customer and the links
// are copied into the builder, but the container goes in as a bare pointer and must stay alive as
// long as the sheet.
QCoro::Task<void> showCustomerDetailSheet(
    QWidget* context, ProviderContainer& container, Customer customer, std::shared_ptr<LinksClient> links)
{
    ProviderContainer* c = &container;
    co_await showAppSheet(context, [c, customer, links]() -> QWidget* {
        return new CustomerDetailSheet(*c, customer, links, nullptr);
    });
}

} // namespace kivora

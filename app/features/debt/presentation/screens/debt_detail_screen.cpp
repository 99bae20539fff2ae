/*
 * Shows one debt as a sheet and runs the actions a user can take on it. Everything on screen is
 * drawn from the held debt, a snapshot of the user's rights and the payments provider: a rights
 * change or a reloaded debt redraws header and body, while a payments change redraws just the
 * payment rows. Payments, edits, write-offs, deletion and reminders run as coroutines that can
 * outlive the widget, so they hold a QPointer to it and test that after waiting. Two flags, busy_
 * and reminding_, keep these flows from overlapping.
 */
#include "features/debt/presentation/screens/debt_detail_screen.h"

#include "core/platform/links_client.h"
#include "core/services/pdf_export_service.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "core/utils/cloud_value.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/data/customer_reminder_service.h"
#include "features/debt/data/debt_operations.h"
#include "features/debt/data/debt_providers.h"
#include "features/debt/data/debt_reminders.h"
#include "features/debt/presentation/screens/add_debt_screen.h"
#include "features/debt/presentation/screens/debt_detail_logic.h"
#include "features/debt/presentation/widgets/record_payment_sheet.h"
#include "features/debt/presentation/widgets/write_off_dialog.h"
#include "features/invoice/presentation/receipt/receipt_pdf_service.h"
#include "features/sales/data/receipt_meta.h"
#include "features/team/data/creator_providers.h"
#include "features/team/presentation/widgets/issued_by.h"
#include "shared/widgets/kit/pdf_hand_over.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/toast/app_notification.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

using Logic = DebtDetailLogic;

// One provider per uid, used for the creator of the debt and for whoever recorded a payment. The
// screen reads it without listening, so a changed label appears at the next redraw. An empty
// optional means there is no label to show.
const Family<QString, Provider<std::optional<QString>>> debtIssuedByProvider(
    QStringLiteral("debtIssuedByProvider"), [](const QString& uid) {
        return [uid](Ref ref) { return issuedByLabel(ref, uid); };
    });

// Takes the time from the container's sync clock rather than the system clock directly, so overdue
// figures and reminder texts are worked out against the same source. The clock's microseconds are
// turned into the milliseconds QDateTime expects.
QDateTime nowOf(ProviderContainer& c)
{
    return QDateTime::fromMSecsSinceEpoch(microsToMillis(c.read(syncClockProvider)()));
}

QLabel* text(const QString& value, int size, int weight, QRgb colour, QWidget* parent)
{
    // fromRgba keeps the alpha byte; building a QColor straight from a QRgb would drop it and give
    // an opaque colour.
    return makeTextLabel(value, size, weight, QColor::fromRgba(colour), parent);
}

QLabel* iconLabel(const QString& icon, int size, QRgb colour, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(MaterialIcons::pixmap(icon, size, QColor::fromRgba(colour)));
    // The box is 4 px larger than the icon, so a 16 px icon sits centred in 20 px with 2 px free
    // on each side.
    l->setFixedSize(size + 4, size + 4);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QWidget* card(QWidget* parent)
{
    auto* w = new QWidget(parent);
    // The style rule below selects by this object name, which keeps the border and radius off the
    // child widgets. A caller that renames the card must therefore set a matching style sheet
    // again.
    w->setObjectName(u"debtDetailCard"_s);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(u"#debtDetailCard { background: white; border: 1px solid #E2E8F0; border-radius: 16px; }"_s);
    return w;
}

QWidget* divider(QWidget* parent, int indent = 16)
{
    // The line sits in a holder because the indent comes from layout margins: 16 by default, 0 for
    // a line across the full card width.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(indent, 0, indent, 0);
    auto* line = new QWidget(holder);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(u"background: #EEF2F6;"_s);
    row->addWidget(line);
    return holder;
}

QString tinted(QRgb colour, double alpha)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(alpha);
    return c.name(QColor::HexArgb);
}

// Builds a full-width row as a push button with its own child layout, which gives it keyboard
// focus, hover and clicked() for free. The caller connects the click and adds the row to a layout.
// With redLabel the text takes the icon's colour; otherwise it is navy.
QPushButton* actionRow(const QString& name, const QString& icon, QRgb colour, const QString& label, bool redLabel,
    QWidget* parent)
{
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setCursor(Qt::PointingHandCursor);
    // QPushButton works out its size from its own text and icon, both unset here, and not from the
    // child layout, so the height has to be given. The 36 px tile plus 8 px margins above and
    // below needs 52 of the 58.
    row->setMinimumHeight(58);
    row->setStyleSheet(u"QPushButton { background: transparent; border: none; text-align: left; }"
                       " QPushButton:hover { background: #F8F9FC; }"
                       " QPushButton:focus { background: #F1F5F9; }"_s);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 8, 12, 8);
    h->setSpacing(12);
    auto* tile = new QLabel(row);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(u"background: %1; border-radius: 10px;"_s.arg(tinted(colour, 0.10)));
    tile->setPixmap(MaterialIcons::pixmap(icon, 20, QColor::fromRgba(colour)));
    // The tile, label and chevron let mouse events through so that a click anywhere on the row
    // lands on the button.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(tile);
    QLabel* l = text(label, 14, QFont::DemiBold, redLabel ? colour : AppColors::navy, row);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(l, 1);
    QLabel* chevron = iconLabel(u"chevron_right"_s, 20, AppColors::muted, row);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(chevron);
    // The visible text belongs to a child label, so the button itself needs a name for screen
    // readers.
    row->setAccessibleName(label);
    return row;
}

// Turns a value that does not count as present into an empty string, which lets callers pick their
// fallback with a plain isEmpty() test.
QString textOf(const QVariant& value)
{
    return CloudValue::isPresent(value) ? CloudValue::text(value) : QString();
}

} // namespace

// Hands out a mutable reference to one function-local static, so assigning to either member
// changes how PDFs are shared or opened for every debt sheet in the process.
DebtDetailScreen::PdfActions& DebtDetailScreen::pdfActions()
{
    // The lambdas are coroutines: they capture nothing and take their arguments by value, so the
    // inputs live in the coroutine frame until the share or open call has finished.
    static PdfActions actions {
        [](ReceiptPdfInputs in, QString subject) -> QCoro::Task<bool> {
            co_return co_await ReceiptPdfService::share(std::move(in), std::move(subject));
        },
        [](ReceiptPdfInputs in) -> QCoro::Task<void> { co_await ReceiptPdfService::open(std::move(in)); },
    };
    return actions;
}

// Sets up the fixed frame (handle, header slot, separator), then subscribes and draws. A null
// links pointer is replaced by a client of the screen's own, so links_ is never null when the SMS
// reminder uses it.
DebtDetailScreen::DebtDetailScreen(ProviderContainer& container, Debt debt, std::shared_ptr<LinksClient> links,
    QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , debt_(std::move(debt))
    , links_(links ? std::move(links) : std::make_shared<LinksClient>())
{
    setObjectName(u"debtDetailScreen"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding); // fills a side panel
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#debtDetailScreen { background: #F8F9FC; }"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(new SheetHandle(this));
    // The header gets a slot of its own so that rebuild() can swap it without knowing its position
    // in the column. The body needs none, because it is appended again as the last item.
    headerSlot_ = new QWidget(this);
    new QVBoxLayout(headerSlot_);
    headerSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(headerSlot_);
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(u"background: #E2E8F0;"_s);
    column_->addWidget(line);

    // The two subscriptions differ in reach. New payments touch only the rows and their count,
    // leaving the scroll area in place; new rights can add or remove the edit button and action
    // rows, so they need a full rebuild.
    container_.listen(debtPaymentsProvider(debt_.id()), this, [this](const auto&, const auto&) { renderPayments(); });
    container_.listen(permissionServiceProvider, this, [this](const auto&, const auto&) { rebuild(); });
    // The first draw comes last because rebuild() needs both column_ and headerSlot_.
    rebuild();
}

// Throws away header and body and draws them anew from debt_ and the current rights. Anything that
// changes debt_ must call this afterwards, as no widget here follows the debt by itself.
void DebtDetailScreen::rebuild()
{
    const PermissionService rights = container_.read(permissionServiceProvider);
    // Both rights are stored before anything is built, because buildHeader() and buildActions()
    // read these members instead of asking the permission service.
    mayManage_ = rights.can(AppPermission::manageDebt);
    mayWriteOff_ = rights.can(AppPermission::writeOffDebt);
    delete header_;
    header_ = buildHeader();
    headerSlot_->layout()->addWidget(header_);
    // Deleting the old scroll area also destroys the history rows and reminder buttons inside it
    // and takes it out of the column, so the new one can be appended at the same place.
    delete body_;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() hands it to the scroll area. The cards from the
    // build methods likewise get their parent when they are added to the layout.
    auto* content = new QWidget;
    content->setObjectName(u"debtDetailContent"_s);
    content->setStyleSheet(u"#debtDetailContent { background: #F8F9FC; }"_s);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(14);
    col->addWidget(buildHero());
    col->addWidget(buildInfo());
    col->addWidget(buildHistory());
    col->addWidget(buildActions());
    // Takes up spare height, so that a short debt keeps its cards at the top instead of stretching
    // them.
    col->addStretch(1);
    scroll->setWidget(content);
    body_ = scroll;
    column_->addWidget(scroll, 1);
    // buildHistory() leaves the list empty, so it is filled here, once the new count label and row
    // container exist.
    renderPayments();
}

// Builds the avatar, party name, type and round buttons. A receivable is toned green and any other
// debt red. The result has no parent until rebuild() adds it to the slot.
QWidget* DebtDetailScreen::buildHeader()
{
    const bool sw = LocalizationService::isSwahili();
    const QRgb tone = debt_.isReceivable() ? Logic::Colors::green : Logic::Colors::red;
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(20, 4, 16, 12);
    row->setSpacing(12);
    // The avatar shows the first letter in upper case, so "amina" gives "A"; an empty name gives
    // "?".
    QLabel* avatar = text(debt_.partyName().isEmpty() ? u"?"_s : debt_.partyName().left(1).toUpper(), 18, QFont::Bold, tone, w);
    avatar->setFixedSize(42, 42);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(u"background: %1; border-radius: 21px;"_s.arg(tinted(tone, 0.12)));
    row->addWidget(avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel* name = text(debt_.partyName(), 17, QFont::Bold, AppColors::navy, w);
    name->setObjectName(u"debtPartyNameLabel"_s);
    name->setMinimumWidth(40);
    // With an Ignored width the label's text no longer counts towards the layout's size, so a long
    // name is cut off instead of widening the sheet. The minimum of 40 keeps it from collapsing.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(name);
    names->addWidget(text(Logic::typeLabel(debt_, sw), 13, QFont::DemiBold, tone, w));
    row->addLayout(names, 1);
    const auto round = [w](const QString& icon, const QString& tip, const QString& objectName) {
        auto* b = new QPushButton(MaterialIcons::icon(icon, 20, QColor::fromRgba(AppColors::navy)), {}, w);
        b->setObjectName(objectName);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setFixedSize(36, 36);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(u"QPushButton { background: #F1F5F9; border: none; border-radius: 18px; min-height: 36px; max-height: 36px; padding: 0; }"_s);
        return b;
    };
    if (mayManage_) {
        QPushButton* edit = round(u"edit"_s, tr2("Edit", "Hariri"), u"editDebtButton"_s);
        // busy_ is tested at the time of the click because the button stays enabled while a
        // write-off or deletion is running.
        connect(edit, &QPushButton::clicked, this, [this] {
            if (!busy_)
                this->edit();
        });
        row->addWidget(edit);
    }
    QPushButton* close = round(u"close"_s, tr2("Close", "Funga"), u"debtDetailCloseButton"_s);
    // Closes without a result, unlike writeOff() and remove(), which pass a map telling what
    // happened.
    connect(close, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    row->addWidget(close);
    return w;
}

// Builds the summary card. The figures are computed once and feed the pills, bar, paid line and
// chip, so these cannot disagree about the same moment.
QWidget* DebtDetailScreen::buildHero()
{
    const bool sw = LocalizationService::isSwahili();
    const Logic::Figures f = Logic::figures(debt_, nowOf(container_));
    QWidget* w = card(nullptr);
    // Renaming the card means the #debtDetailCard rule set by card() no longer matches, so the
    // same look is set again under the new name.
    w->setObjectName(u"debtHeroCard"_s);
    w->setStyleSheet(u"#debtHeroCard { background: white; border: 1px solid #E2E8F0; border-radius: 16px; }"_s);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto* pills = new QGridLayout;
    pills->setSpacing(8);
    int i = 0;
    for (const Logic::Pill& pill : Logic::pills(debt_, f, sw)) {
        auto* p = new QWidget(w);
        p->setObjectName(u"debtAmountPill"_s);
        p->setAttribute(Qt::WA_StyledBackground);
        p->setStyleSheet(u"#debtAmountPill { background: %1; border-radius: 12px; }"_s.arg(tinted(pill.color, 0.08)));
        auto* pc = new QVBoxLayout(p);
        pc->setContentsMargins(12, 8, 12, 8);
        pc->setSpacing(2);
        pc->addWidget(text(pill.label, 11, QFont::DemiBold, pill.color, p));
        QLabel* amount = text(Logic::fmtAmt(pill.amount), 15, QFont::Bold, pill.color, p);
        amount->setObjectName(u"debtPillAmountLabel"_s);
        pc->addWidget(amount);
        // Fills two columns row by row: index 2 goes to row 1, column 0. Four pills make a full
        // square; without an interest pill the last cell stays empty.
        pills->addWidget(p, i / 2, i % 2);
        ++i;
    }
    col->addLayout(pills);
    const QString interest = Logic::interestLine(debt_, sw);
    if (!interest.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(iconLabel(u"trending_up"_s, 16, Logic::Colors::navy, w));
        QLabel* l = text(interest, 13, QFont::DemiBold, Logic::Colors::navy, w);
        l->setObjectName(u"debtInterestLineLabel"_s);
        row->addWidget(l, 1);
        col->addLayout(row);
    }
    auto* bar = new QProgressBar(w);
    bar->setObjectName(u"debtProgressBar"_s);
    bar->setRange(0, 1000);
    // paidPercent is used as a fraction: 0.4 gives 400 of 1000. The cast rounds down, so 0.9996
    // gives 999 and the bar is full only at 1.0. QProgressBar ignores values outside its range, so
    // the fraction must stay between 0 and 1.
    bar->setValue(int(f.paidPercent * 1000));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setStyleSheet(u"QProgressBar { background: #EEF2F6; border: none; border-radius: 3px; }"
                       " QProgressBar::chunk { background: %1; border-radius: 3px; }"_s
                           .arg(QColor::fromRgba(Logic::progressColor(f)).name()));
    col->addWidget(bar);
    auto* status = new QHBoxLayout;
    QLabel* paid = text(Logic::paidLine(f, sw), 13, QFont::DemiBold, Logic::Colors::grey, w);
    paid->setObjectName(u"debtPaidLineLabel"_s);
    status->addWidget(paid, 1);
    auto* chip = new PaymentStatusChip(Logic::chipStatus(f, debt_), w);
    chip->setObjectName(u"debtStatusChip"_s);
    status->addWidget(chip);
    col->addLayout(status);
    return w;
}

// Builds the information card from the rows the logic class returns, with dividers between rows
// but none after the last.
QWidget* DebtDetailScreen::buildInfo()
{
    const bool sw = LocalizationService::isSwahili();
    const std::optional<QString> issuedBy = container_.read(debtIssuedByProvider(debt_.createdBy()));
    QWidget* w = card(nullptr);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(0);
    const std::vector<Logic::InfoRow> rows = Logic::infoRows(debt_, issuedBy, sw);
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* row = new QWidget(w);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 12, 16, 12);
        h->setSpacing(10);
        // Icon and label are aligned to the top so they stay beside the first line when a long
        // value wraps.
        h->addWidget(iconLabel(rows[i].icon, 18, AppColors::muted, row), 0, Qt::AlignTop);
        h->addWidget(text(rows[i].label, 13, QFont::Medium, AppColors::muted, row), 0, Qt::AlignTop);
        QLabel* value = text(rows[i].value, 14, QFont::DemiBold, AppColors::navy, row);
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(value, 1);
        col->addWidget(row);
        if (i + 1 < rows.size())
            col->addWidget(divider(w));
    }
    return w;
}

// Builds only the frame of the payment card and stores its count label and row container.
// renderPayments() fills both, which lets a payments change redraw the list without touching the
// rest of the body.
QWidget* DebtDetailScreen::buildHistory()
{
    QWidget* w = card(nullptr);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 12, 0, 8);
    col->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->setContentsMargins(16, 0, 16, 0);
    title->addWidget(iconLabel(u"history"_s, 18, AppColors::navy, w));
    title->addWidget(text(tr2("Payment History", "Historia ya Malipo"), 15, QFont::Bold, AppColors::navy, w), 1);
    QLabel* count = text({}, 12, QFont::DemiBold, AppColors::muted, w);
    count->setObjectName(u"debtPaymentCountLabel"_s);
    historyCount_ = count;
    title->addWidget(count);
    col->addLayout(title);
    col->addWidget(divider(w, 0));
    auto* rows = new QWidget(w);
    new QVBoxLayout(rows);
    rows->layout()->setContentsMargins(0, 0, 0, 0);
    rows->layout()->setSpacing(0);
    historyRows_ = rows;
    col->addWidget(rows);
    return w;
}

// Redraws the payment list from the provider's current state: an error message, a loading
// skeleton, an empty state or the rows. It can be called any number of times, because it clears
// the container first.
void DebtDetailScreen::renderPayments()
{
    // A payments notification may arrive before buildHistory() has made the container; the rebuild
    // that makes it calls this method again.
    if (!historyRows_)
        return;
    const bool sw = LocalizationService::isSwahili();
    const auto value = container_.read(debtPaymentsProvider(debt_.id()));
    QLayout* layout = historyRows_->layout();
    // takeAt() gives up ownership of the layout item, and deleting that item does not delete its
    // widget, so both are deleted. Without the first delete, old rows would stay as children of
    // the container.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The cast holds because buildHistory() stores nothing but a QLabel in historyCount_.
    auto* count = static_cast<QLabel*>(historyCount_.data());
    // An error counts only when there is no value. If a reload fails while earlier payments are
    // still held, those rows stay on screen.
    if (value.hasError() && !value.hasValue()) {
        count->clear();
        QLabel* l = text(tr2("Could not load payments.", "Imeshindwa kupakia malipo."), 13, QFont::Medium,
            Logic::Colors::red, historyRows_);
        l->setContentsMargins(16, 12, 16, 12);
        layout->addWidget(l);
        return;
    }
    if (!value.hasValue()) {
        count->clear();
        layout->addWidget(FlatRowsSkeleton(3, true, true, historyRows_));
        return;
    }
    const std::vector<DebtPayment>& payments = *value.value();
    count->setText(Logic::historyCount(int(payments.size()), sw));
    if (payments.empty()) {
        auto* empty = new EmptyState(u"payments"_s, tr2("No payments recorded yet", "Hakuna malipo yaliyorekodiwa bado"),
            tr2("Add a payment to start tracking repayments.", "Ongeza malipo ili uanze kufuatilia marejesho."), {}, {},
            historyRows_);
        empty->setObjectName(u"debtPaymentsEmptyState"_s);
        layout->addWidget(empty);
        return;
    }
    for (size_t i = 0; i < payments.size(); ++i) {
        const DebtPayment& p = payments[i];
        const QRgb colour = Logic::methodColor(p.method());
        auto* row = new QWidget(historyRows_);
        row->setObjectName(u"debtPaymentRow"_s);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 10, 16, 10);
        h->setSpacing(12);
        auto* tile = new QLabel(row);
        tile->setFixedSize(36, 36);
        tile->setAlignment(Qt::AlignCenter);
        tile->setStyleSheet(u"background: %1; border-radius: 10px;"_s.arg(tinted(colour, 0.12)));
        tile->setPixmap(MaterialIcons::pixmap(Logic::methodIcon(p.method()), 18, QColor::fromRgba(colour)));
        h->addWidget(tile);
        auto* mid = new QVBoxLayout;
        mid->setSpacing(2);
        mid->addWidget(text(p.method().toUpper(), 13, QFont::Bold, colour, row));
        if (!p.note().isEmpty()) {
            QLabel* note = text(p.note(), 12, QFont::Normal, AppColors::muted, row);
            note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            mid->addWidget(note);
        }
        // The recorder's line is left out when no label is known for that uid.
        if (const std::optional<QString> by = container_.read(debtIssuedByProvider(p.recordedBy())))
            mid->addWidget(new IssuedByInline(*by, row));
        h->addLayout(mid, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(2);
        QLabel* amount = text(Logic::fmtAmt(p.amount()), 14, QFont::Bold, Logic::Colors::green, row);
        amount->setAlignment(Qt::AlignRight);
        right->addWidget(amount);
        // fmtDateShort() returns an empty string for text that is not a date, and the row then
        // shows the amount alone.
        const QString day = Logic::fmtDateShort(p.date());
        if (!day.isEmpty()) {
            QLabel* d = text(day, 12, QFont::Normal, AppColors::muted, row);
            d->setAlignment(Qt::AlignRight);
            right->addWidget(d);
        }
        h->addLayout(right);
        layout->addWidget(row);
        if (i + 1 < payments.size())
            layout->addWidget(divider(historyRows_));
    }
}

// Turns the list from Logic::actions() into rows, in its order. Which actions appear depends on
// the debt, its figures and the two stored rights; this method only maps each one to a widget and
// a handler.
QWidget* DebtDetailScreen::buildActions()
{
    const bool sw = LocalizationService::isSwahili();
    const Logic::Figures f = Logic::figures(debt_, nowOf(container_));
    QWidget* w = card(nullptr);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(0);
    // The earlier buttons go away with the old body, so the list starts empty before the new ones
    // are added.
    reminderButtons_.clear();
    const std::vector<Logic::Action> actions = Logic::actions(debt_, f, mayManage_, mayWriteOff_);
    for (size_t i = 0; i < actions.size(); ++i) {
        switch (actions[i]) {
        case Logic::Action::recordPayment: {
            QPushButton* b = actionRow(u"recordPaymentButton"_s, u"payments"_s, Logic::Colors::green,
                tr2("Record Payment", "Rekodi Malipo"), false, w);
            connect(b, &QPushButton::clicked, this, [this] {
                if (!busy_)
                    recordPayment();
            });
            col->addWidget(b);
            break;
        }
        case Logic::Action::reminders: {
            auto* holder = new QWidget(w);
            auto* h = new QVBoxLayout(holder);
            h->setContentsMargins(16, 10, 16, 10);
            // These callbacks carry no busy test of their own, because the three send methods
            // check busy_ and reminding_ first.
            auto* share = new ReminderShareRow([this] { sendWhatsAppReminder(); }, [this] { sendSmsReminder(); },
                [this] { sendPdfReminder(); }, holder);
            const QStringList names { u"whatsAppReminderButton"_s, u"smsReminderButton"_s, u"pdfReminderButton"_s };
            const QList<QPushButton*> buttons = share->buttons();
            // Names are matched to buttons by position: WhatsApp, SMS, PDF. The loop stops at the
            // shorter list, so a change in the number of buttons cannot run past either end.
            for (qsizetype k = 0; k < buttons.size() && k < names.size(); ++k) {
                buttons[k]->setObjectName(names[k]);
                reminderButtons_.append(buttons[k]);
            }
            h->addWidget(share);
            col->addWidget(holder);
            break;
        }
        case Logic::Action::writeOff: {
            QPushButton* b = actionRow(u"writeOffButton"_s, u"block"_s, Logic::Colors::amber,
                tr2("Write Off Debt", "Andika Deni"), false, w);
            connect(b, &QPushButton::clicked, this, [this] {
                if (!busy_)
                    writeOff();
            });
            col->addWidget(b);
            break;
        }
        case Logic::Action::edit: {
            QPushButton* b = actionRow(u"editDebtRowButton"_s, u"edit"_s, Logic::Colors::navy, tr2("Edit", "Hariri"), false, w);
            connect(b, &QPushButton::clicked, this, [this] {
                if (!busy_)
                    edit();
            });
            col->addWidget(b);
            break;
        }
        case Logic::Action::remove: {
            QPushButton* b = actionRow(u"deleteDebtButton"_s, u"delete"_s, Logic::Colors::red, tr2("Delete", "Futa"), true, w);
            connect(b, &QPushButton::clicked, this, [this] {
                if (!busy_)
                    remove();
            });
            col->addWidget(b);
            break;
        }
        }
        if (i + 1 < actions.size())
            col->addWidget(divider(w));
    }
    // A rebuild can happen while a reminder is being prepared, for instance after a rights change.
    // Applying the flag again keeps the freshly made buttons disabled until that reminder ends.
    setReminding(reminding_);
    (void)sw;
    return w;
}

// Records whether a reminder is under way and enables or disables the reminder buttons to match.
// The flag is kept apart from the buttons because they are replaced on each rebuild; the QPointers
// skip those already destroyed.
void DebtDetailScreen::setReminding(bool on)
{
    reminding_ = on;
    for (const QPointer<QWidget>& b : reminderButtons_)
        if (b)
            b->setEnabled(!on);
}

// Reloads the debt by id and redraws. When the load throws or finds nothing, the sheet keeps
// showing the debt it already has.
QCoro::Task<void> DebtDetailScreen::refreshDebt()
{
    QPointer<DebtDetailScreen> self(this);
    std::optional<Debt> fresh;
    try {
        const auto repo = container_.read(debtRepositoryProvider);
        fresh = co_await repo->getById(debt_.id());
    } catch (const std::exception&) {
        co_return; // the shown debt stays
    }
    if (!self || !fresh)
        co_return;
    debt_ = *fresh;
    rebuild();
}

QCoro::Task<void> DebtDetailScreen::recordPayment()
{
    QPointer<DebtDetailScreen> self(this);
    // The callback lets the payment sheet trigger a refresh while it is still open. Its task is
    // not awaited: QCoro tasks start at once and run on by themselves. The captured QPointer
    // covers the case where this screen has gone by then.
    const bool saved = co_await RecordPaymentSheet::open(this, container_, debt_, [self] {
        if (self)
            self->refreshDebt();
    });
    if (self && saved)
        co_await self->refreshDebt();
}

QCoro::Task<void> DebtDetailScreen::edit()
{
    QPointer<DebtDetailScreen> self(this);
    // The result of the edit sheet is not looked at, so the debt is reloaded even after a
    // cancelled edit.
    co_await AddDebtScreen::open(this, container_, debt_.isReceivable(), debt_);
    if (self)
        co_await self->refreshDebt();
}

// Asks for a reason, writes the debt off and closes the sheet with writtenOff set to true. On
// failure the sheet stays open with an error and can be used again.
QCoro::Task<void> DebtDetailScreen::writeOff()
{
    QPointer<DebtDetailScreen> self(this);
    const std::optional<WriteOffDialog::Choice> choice = co_await WriteOffDialog::ask(this);
    // busy_ is tested again because it is not yet set while the dialog is open, and another action
    // may have begun in the meantime.
    if (!self || !choice || busy_)
        co_return;
    busy_ = true;
    const LedgerContext context = container_.read(ledgerContextProvider);
    // Without a signed-in uid nothing is written; busy_ must be released here or the sheet's
    // actions would stay blocked.
    if (context.uid.isEmpty()) {
        busy_ = false;
        co_return;
    }
    bool failed = false;
    try {
        DebtWriteOffOperation op;
        co_await op.writeOff(debt_.id(), choice->reason, choice->note, context);
    } catch (const std::exception&) {
        // Only a local flag is set here, since the screen may have been destroyed during the wait.
        // Members are used again after the self check below.
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        busy_ = false;
        AppNotification::error(this, tr2("Write-off failed. Try again.", "Imeshindwa. Jaribu tena."));
        co_return;
    }
    // busy_ stays true on success, so no other action can start on a written-off debt while the
    // sheet is closing.
    OverlayEntry::closeOf(this, QVariantMap { { u"writtenOff"_s, true } });
}

// Follows the same path as writeOff(): confirm, check again, run the operation, then close with
// deleted set to true or show an error and release busy_.
QCoro::Task<void> DebtDetailScreen::remove()
{
    QPointer<DebtDetailScreen> self(this);
    const bool yes = co_await ConfirmDialog::ask(this, tr2("Delete Entry", "Futa Rekodi"),
        tr2("This cannot be undone. All payment records will also be deleted.",
            "Hii haiwezi kubadilishwa. Rekodi zote za malipo pia zitafutwa."),
        tr2("Cancel", "Ghairi"), tr2("Delete", "Futa"), true);
    if (!self || !yes || busy_)
        co_return;
    busy_ = true;
    bool failed = false;
    try {
        DebtDeleteOperation op;
        co_await op.remove(debt_.id(), container_.read(ledgerContextProvider));
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        busy_ = false;
        AppNotification::error(this, tr2("Delete failed.", "Imeshindwa kufuta."));
        co_return;
    }
    OverlayEntry::closeOf(this, QVariantMap { { u"deleted"_s, true } });
}

// Collects what the reminder PDF needs: the linked invoice, the sale map built from it and the
// business details. It returns nullopt only when the screen is destroyed during a wait; exceptions
// from loading pass to the caller's try block. saleOut may be null and is written only on success.
QCoro::Task<std::optional<ReceiptPdfInputs>> DebtDetailScreen::reminderInputs(QVariantMap* saleOut)
{
    QPointer<DebtDetailScreen> self(this);
    const QString businessId = container_.read(currentBusinessIdProvider).valueOr(QString());
    AppDatabase* db = container_.read(appDatabaseProvider);
    // Stays empty when there is no database, and the reminder sale is then built from an empty
    // invoice map and the debt.
    QVariantMap invoice;
    if (db)
        invoice = co_await DebtReminders::loadLinkedInvoice(*db, businessId, debt_);
    if (!self)
        co_return std::nullopt;
    const QVariantMap sale = DebtReminders::buildReminderSale(invoice, debt_, nowOf(container_));
    ReceiptMeta::Sources sources;
    sources.cloud = container_.read(cloudDocumentsProvider);
    sources.signedInUid = container_.read(ledgerContextProvider).uid;
    sources.online = container_.read(isOnlineProvider);
    const QVariantMap meta = co_await ReceiptMeta::load(sources, businessId, debt_.createdBy());
    if (!self)
        co_return std::nullopt;
    ReceiptPdfInputs in;
    in.businessAddress = textOf(meta.value(u"businessAddress"_s));
    in.businessEmail = textOf(meta.value(u"businessEmail"_s));
    in.businessLogoUrl = textOf(meta.value(u"businessLogoUrl"_s));
    in.businessName = textOf(meta.value(u"businessName"_s));
    // The PDF needs some heading and a printed-by name, so empty values are replaced here; the
    // address, email, logo and phone may stay empty.
    if (in.businessName.isEmpty())
        in.businessName = u"Business"_s;
    in.businessPhone = textOf(meta.value(u"businessPhone"_s));
    in.swahili = LocalizationService::isSwahili();
    in.printedBy = textOf(meta.value(u"printedBy"_s));
    if (in.printedBy.isEmpty())
        in.printedBy = tr2("User", "Mtumiaji");
    in.sale = sale;
    if (saleOut)
        *saleOut = sale;
    co_return in;
}

// Shares the reminder PDF with a subject line. The debt is marked as reminded only when share()
// returns true; a false result ends quietly, with neither a mark nor an error.
QCoro::Task<void> DebtDetailScreen::sendWhatsAppReminder()
{
    if (busy_ || reminding_)
        co_return;
    const QString problem = DebtReminders::whatsAppProblem(debt_);
    if (!problem.isEmpty()) {
        // A missing phone number is shown as a warning, any other problem as an error.
        if (debt_.partyPhone().isEmpty())
            AppNotification::warning(this, problem);
        else
            AppNotification::error(this, problem);
        co_return;
    }
    QPointer<DebtDetailScreen> self(this);
    setReminding(true);
    bool failed = false;
    bool shared = false;
    QString notShown;
    try {
        QVariantMap sale;
        const std::optional<ReceiptPdfInputs> in = co_await reminderInputs(&sale);
        if (!self)
            co_return;
        if (in)
            shared = co_await pdfActions().share(*in, DebtReminders::shareSubject(sale, debt_));
    } catch (const PdfNotShown& e) {
        // The PDF exists but could not be shown. shared is still false, so the file is offered to
        // the user and the debt is not marked as reminded. This handler must stand before the
        // catch-all, which would report a failure instead.
        notShown = e.path();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!notShown.isEmpty())
        PdfHandOver::offer(this, notShown);
    if (shared) {
        const auto repo = container_.read(debtRepositoryProvider);
        co_await DebtReminders::markReminderSent(*repo, debt_.id());
    }
    if (!self)
        co_return;
    // Runs on both success and failure, so the buttons come back before an error is shown.
    setReminding(false);
    if (failed)
        AppNotification::error(this, tr2("Could not open WhatsApp.", "Imeshindwa kufungua WhatsApp."));
}

// Opens the SMS app with a prepared text. A true result from launch() is what marks the debt as
// reminded; whether the user then sends the message is not known here.
QCoro::Task<void> DebtDetailScreen::sendSmsReminder()
{
    if (busy_ || reminding_)
        co_return;
    const QString problem = DebtReminders::smsProblem(debt_);
    if (!problem.isEmpty()) {
        AppNotification::warning(this, problem);
        co_return;
    }
    QPointer<DebtDetailScreen> self(this);
    setReminding(true);
    bool launched = false;
    try {
        const QString businessId = container_.read(currentBusinessIdProvider).valueOr(QString());
        AppDatabase* db = container_.read(appDatabaseProvider);
        QVariantMap invoice;
        if (db)
            invoice = co_await DebtReminders::loadLinkedInvoice(*db, businessId, debt_);
        if (!self)
            co_return;
        const QString body = DebtReminders::smsText(debt_, invoice, LocalizationService::isSwahili(), nowOf(container_));
        // The link is built from the stored phone's digits and the text as a query value.
        const QUrl link = CustomerReminderService::smsLink(debt_.partyPhone(), body);
        // The local shared_ptr keeps the client alive during the wait even if the screen and its
        // links_ member are destroyed.
        const std::shared_ptr<LinksClient> links = links_;
        // An invalid link short-circuits to false without calling launch(), and ends in the same
        // error message as a failed launch.
        launched = link.isValid() && co_await links->launch(link);
    } catch (...) {
        launched = false;
    }
    if (!self)
        co_return;
    if (launched) {
        const auto repo = container_.read(debtRepositoryProvider);
        co_await DebtReminders::markReminderSent(*repo, debt_.id());
    }
    if (!self)
        co_return;
    setReminding(false);
    if (!launched)
        AppNotification::error(this, tr2("Could not open the SMS app.", "Imeshindwa kufungua programu ya SMS."));
}

// Creates the reminder PDF and opens it. Unlike the WhatsApp path, a PDF that was made but could
// not be shown still marks the debt as reminded, because only other exceptions set failed.
QCoro::Task<void> DebtDetailScreen::sendPdfReminder()
{
    if (busy_ || reminding_)
        co_return;
    QPointer<DebtDetailScreen> self(this);
    setReminding(true);
    bool failed = false;
    QString notShown;
    try {
        // The sale map is not needed separately here, as open() takes no subject line.
        const std::optional<ReceiptPdfInputs> in = co_await reminderInputs(nullptr);
        if (!self)
            co_return;
        if (in)
            co_await pdfActions().open(*in);
    } catch (const PdfNotShown& e) {
        notShown = e.path(); // made: only the viewer is missing
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!notShown.isEmpty())
        PdfHandOver::offer(this, notShown);
    if (!failed) {
        const auto repo = container_.read(debtRepositoryProvider);
        co_await DebtReminders::markReminderSent(*repo, debt_.id());
    }
    if (!self)
        co_return;
    setReminding(false);
    if (failed)
        AppNotification::error(this,
            tr2("Could not create the reminder PDF. Please try again.",
                "Imeshindwa kutengeneza PDF ya ukumbusho. Jaribu tena."));
}

// Shows the screen in an app sheet and returns the sheet's result. The debt and links are copied
// into the factory, but the container is kept as a pointer, so it must outlive the sheet.
QCoro::Task<std::optional<QVariant>> DebtDetailScreen::open(
    QWidget* context, ProviderContainer& container, Debt debt, std::shared_ptr<LinksClient> links)
{
    ProviderContainer* c = &container;
    AppSheetOptions options;
    // The same #F8F9FC as the screen's own background, so no edge shows between sheet and content.
    options.backgroundColor = QColor(0xF8, 0xF9, 0xFC);
    co_return co_await showAppSheet(
        context, [c, debt, links]() -> QWidget* { return new DebtDetailScreen(*c, debt, links); }, options);
}

} // namespace kivora

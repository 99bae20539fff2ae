/*
 * Shows one sale in a bottom sheet and lets the user settle what is still owed. The sheet keeps
 * its own sale map, and render() turns that map into widgets by asking SaleInfoLogic for ready
 * texts and flags, after discarding the previous widgets. State changes follow one pattern: change
 * sale_ or saving_, then call render(). markPaid() does this around two asynchronous steps, the
 * online check and the settlement, and after each it checks that the sheet still exists. The
 * current map leaves through onShare or as the result the overlay closes with.
 */
#include "features/sales/presentation/widgets/sale_info_sheet.h"

#include "core/services/localization_service.h"
#include "core/services/online_guard.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/invoice/data/invoice_payment_settlement.h"
#include "features/sales/data/sales_providers.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/sheet_scroll_area.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

struct ChipColours {
    // Both colours are 0xAARRGGBB values, the form QColor::fromRgba() reads.
    QRgb background;
    QRgb foreground;
    const char* icon;
};

// The switch has no default label, so a compiler's switch warning can point at a chip added to the
// enum but not here. Until it gets its own case, such a chip falls through to the look of sent.
ChipColours coloursOf(SaleInfoLogic::Chip chip)
{
    switch (chip) {
    case SaleInfoLogic::Chip::overdue: return { 0xFFFEE2E2, AppColors::error, "warning_amber" };
    case SaleInfoLogic::Chip::paid: return { 0xFFD1FAE5, AppColors::success, "check_circle" };
    case SaleInfoLogic::Chip::partial: return { AppColors::warningContainer, AppColors::warning, "timelapse" };
    case SaleInfoLogic::Chip::draft: return { AppColors::paleSurface, AppColors::muted, "edit" };
    case SaleInfoLogic::Chip::cancelled: return { AppColors::paleSurface, AppColors::faint, "cancel" };
    case SaleInfoLogic::Chip::quotation: return { AppColors::tertiaryContainer, AppColors::tertiary, "description" };
    case SaleInfoLogic::Chip::sent: break;
    }
    return { AppColors::tertiaryContainer, AppColors::tertiary, "send" };
}

// QColor::name() gives "#rrggbb" and drops the alpha, so 0xFFFEE2E2 becomes "#fee2e2". A
// translucent colour would come out opaque in the style sheet.
QString hex(QRgb c)
{
    return QColor::fromRgba(c).name();
}

QLabel* text(const QString& t, int px, int weight, QRgb colour, QWidget* parent)
{
    QLabel* l = makeTextLabel(t, px, weight, QColor::fromRgba(colour), parent);
    // Names and notes come from the sale map; as plain text, a customer called "<b>A</b>" appears
    // with its brackets instead of being read as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The left widget takes the spare width and the right one, which may be null, keeps its natural
// width. Adding them to the layout makes both children of w, so render() removes a whole row by
// deleting w alone.
QWidget* row(QWidget* parent, QWidget* left, QWidget* right)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(left, 1);
    if (right)
        h->addWidget(right, 0, Qt::AlignRight | Qt::AlignVCenter);
    return w;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: #E2E8F0;"_s);
    return line;
}

// The ink colours the icon only; the label takes its colour from the style sheet, so a caller has
// to keep the two in step.
QPushButton* button(const QString& label, const QString& icon, const QString& style, QRgb ink,
    QWidget* parent)
{
    auto* b = new QPushButton(label, parent);
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(MaterialIcons::icon(icon, 18, QColor::fromRgba(ink)));
    b->setStyleSheet(style);
    return b;
}

} // namespace

// The container is held by reference and has to outlive the sheet. The clock is called anew at
// each reading of the sale, so overdue is judged against the present time and not the time of
// opening.
SaleInfoSheet::SaleInfoSheet(ProviderContainer& container, QVariantMap sale,
    std::function<QDateTime()> clock, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , sale_(std::move(sale))
    , clock_(std::move(clock))
{
    setObjectName(u"saleInfoSheet"_s);
    // A QWidget subclass paints a style sheet background only with this attribute; without it the
    // white rounded panel would not appear.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#saleInfoSheet { background: white; border-top-left-radius: 24px;"
                  " border-top-right-radius: 24px; }"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->addWidget(new SheetHandle(this), 0, Qt::AlignHCenter);
    content_ = new QWidget;
    content_->setObjectName(u"saleInfoContent"_s);
    content_->setStyleSheet(u"#saleInfoContent { background: white; }"_s);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(20, 8, 20, 20);
    column_->setSpacing(10);
    // Needs content_ and column_, so it comes after both are set up. It also fills the column
    // before the scroll area is built around it.
    render();
    // Asks for the content's whole height, so the sheet opens showing every button.
    auto* scroll = new SheetScrollArea(content_, this);
    scroll->setObjectName(u"saleInfoScrollArea"_s);
    outer->addWidget(scroll, 1);
}

void SaleInfoSheet::render()
{
    // render() can run inside the click of the "Mark as Paid" button, because markPaid() calls it
    // before its first wait. Deleting that button at once would destroy it while it is still
    // emitting, hence deleteLater(). The layout item is no longer owned by the layout after
    // takeAt() and does not own its widget, so it is deleted here directly.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const SaleInfoLogic s
        = SaleInfoLogic::of(sale_, container_.read(permissionServiceProvider), clock_());
    QWidget* c = content_;

    // Number, customer and the status chip.
    auto* titleBox = new QWidget(c);
    auto* titleColumn = new QVBoxLayout(titleBox);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    auto* numberRow = new QHBoxLayout;
    QLabel* number = text(s.number, 18, 700, AppColors::navy, titleBox);
    number->setObjectName(u"saleInfoNumberLabel"_s);
    numberRow->addWidget(number);
    if (s.quotation) {
        QLabel* tag = text(tr2("QUO", "NUK"), 10, 700, AppColors::tertiary, titleBox);
        tag->setStyleSheet(u"background: #E0F2FE; border-radius: 6px; padding: 2px 6px;"_s);
        numberRow->addWidget(tag);
    }
    numberRow->addStretch();
    titleColumn->addLayout(numberRow);
    QLabel* customer = text(s.customer, 14, 500, AppColors::muted, titleBox);
    customer->setObjectName(u"saleInfoCustomerLabel"_s);
    titleColumn->addWidget(customer);
    const ChipColours look = coloursOf(s.chip);
    QLabel* chip = text(s.chipLabel, 12, 700, look.foreground, c);
    chip->setObjectName(u"saleInfoStatusLabel"_s);
    chip->setStyleSheet(u"background: %1; color: %2; border-radius: 10px; padding: 4px 10px;"_s.arg(
        hex(look.background), hex(look.foreground)));
    column_->addWidget(row(c, titleBox, chip));

    // The separator appears only when both texts exist; a due text alone stands without it. The
    // whole line turns red when the sale is overdue, the date included.
    if (!s.date.isEmpty() || !s.due.isEmpty()) {
        QString dates = s.date;
        if (!s.due.isEmpty())
            dates += (dates.isEmpty() ? QString() : u"  ·  "_s) + s.due;
        QLabel* line = text(dates, 13, 500, s.overdue ? AppColors::error : AppColors::muted, c);
        line->setObjectName(u"saleInfoDatesLabel"_s);
        column_->addWidget(line);
    }

    QLabel* total = text(s.totalText, 22, 800, AppColors::navy, c);
    total->setObjectName(u"saleInfoTotalLabel"_s);
    // Stays null when nothing is shown as outstanding; row() then leaves the total alone on its
    // line.
    QLabel* due = nullptr;
    if (!s.outstandingText.isEmpty()) {
        due = text(s.outstandingText, 12, 700, AppColors::error, c);
        due->setObjectName(u"saleInfoOutstandingLabel"_s);
        due->setStyleSheet(u"background: #FEE2E2; border-radius: 8px; padding: 4px 8px;"_s);
    }
    column_->addWidget(row(c, total, due));
    column_->addWidget(divider(c));

    if (!s.lines.isEmpty()) {
        column_->addWidget(text(tr2("ITEMS", "BIDHAA") + u" ("_s + QString::number(s.lines.size())
                + u')',
            11, 700, AppColors::muted, c));
        auto* box = new QWidget(c);
        box->setObjectName(u"saleInfoLinesBox"_s);
        box->setAttribute(Qt::WA_StyledBackground);
        // The id selector keeps the border on the box itself. Without it the labels and rows
        // inside would inherit the rule and each draw a border.
        box->setStyleSheet(u"#saleInfoLinesBox { border: 1px solid #E2E8F0; border-radius: 12px; }"_s);
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(12, 8, 12, 8);
        for (qsizetype i = 0; i < s.lines.size(); ++i) {
            const SaleInfoLogic::Line& l = s.lines.at(i);
            auto* left = new QWidget(box);
            auto* lc = new QVBoxLayout(left);
            lc->setContentsMargins(0, 0, 0, 0);
            lc->setSpacing(0);
            lc->addWidget(text(l.name, 14, 600, AppColors::navy, left));
            if (!l.detail.isEmpty())
                lc->addWidget(text(l.detail, 12, 400, AppColors::muted, left));
            lines->addWidget(row(box, left, text(l.total, 13, 700, AppColors::navy, box)));
            // Dividers go between lines and not after the last: three lines get two.
            if (i + 1 < s.lines.size())
                lines->addWidget(divider(box));
        }
        column_->addWidget(box);
    }

    for (const auto& [label, value] : s.summary) {
        // The leading minus in the text is the only mark of a discount here. If SaleInfoLogic
        // wrote its discounts with another sign, they would lose the green colour.
        const bool discount = value.startsWith(u'-');
        column_->addWidget(row(c, text(label, 13, 500, AppColors::muted, c),
            text(value, 13, 600, discount ? AppColors::success : AppColors::body, c)));
    }
    if (!s.summary.isEmpty())
        column_->addWidget(divider(c));
    column_->addWidget(row(c, text(tr2("TOTAL", "JUMLA"), 13, 800, AppColors::navy, c),
        text(s.totalText, 15, 800, AppColors::navy, c)));

    if (!s.method.isEmpty()) {
        QLabel* method = text(s.method, 13, 500, AppColors::body, c);
        method->setObjectName(u"saleInfoMethodLabel"_s);
        column_->addWidget(method);
    }
    if (!s.notes.isEmpty()) {
        QLabel* notes = text(s.notes, 13, 400, AppColors::body, c);
        notes->setWordWrap(true);
        column_->addWidget(notes);
    }

    QPushButton* share = button(tr2("Share Receipt", "Shiriki Risiti"), u"share"_s,
        u"QPushButton { background: white; color: #0D1B3E; border: 1px solid #E2E8F0;"
        " border-radius: 14px; font-weight: 600; }"_s,
        AppColors::navy, c);
    share->setObjectName(u"saleShareReceiptButton"_s);
    // onShare is looked up at the click, so it can be assigned after construction, and it receives
    // the map as it is then, with a payment made meanwhile.
    connect(share, &QPushButton::clicked, this, [this] {
        if (onShare)
            onShare(sale_);
    });
    column_->addWidget(share);

    // While saving, sale_ is still unchanged, so the button normally stays in place and only turns
    // into its disabled "Saving…" form.
    if (s.canMarkPaid) {
        QPushButton* paid = button(saving_ ? tr2("Saving…", "Inahifadhi…")
                                           : tr2("Mark as Paid", "Weka kama Imelipwa"),
            saving_ ? u"hourglass_top"_s : u"check_circle"_s,
            u"QPushButton { background: #059669; color: white; border: none; border-radius: 14px;"
            " font-weight: 700; } QPushButton:disabled { background: #6EE7B7; }"_s,
            AppColors::white, c);
        paid->setObjectName(u"saleMarkPaidButton"_s);
        paid->setEnabled(!saving_);
        // The returned task is dropped; the coroutine goes on without it, even if the sheet is
        // closed meanwhile.
        connect(paid, &QPushButton::clicked, this, [this] { markPaid(); });
        column_->addWidget(paid);
    }

    QPushButton* details = button(tr2("View Full Details", "Ona Maelezo Kamili"), u"open_in_new"_s,
        u"QPushButton { background: #0D1B3E; color: white; border: none; border-radius: 14px;"
        " font-weight: 700; }"_s,
        AppColors::white, c);
    details->setObjectName(u"viewFullDetailsButton"_s);
    // The map is copied into the QVariant, so the opener's result does not depend on the sheet's
    // lifetime.
    connect(details, &QPushButton::clicked, this,
        [this] { OverlayEntry::closeOf(this, QVariant(sale_)); });
    column_->addWidget(details);
    column_->addStretch();
}

// Runs at once up to the first co_await, so saving_ is already set when control returns to the
// click handler and a second call ends at the first check. Every way out with the sheet still
// alive resets saving_ and renders again; otherwise the button would stay disabled.
QCoro::Task<> SaleInfoSheet::markPaid()
{
    if (saving_)
        co_return;
    QPointer<SaleInfoSheet> self(this);
    saving_ = true;
    render();
    const bool online = co_await OnlineGuard::ensureOnline(this);
    // The user may close the sheet during the wait. From here on each member access needs this
    // check first, since the coroutine outlives the widget.
    if (!self)
        co_return;
    if (!online) {
        saving_ = false;
        render();
        co_return;
    }
    // Read again after the wait, so the amount settled comes from the sale and the clock as they
    // are now.
    const SaleInfoLogic s
        = SaleInfoLogic::of(sale_, container_.read(permissionServiceProvider), clock_());
    // The handlers only record the text. Showing it needs the sheet, whose existence is checked
    // after the try block.
    QString failure;
    std::optional<InvoicePaymentResult> result;
    try {
        // No account: the settlement takes the sale's own account, else the method's.
        result = co_await settleInvoicePayment(container_.read(invoiceOperationContextProvider),
            sale_, SaleInfoLogic::settleMethod(sale_), s.outstanding, std::nullopt,
            u"mark_paid"_s);
    } catch (const PaymentChannelNotActivatedException& refused) {
        failure = refused.message();
    } catch (...) {
        failure = tr2("Update failed. Try again.", "Imeshindwa. Jaribu tena.");
    }
    if (!self)
        co_return;
    saving_ = false;
    if (!failure.isEmpty()) {
        render();
        AppNotification::error(this, failure);
        co_return;
    }
    // Without a result the map stays as it was and no message appears; the sheet just leaves its
    // saving state. With one, status and amountPaid are replaced before the final render(), which
    // derives the chip, the outstanding box and the button from them.
    if (result) {
        sale_.insert(u"status"_s, result->status);
        sale_.insert(u"amountPaid"_s, result->newPaid);
        AppNotification::info(
            this, tr2("Invoice marked as paid!", "Ankara imewekwa kama imelipwa!"));
    }
    render();
}

} // namespace kivora

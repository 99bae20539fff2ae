/*
 * Draws and runs the form for one sale, either as a sheet that closes with the receipt or embedded
 * in a page, where it clears itself for the next sale. What is typed lives in ticket_: handlers
 * write to it, and render() pushes it back into the widgets. Dialogs are awaited with busyOverlay_
 * set and a QPointer to the sheet, which is checked before any member is used again. save() drops
 * stray blank lines, gives a draft to the recorder, and then either shows the returned message or
 * goes on to finishSale(). render() does nothing until the footer has made save_, so the parts can
 * be built in sequence.
 */
#include "features/sales/presentation/widgets/new_sale_sheet.h"

#include "core/services/app_rating_service.h"
#include "core/services/localization_service.h"
#include "core/services/sentry_metrics_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/utils/money.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/add_customer_dialog.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/sales/data/sales_providers.h"
#include "features/sales/presentation/widgets/add_product_sheet.h"
#include "features/sales/presentation/widgets/sale_form_parts.h"
#include "features/sales/presentation/widgets/ticket_lines_view.h"
#include "ledger/documents/sales_formats.h"
#include "ledger/payment_method_spec.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/date_picker_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/scanner/scanner_screens.h"
#include "shared/widgets/tour/onboarding_journey.h"
#include "shared/widgets/tour/page_tour.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// A check box whose whole row takes the press, not only its box and text.
class RowCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// These two names tie a widget to its tour step: the build code registers them with PageTour and
// showEvent() names them again in the steps. Both places must use the same constant.
const QString kLinesTarget = u"sales_sheet_lines"_s;
constexpr int kRatingSignalDelayMs = 1500;
const QString kSaveTarget = u"sales_sheet_save"_s;

// Setting a style sheet restyles the widget and all inside it, even when the text is the same.
void restyle(QWidget* w, const QString& sheet)
{
    // render() passes here on every keystroke, so the comparison keeps plain typing from restyling
    // the buttons and cards.
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

// Gives the position in banners_, so the order must match the names in the constructor: items 0,
// payment 1, customer 2, general 3. The general case leaves the switch by break and reaches the
// final return.
int fieldIndex(SaleField f)
{
    switch (f) {
    case SaleField::items: return 0;
    case SaleField::payment: return 1;
    case SaleField::customer: return 2;
    case SaleField::general: break;
    }
    return 3;
}

QString tsh(double amount)
{
    return u"TSh "_s + SalesFormats::sNum(amount);
}

// Returns the whole row so that a caller can hide it, and writes the amount label to *value so
// that render() can set its text. The value pointer must not be null. The monospaced font is set
// last and replaces the one the label was made with.
QWidget* totalRow(const QString& label, QLabel** value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeTextLabel(label, 13, QFont::Normal, QColor::fromRgba(AppColors::muted), row));
    layout->addStretch();
    *value = makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(AppColors::navy), row);
    (*value)->setFont(AppTheme::monoFont(TextStyle::bodyMedium));
    layout->addWidget(*value);
    return row;
}

// Used for both the search list and a newly created customer, so the ticket gets the same set of
// fields whichever way the customer was chosen.
TicketCustomer ticketCustomerOf(const Customer& c)
{
    TicketCustomer t;
    t.id = c.id();
    t.name = c.name();
    t.phone = c.phone();
    t.email = c.email();
    t.balance = c.balance();
    t.creditLimit = c.creditLimit();
    t.isOrganisation = c.isOrganisation();
    t.tinNumber = c.tinNumber();
    return t;
}

} // namespace

// Products are read before the ticket starts, so lines handed in from a cart find the index in
// place. The clock is a function rather than a stored time: each call gives the present moment,
// and save() passes the same function to the recorder. The closing render() needs all the parts
// built above it.
NewSaleSheet::NewSaleSheet(ProviderContainer& container, bool embedded, QList<PosCartLine> lines,
    OnSaleComplete onSaleComplete, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , embedded_(embedded)
    , onSaleComplete_(std::move(onSaleComplete))
    , clock_([] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"newSaleSheet"_s);
    // White by palette, not a style sheet: a sheet on the root restyles every line's widgets
    // as they are made and again when the sheet moves into its overlay.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    readProducts();
    // A later delivery of the inventory replaces the ticket's index and redraws, so a sheet opened
    // before the list had loaded fills in by itself.
    container_.listen(inventoryItemListProvider, this, [this](const auto&, const auto&) {
        readProducts();
        render();
    });
    ticket_.start(lines);
    // Held for the customer search; a list that arrives while a name is typed answers it.
    container_.listen(customerListProvider, this, [this](const auto&, const auto&) {
        // Acts only while no customer is chosen and the suggestions are open, so a late list
        // cannot disturb a choice already made. Setting the same text again is what reruns the
        // search against the new list.
        if (!ticket_.customer() && ticket_.showsCustomerSuggestions()) {
            ticket_.setCustomerText(ticket_.customerText(), [this] { return customers(); });
            render();
        }
    });

    // Every callback about a line names it by key, not by row position, so it still means the same
    // line after others are added or removed. Each changes the ticket first and redraws after,
    // since render() reads only the ticket.
    TicketLineActions a;
    a.name = [this](int key, QString text) {
        ticket_.setName(key, text);
        render();
    };
    a.price = [this](int key, QString text) {
        ticket_.setPriceText(key, text);
        render();
    };
    a.qty = [this](int key, QString text) {
        // The ticket may answer with a different text for the field. It is handed back to the
        // lines view after the redraw, because the view owns the edit.
        const std::optional<QString> rewrite = ticket_.typeQty(key, text);
        render();
        return rewrite;
    };
    a.plus = [this](int key) {
        ticket_.increment(key);
        render();
    };
    a.stepperMinus = [this](int key) {
        ticket_.decrementLine(key);
        render();
    };
    a.editorMinus = [this](int key) {
        ticket_.decrementEditor(key);
        render();
    };
    a.remove = [this](int key) {
        ticket_.removeLine(key);
        render();
    };
    a.clear = [this](int key, bool keep) {
        ticket_.clearLine(key, keep);
        render();
    };
    // The chosen product is drawn at once. The count of unpaid periods needs a wait, so it is
    // asked for last and changes the quantity later if it applies.
    a.select = [this](int key, QVariantMap product) {
        ticket_.selectProduct(key, product);
        render();
        prefillPeriods(key);
    };
    a.edit = [this](int key, bool editing) {
        ticket_.setEditing(key, editing);
        render();
    };
    a.scan = [this] { openScanner(); };
    a.addToInventory = [this](int key) { addToInventory(key); };
    // render() has to come before the focus: it makes the row for the new line, which is then the
    // last one. lines_ is tested because these callbacks are set up before the view exists.
    a.addItem = [this] {
        ticket_.addItem();
        render();
        if (lines_ && !lines_->rows().isEmpty())
            lines_->rows().last()->nameEdit()->setFocus(Qt::OtherFocusReason);
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only an overlay sheet gets a drag handle; the embedded form has plain space in its place.
    if (embedded_)
        column->addSpacing(16);
    else
        column->addWidget(new SheetHandle(this));
    buildHeader(column);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: #E2E8F0;"_s);
    column->addWidget(divider);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"newSaleScrollArea"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bodyWidget = new QWidget;
    bodyWidget->setObjectName(u"newSaleBody"_s);
    bodyWidget->setAutoFillBackground(true);
    scroll_->setWidget(bodyWidget);
    auto* body = new QVBoxLayout(bodyWidget);
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(0);

    // The callbacks are moved into the view here, so they must all be assigned before this line;
    // a.name and the rest are not to be used afterwards.
    lines_ = new TicketLinesView(std::move(a), bodyWidget);
    PageTour::setTarget(lines_, kLinesTarget);
    body->addWidget(lines_);
    // The loop creates the banners in the order of fieldIndex(), while their places on the form
    // are set one by one below. A banner added here needs both.
    for (int i = 0; i < 4; ++i) {
        banners_[i] = new ValidationBanner(bodyWidget);
        static const char* names[] = { "itemsBanner", "paymentBanner", "customerBanner", "generalBanner" };
        banners_[i]->setObjectName(QString::fromLatin1(names[i]));
        // The ticket holds a single message with one field, so closing whichever banner shows it
        // clears that one message.
        banners_[i]->onClose = [this] {
            ticket_.clearMessage();
            render();
        };
    }
    body->addWidget(banners_[0]);
    body->addSpacing(18);
    body->addWidget(makeTextLabel(tr2("Payment", "Malipo"), 15, QFont::Bold, QColor::fromRgba(AppColors::navy), bodyWidget));
    body->addSpacing(8);
    buildPayment(body);
    body->addWidget(banners_[1]);
    body->addSpacing(12);
    buildCustomer(body);
    body->addWidget(banners_[2]);
    body->addSpacing(8);
    body->addWidget(banners_[3]);
    body->addStretch();
    column->addWidget(scroll_, 1);
    buildFooter(column);
    // The first drawing that takes effect, as save_ was made by buildFooter() just above.
    render();
}

NewSaleSheet::~NewSaleSheet() = default;

// Opens the form in its overlay mode, without a completion callback: the receipt comes back as the
// awaited value, and the result is empty when the sheet closes without one.
QCoro::Task<std::optional<QVariantMap>> NewSaleSheet::open(
    QWidget* context, ProviderContainer& container, QList<PosCartLine> lines)
{
    ProviderContainer* c = &container;
    co_return co_await showAppSheet<QVariantMap>(
        context, [c, lines] { return new NewSaleSheet(*c, false, lines); });
}

void NewSaleSheet::readProducts()
{
    // The last list the provider delivered stays while it reloads or fails.
    const AsyncValue<QList<QVariantMap>> value = container_.read(inventoryItemListProvider);
    // A new index takes the place of the old one, which is passed in while the new one is built.
    // When the provider has no value, the ticket keeps the index it already has.
    if (const QList<QVariantMap>* products = value.valueOrNull())
        ticket_.setProducts(std::make_shared<TicketProductIndex>(*products, ticket_.products()));
}

// One member, closeOrClear_, holds whichever button this mode has: clear when embedded, close in
// an overlay. render() can then enable or disable it without asking for the mode.
void NewSaleSheet::buildHeader(QVBoxLayout* column)
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 4, 8, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = makeTextLabel(embedded_ ? tr2("Current Sale", "Mauzo ya Sasa") : tr2("Add Sale", "Ongeza Mauzo"), 18,
        QFont::Bold, QColor::fromRgba(AppColors::navy), header);
    title_->setObjectName(u"newSaleTitleLabel"_s);
    texts->addWidget(title_);
    subtitle_ = makeTextLabel({}, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), header);
    subtitle_->setObjectName(u"newSaleSubtitleLabel"_s);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    scan_ = iconButton(u"scanItemsButton"_s, u"qr_code_scanner"_s, tr2("Scan mode", "Hali ya skani"), header, 40);
    connect(scan_, &QPushButton::clicked, this, [this] { openScanner(); });
    row->addWidget(scan_);
    if (embedded_) {
        closeOrClear_ = new QPushButton(tr2("Clear sale", "Futa mauzo"), header);
        closeOrClear_->setObjectName(u"clearSaleButton"_s);
        closeOrClear_->setIcon(MaterialIcons::icon(u"delete_sweep"_s, 18, QColor::fromRgba(AppColors::error)));
        closeOrClear_->setCursor(Qt::PointingHandCursor);
        closeOrClear_->setStyleSheet(u"QPushButton { min-height: 32px; background: transparent; border: none; color: #DC2626; font-weight: 600; padding: 6px 8px; }"
                                     "QPushButton:disabled { color: #94A3B8; }"_s);
        connect(closeOrClear_, &QPushButton::clicked, this, [this] {
            // A running save must finish with the ticket it was started from, so neither clearing
            // nor closing acts while saving_ is set.
            if (!saving_)
                resetForNextSale();
        });
    } else {
        closeOrClear_ = iconButton(u"closeSaleButton"_s, u"close"_s, tr2("Close", "Funga"), header, 40);
        connect(closeOrClear_, &QPushButton::clicked, this, [this] {
            if (!saving_)
                OverlayEntry::closeOf(this);
        });
    }
    row->addWidget(closeOrClear_);
    column->addWidget(header);
}

// Builds the status buttons, then a box with account chips and M-Pesa reference, then a box with
// the paid amount. The two boxes are separate widgets because render() hides them under different
// conditions: the first for unpaid, the second for anything but partial.
void NewSaleSheet::buildPayment(QVBoxLayout* body)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"payStatusBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"#payStatusBar { background: #F1F5F9; border-radius: 12px; }"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // The order of the entries is a contract with render(), whose colour and status arrays are
    // read by the same index: 0 paid, 1 partial, 2 unpaid.
    struct Spec {
        const char* name;
        const char* en;
        const char* sw;
        const char* icon;
        SalePayStatus status;
    };
    const Spec specs[] = {
        { "payPaidButton", "Paid", "Imelipwa", "check_circle", SalePayStatus::paid },
        { "payPartialButton", "Partial", "Nusu", "timelapse", SalePayStatus::partial },
        { "payUnpaidButton", "Unpaid", "Haijalipwa", "cancel", SalePayStatus::unpaid },
    };
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(tr2(specs[i].en, specs[i].sw), bar);
        b->setObjectName(QString::fromLatin1(specs[i].name));
        b->setProperty("icon", QString::fromLatin1(specs[i].icon));
        b->setCheckable(true);
        b->setMinimumHeight(40);
        b->setCursor(Qt::PointingHandCursor);
        // Copied out of the local table so that the click handler holds its own value after the
        // table is gone.
        const SalePayStatus status = specs[i].status;
        connect(b, &QPushButton::clicked, this, [this, status] { setPayStatus(status); });
        row->addWidget(b, 1);
        payButtons_[i] = b;
    }
    body->addWidget(bar);

    methodBox_ = new QWidget(this);
    auto* method = new QVBoxLayout(methodBox_);
    method->setContentsMargins(0, 0, 0, 0);
    method->setSpacing(4);
    method->addWidget(saleCaption(tr2("Payment Method", "Njia ya Malipo"), methodBox_));
    // An empty layout that keeps the place of the chips between caption and reference field;
    // bindPaymentChips() fills it afterwards.
    chipsSlot_ = new QVBoxLayout;
    method->addLayout(chipsSlot_);
    mpesa_ = saleField(u"mpesaRefLineEdit"_s, tr2("M-Pesa Reference (optional)", "Nambari ya M-Pesa (hiari)"), methodBox_);
    mpesa_->setValidator(new StripValidator(StripValidator::Kind::upper, mpesa_));
    // Only the ticket needs telling, since the field already shows the text. Without this the next
    // render() would put the old reference back.
    connect(mpesa_, &QLineEdit::textEdited, this, [this](const QString& text) { ticket_.mpesaRef = text; });
    method->addWidget(mpesa_);
    body->addWidget(methodBox_);
    bindPaymentChips();

    amountPaidBox_ = new QWidget(this);
    auto* paid = new QVBoxLayout(amountPaidBox_);
    paid->setContentsMargins(0, 0, 0, 0);
    paid->addWidget(saleCaption(tr2("Amount Paid (TSh)", "Kiasi Kilicholipwa (TSh)"), amountPaidBox_));
    amountPaid_ = saleField(u"amountPaidLineEdit"_s, {}, amountPaidBox_);
    amountPaid_->setValidator(new StripValidator(StripValidator::Kind::amount, amountPaid_));
    amountPaid_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited reports typing only, so the setText() in render() does not come back here. The
    // redraw lets the save label and its state, both asked from the ticket, follow the amount.
    connect(amountPaid_, &QLineEdit::textEdited, this, [this](const QString& text) {
        ticket_.amountPaidText = text;
        render();
    });
    paid->addWidget(amountPaid_);
    body->addWidget(amountPaidBox_);
}

// Lets the user activate a payment method from its locked chip. The spec is taken by value because
// it is read again after the wait, when the chip's own reference may no longer hold.
QCoro::Task<void> NewSaleSheet::activateMethod(PaymentMethodSpec spec)
{
    // busyOverlay_ keeps a second dialog from opening over the first, and render() also passes it
    // to the lines view as busy.
    if (busyOverlay_)
        co_return;
    busyOverlay_ = true;
    QPointer<NewSaleSheet> self(this);
    const bool done = co_await ActivateAccountSheet::open(this, container_, spec);
    if (!self)
        co_return;
    busyOverlay_ = false;
    // The chips now offer the account; the sheet does not pick it by itself.
    if (done)
        ticket_.setMessage(LocalizationService::tr(spec.labelEn + u" activated"_s, spec.labelSw + u" imewashwa"_s),
            SaleField::payment);
    render();
}

// Needs methodBox_ and chipsSlot_, so it runs after they are made. An account the ticket already
// holds is passed as the starting selection. Should the chips report an account while they are
// being built, the ticket takes it and render() returns early, as the footer is not there yet.
void NewSaleSheet::bindPaymentChips()
{
    PaymentAccountChips::Options options;
    // Owing is expressed on this form by the partial and unpaid buttons, so the chips leave out
    // credit as a way to pay.
    options.allowCredit = false;
    options.lockUnactivated = true;
    options.onActivationRequired = [this](const QString& message) {
        ticket_.setMessage(message, SaleField::payment);
        render();
    };
    options.onActivateMethod = [this](const PaymentMethodSpec& spec) { activateMethod(spec); };
    std::optional<QString> selected;
    if (ticket_.payAccount())
        selected = ticket_.payAccount()->id;
    chips_ = new PaymentAccountChips(container_, selected,
        [this](const CashAccount& account) { setPayAccount(SaleAccount { account.id(), account.name() }); },
        options, methodBox_);
    chipsSlot_->addWidget(chips_);
}

// Builds a card whose header opens and closes a body with the search field, its suggestions and
// the due date. Visibility, colours and the customer's icon are left to render(), as they depend
// on the ticket.
void NewSaleSheet::buildCustomer(QVBoxLayout* body)
{
    customerCard_ = new QWidget(this);
    customerCard_->setObjectName(u"customerCard"_s);
    customerCard_->setAttribute(Qt::WA_StyledBackground);
    auto* card = new QVBoxLayout(customerCard_);
    card->setContentsMargins(12, 6, 12, 10);
    card->setSpacing(6);
    customerHeader_ = new QPushButton(customerCard_);
    customerHeader_->setObjectName(u"customerPanelButton"_s);
    customerHeader_->setCursor(Qt::PointingHandCursor);
    customerHeader_->setFlat(true);
    customerHeader_->setMinimumHeight(40);
    auto* head = new QHBoxLayout(customerHeader_);
    head->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(customerHeader_);
    icon->setObjectName(u"customerPanelIcon"_s);
    head->addWidget(icon);
    head->addWidget(makeTextLabel(tr2("Customer", "Mteja"), 14, QFont::DemiBold, QColor::fromRgba(AppColors::navy), customerHeader_));
    customerTag_ = makeTextLabel({}, 11, QFont::DemiBold, QColor::fromRgba(AppColors::muted), customerHeader_);
    customerTag_->setObjectName(u"customerTagLabel"_s);
    customerTag_->setFixedHeight(20);
    head->addWidget(customerTag_);
    head->addStretch();
    auto* arrow = new QLabel(customerHeader_);
    arrow->setObjectName(u"customerPanelArrow"_s);
    head->addWidget(arrow);
    // The labels lie on top of the header button, so they let the mouse through and the whole
    // header reacts as one button. This covers the children present now, so a label added to the
    // header belongs above this loop.
    for (QWidget* w : customerHeader_->findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    customerHeader_->setStyleSheet(u"QPushButton { min-height: 40px; padding: 0; background: transparent; border: none; text-align: left; }"_s);
    connect(customerHeader_, &QPushButton::clicked, this, [this] {
        // Set to the opposite of what is shown, not of the stored choice. The press therefore
        // flips what the user sees, whatever rule the ticket used to open or close the body.
        ticket_.customerExpanded = !ticket_.customerBodyShown();
        render();
    });
    card->addWidget(customerHeader_);

    customerBody_ = new QWidget(customerCard_);
    auto* inner = new QVBoxLayout(customerBody_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(6);
    requiredBadge_ = makeTextLabel(tr2("Required for debt", "Inahitajika kwa deni"), 11, QFont::DemiBold,
        QColor::fromRgba(AppColors::warning), customerBody_);
    requiredBadge_->setObjectName(u"customerRequiredBadge"_s);
    inner->addWidget(requiredBadge_);
    customerCaption_ = saleCaption(tr2("Customer", "Mteja"), customerBody_);
    customerCaption_->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(customerCaption_);
    customerSearch_ = saleField(u"customerSearchLineEdit"_s, tr2("Search customer (optional)", "Tafuta mteja (hiari)"), customerBody_);
    // Starts with an empty icon; render() sets the person or business icon and remembers which one
    // it drew.
    customerIcon_ = customerSearch_->addAction(QIcon(), QLineEdit::LeadingPosition);
    customerCheck_ = customerSearch_->addAction(
        MaterialIcons::icon(u"check_circle"_s, 18, QColor::fromRgba(AppColors::success)), QLineEdit::TrailingPosition);
    customerClear_ = customerSearch_->addAction(
        MaterialIcons::icon(u"close"_s, 18, QColor::fromRgba(AppColors::muted)), QLineEdit::TrailingPosition);
    customerClear_->setToolTip(tr2("Clear", "Futa"));
    connect(customerClear_, &QAction::triggered, this, [this] {
        ticket_.clearCustomer();
        render();
    });
    // The customer list goes in as a function, so it is read and copied only if the ticket calls
    // for it.
    connect(customerSearch_, &QLineEdit::textEdited, this, [this](const QString& text) {
        ticket_.setCustomerText(text, [this] { return customers(); });
        render();
    });
    inner->addWidget(customerSearch_);
    customerSuggestions_ = new QWidget(customerBody_);
    customerSuggestions_->setObjectName(u"customerSuggestionCard"_s);
    customerSuggestions_->setAttribute(Qt::WA_StyledBackground);
    customerSuggestions_->setStyleSheet(
        u"#customerSuggestionCard { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"_s);
    // syncCustomerSuggestions() casts this layout back to QVBoxLayout without a check, so its type
    // must not change here alone.
    auto* suggestions = new QVBoxLayout(customerSuggestions_);
    suggestions->setContentsMargins(0, 4, 0, 4);
    suggestions->setSpacing(0);
    inner->addWidget(customerSuggestions_);

    dueRow_ = new QWidget(customerBody_);
    auto* due = new QHBoxLayout(dueRow_);
    due->setContentsMargins(0, 0, 0, 0);
    dueButton_ = new QPushButton(dueRow_);
    dueButton_->setObjectName(u"dueDateButton"_s);
    dueButton_->setIcon(MaterialIcons::icon(u"calendar_today"_s, 18, QColor::fromRgba(AppColors::navy)));
    dueButton_->setCursor(Qt::PointingHandCursor);
    dueButton_->setMinimumHeight(40);
    connect(dueButton_, &QPushButton::clicked, this, [this] { pickDueDate(); });
    due->addWidget(dueButton_, 1);
    dueClear_ = iconButton(u"dueDateClearButton"_s, u"close"_s, tr2("Clear", "Futa"), dueRow_, 28);
    // Clearing resets the optional date, after which render() shows the prompt text and hides this
    // button.
    connect(dueClear_, &QPushButton::clicked, this, [this] {
        ticket_.dueDate.reset();
        render();
    });
    due->addWidget(dueClear_);
    inner->addWidget(dueRow_);
    card->addWidget(customerBody_);
    body->addWidget(customerCard_);
}

// The footer is added to the outer column, not to the scrolled body, so the total and the save
// button stay in sight however long the sale gets. save_ is created here, and with it render()
// starts to work.
void NewSaleSheet::buildFooter(QVBoxLayout* column)
{
    auto* footer = new QWidget(this);
    footer->setObjectName(u"newSaleFooter"_s);
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setStyleSheet(u"#newSaleFooter { background: white; border-top: 1px solid #E2E8F0; }"_s);
    auto* col = new QVBoxLayout(footer);
    col->setContentsMargins(16, 10, 16, 12);
    col->setSpacing(4);
    breakdown_ = new QWidget(footer);
    auto* rows = new QVBoxLayout(breakdown_);
    rows->setContentsMargins(0, 0, 0, 4);
    rows->setSpacing(2);
    // The subtotal row has no member of its own, as it appears and disappears with the whole
    // breakdown. The discount and VAT rows are kept because each can be hidden alone.
    rows->addWidget(totalRow(tr2("Subtotal", "Jumla ya bidhaa"), &subtotalValue_, breakdown_));
    discountRow_ = totalRow(tr2("Discount", "Punguzo"), &discountValue_, breakdown_);
    rows->addWidget(discountRow_);
    vatRow_ = totalRow(u"VAT (18%)"_s, &vatValue_, breakdown_);
    rows->addWidget(vatRow_);
    col->addWidget(breakdown_);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(makeTextLabel(tr2("Total", "Jumla"), 12, QFont::Medium, QColor::fromRgba(AppColors::muted), footer));
    total_ = makeTextLabel({}, 22, QFont::ExtraBold, QColor::fromRgba(AppColors::navy), footer);
    total_->setObjectName(u"saleTotalLabel"_s);
    // This font replaces the one the label was made with, so pixel size and weight have to be set
    // again on it.
    QFont big = AppTheme::monoFont(TextStyle::titleLarge);
    big.setPixelSize(22);
    big.setWeight(QFont::ExtraBold);
    total_->setFont(big);
    left->addWidget(total_);
    // A single & in button text marks a shortcut letter and is not drawn. Doubling it turns
    // "Discount & VAT" into "Discount && VAT", which shows as intended.
    adjustments_ = new QPushButton(tr2("Discount & VAT", "Punguzo na kodi").replace(u'&', u"&&"_s), footer);
    adjustments_->setObjectName(u"adjustmentsButton"_s);
    adjustments_->setCursor(Qt::PointingHandCursor);
    adjustments_->setStyleSheet(u"QPushButton { min-height: 32px; text-align: left; background: transparent; border: none; color: #1A6E8A;"
                                " font-weight: 600; padding: 2px 0; }"
                                "QPushButton:disabled { color: #94A3B8; }"_s);
    connect(adjustments_, &QPushButton::clicked, this, [this] { openAdjustments(); });
    left->addWidget(adjustments_);
    row->addLayout(left, 1);
    save_ = amberButton(u"saveSaleButton"_s, {}, footer);
    PageTour::setTarget(save_, kSaveTarget);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(save_, 1);
    col->addLayout(row);
    column->addWidget(footer);
}

// Asks for the full height of the room, or more when the content needs it: with a natural height
// of 500 and room of 900 the result is 900.
QSize NewSaleSheet::sizeHint() const
{
    const QSize own = QWidget::sizeHint();
    const QSizeF room = OverlayHost::contextSize(this);
    return { own.width(), std::max(own.height(), int(room.height())) };
}

// Reads the banner and not the ticket, so it gives what was last drawn; it is empty for a field
// that has no message.
QString NewSaleSheet::bannerText(SaleField field) const
{
    return banners_[fieldIndex(field)]->message();
}

// Brings every widget in line with the ticket and the flags saving_ and busyOverlay_. It may be
// called at any time and any number of times, so texts are compared before they are set and style
// sheets go through restyle(). A new field on the ticket shows up only if it is handled here.
void NewSaleSheet::render()
{
    // save_ is the last of the widgets used below to be made, so its presence means the others
    // exist. Calls that come during construction end here.
    if (!save_)
        return;
    subtitle_->setText(ticket_.headerSubtitle(clock_()));
    const bool busy = saving_ || busyOverlay_;
    scan_->setEnabled(!saving_);
    closeOrClear_->setEnabled(!saving_);
    adjustments_->setEnabled(!saving_);

    bool hasBlank = false;
    // Lines already in their editor form do not count as blank. Only a blank one leads to the
    // recent sales being read; otherwise recent_ keeps its last value.
    for (const TicketLine& l : ticket_.lines())
        hasBlank = hasBlank || (l.isBlank() && l.form() != TicketLine::Form::editor);
    if (hasBlank) {
        // Read at each drawing of an empty line, never watched.
        const AsyncValue<QList<OrderedMap>> sales = container_.read(salesInvoiceListProvider);
        recent_ = SaleTicket::recentlySold(ticket_.products(), sales.valueOr({}));
    }
    // The permission is read at each drawing, so a change in the user's rights shows with the next
    // redraw.
    const bool canAddStock = container_.read(permissionServiceProvider).can(AppPermission::addStock);
    lines_->sync(ticket_, recent_, canAddStock, busy);

    // One banner at most carries text. With an error on the customer field index 2 gets it, while
    // 0, 1 and 3 are emptied and hidden.
    for (int i = 0; i < 4; ++i) {
        const bool here = ticket_.errorText() && fieldIndex(ticket_.errorField()) == i;
        banners_[i]->setMessage(here ? *ticket_.errorText() : QString());
        banners_[i]->setVisible(here);
    }
    // A new message is scrolled into view: the payment and customer places lie below the fold.
    const QString message = ticket_.errorText().value_or(QString());
    // Scrolls only when the text differs from the last one drawn, so typing under a standing
    // message does not pull the view back to it. A retry that fails alike scrolls again, because
    // save() clears the message and redraws before it records.
    if (message != shownMessage_) {
        shownMessage_ = message;
        if (!message.isEmpty()) {
            QPointer<ValidationBanner> banner(banners_[fieldIndex(ticket_.errorField())]);
            QPointer<QScrollArea> scroll(scroll_);
            // Waits for the next turn of the event loop, since a banner that was hidden until now
            // has no settled position yet. Both pointers are checked because the widgets may be
            // gone by then.
            QTimer::singleShot(0, this, [banner, scroll] {
                if (banner && scroll)
                    scroll->ensureWidgetVisible(banner, 0, 16);
            });
        }
    }

    const QRgb colours[] = { AppColors::success, AppColors::warning, AppColors::error };
    const SalePayStatus statuses[] = { SalePayStatus::paid, SalePayStatus::partial, SalePayStatus::unpaid };
    for (int i = 0; i < 3; ++i) {
        const bool on = ticket_.payStatus() == statuses[i];
        const QColor c = on ? QColor::fromRgba(colours[i]) : QColor::fromRgba(AppColors::muted);
        // The buttons flip themselves when clicked. Setting the state from the ticket puts that
        // right and leaves exactly the matching one checked.
        payButtons_[i]->setChecked(on);
        payButtons_[i]->setIcon(MaterialIcons::icon(payButtons_[i]->property("icon").toString(), 18, c));
        restyle(payButtons_[i],
            u"QPushButton { min-height: 40px; padding: 0; background: %1; color: %2; border: none; border-radius: 10px; font-weight: 700; }"_s
                .arg(on ? u"white"_s : u"transparent"_s, c.name()));
    }
    const bool unpaid = ticket_.payStatus() == SalePayStatus::unpaid;
    methodBox_->setVisible(!unpaid);
    if (ticket_.payAccount())
        chips_->setSelection(ticket_.payAccount()->id);
    else
        chips_->setSelection(std::nullopt);
    mpesa_->setVisible(ticket_.showsMpesaRef());
    // Set only when different: setText() would move the cursor to the end during typing. The
    // amount and customer fields below follow the same rule.
    if (mpesa_->text() != ticket_.mpesaRef)
        mpesa_->setText(ticket_.mpesaRef);
    amountPaidBox_->setVisible(ticket_.payStatus() == SalePayStatus::partial);
    if (amountPaid_->text() != ticket_.amountPaidText)
        amountPaid_->setText(ticket_.amountPaidText);

    // This flag gives the customer part its warning look: card border, header icon, tag, badge and
    // caption colour all follow it.
    const bool required = ticket_.customerRequired();
    restyle(customerCard_, u"#customerCard { background: white; border: 1px solid %1; border-radius: 14px; }"_s.arg(
        required ? u"rgba(217,119,6,0.45)"_s : u"#E2E8F0"_s));
    // Icon and arrow have no members and are found by object name, so the names here must match
    // those given in buildCustomer().
    if (auto* icon = customerHeader_->findChild<QLabel*>(u"customerPanelIcon"_s))
        icon->setPixmap(MaterialIcons::pixmap(ticket_.customer() && ticket_.customer()->isOrganisation ? u"business"_s : u"person"_s,
            20, QColor::fromRgba(required ? AppColors::warning : AppColors::muted), devicePixelRatioF()));
    customerTag_->setText(required ? tr2("Required", "Lazima") : tr2("Optional", "Hiari"));
    restyle(customerTag_, required ? u"QLabel { color: #D97706; background: #FEF3C7; border-radius: 8px; padding: 1px 7px; }"_s
                                         : u"QLabel { color: #64748B; background: #F1F5F9; border-radius: 8px; padding: 1px 7px; }"_s);
    const bool bodyShown = ticket_.customerBodyShown();
    if (auto* arrow = customerHeader_->findChild<QLabel*>(u"customerPanelArrow"_s))
        arrow->setPixmap(MaterialIcons::pixmap(bodyShown ? u"expand_less"_s : u"expand_more"_s, 22,
            QColor::fromRgba(AppColors::muted), devicePixelRatioF()));
    customerBody_->setVisible(bodyShown);
    requiredBadge_->setVisible(required);
    QPalette caption = customerCaption_->palette();
    caption.setColor(QPalette::WindowText, QColor::fromRgba(required ? AppColors::warning : AppColors::navy));
    customerCaption_->setPalette(caption);
    if (customerSearch_->text() != ticket_.customerText())
        customerSearch_->setText(ticket_.customerText());
    const bool organisation = ticket_.customer() && ticket_.customer()->isOrganisation;
    // Holds 1 for the person icon and 2 for the business icon, so 0 matches neither. The icon is
    // rebuilt only when the kind of customer changes, not at every keystroke.
    if (customerIconName_ != (organisation ? 1 : 0) + 1) {
        customerIconName_ = (organisation ? 1 : 0) + 1;
        customerIcon_->setIcon(MaterialIcons::icon(organisation ? u"business"_s : u"person_outline"_s, 18,
            QColor::fromRgba(AppColors::muted)));
    }
    // The two trailing signs exclude each other: the tick means a customer is chosen, the cross
    // means there is text but no choice yet. With an empty field neither shows.
    customerCheck_->setVisible(ticket_.customer().has_value());
    customerClear_->setVisible(!ticket_.customer() && !ticket_.customerText().isEmpty());
    syncCustomerSuggestions();
    // A due date makes sense only where something is still owed, so the row shows for partial and
    // unpaid.
    dueRow_->setVisible(ticket_.payStatus() != SalePayStatus::paid);
    if (ticket_.dueDate) {
        dueButton_->setText(tr2("Due", "Malipo") + u' ' + QString::number(ticket_.dueDate->day()) + u' '
            + SalesFormats::monthAbbrev(ticket_.dueDate->month()));
        restyle(dueButton_, u"QPushButton { min-height: 32px; padding: 0; text-align: left; background: transparent; border: none; color: #0D1B3E; font-weight: 600; }"_s);
    } else {
        dueButton_->setText(tr2("Set due date (optional)", "Weka tarehe ya malipo (hiari)"));
        restyle(dueButton_, u"QPushButton { min-height: 32px; padding: 0; text-align: left; background: transparent; border: none; color: #64748B; }"_s);
    }
    dueClear_->setVisible(ticket_.dueDate.has_value());

    const double discount = ticket_.discount();
    // The breakdown appears for a discount above zero or for VAT. Without either the footer shows
    // the total alone.
    breakdown_->setVisible(discount > 0 || ticket_.vatEnabled);
    subtotalValue_->setText(tsh(ticket_.subtotal()));
    discountRow_->setVisible(discount > 0);
    discountValue_->setText(u"− TSh "_s + SalesFormats::sNum(discount));
    vatRow_->setVisible(ticket_.vatEnabled);
    vatValue_->setText(tsh(ticket_.vat()));
    total_->setText(tsh(ticket_.grandTotal()));
    adjustments_->setIcon(MaterialIcons::icon(discount > 0 || ticket_.vatEnabled ? u"edit"_s : u"add"_s, 16,
        QColor::fromRgba(AppColors::tertiary)));

    // The ticket decides whether the sale can be saved and what the button says. Only the ready
    // look enables it; the tints tell out of stock and a needed customer apart from the remaining
    // cases.
    const SaleTicket::SaveLook look = ticket_.saveLook();
    save_->setText(saving_ ? tr2("Saving…", "Inahifadhi…") : ticket_.saveLabel());
    save_->setEnabled(!saving_ && look == SaleTicket::SaveLook::ready);
    styleAmberButton(save_, look == SaleTicket::SaveLook::outOfStock ? u"rgba(220,38,38,0.6)"_s
            : look == SaleTicket::SaveLook::needsCustomer            ? u"rgba(217,119,6,0.5)"_s
                                                                     : u"rgba(255,193,7,0.5)"_s);
}

// Show events can come more than once, for instance after hiding, so tourAsked_ limits both the
// first focus and the tour to the first one.
void NewSaleSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tourAsked_)
        return;
    tourAsked_ = true;
    // Focus goes to the name field only when the sale has a single line. A sheet opened with
    // several cart lines does not put the cursor in the first.
    if (ticket_.lines().size() == 1 && lines_->rows().size() == 1) {
        QPointer<QLineEdit> first(lines_->rows().first()->nameEdit());
        // Set on the next turn of the event loop, when showing is complete and the focus is not
        // taken away by it.
        QTimer::singleShot(0, this, [first] {
            if (first)
                first->setFocus(Qt::OtherFocusReason);
        });
    }
    if (embedded_)
        return;
    TourStep lines;
    lines.target = kLinesTarget;
    lines.title = tr2("Add What You Sold", "Ongeza Ulichouza");
    lines.description = tr2("Search for a product or service, then set how many were sold.",
        "Tafuta bidhaa au huduma, kisha weka idadi iliyouzwa.");
    // The step works without an input field, so it is left unset if there is no row to point at.
    if (!lines_->rows().isEmpty())
        lines.inputController = lines_->rows().first()->nameEdit();
    TourStep save;
    save.target = kSaveTarget;
    save.title = tr2("Save the Sale", "Hifadhi Mauzo");
    save.description = tr2("Once everything looks right, tap here to complete the sale.",
        "Ukiona kila kitu ni sahihi, bonyeza hapa kukamilisha mauzo.");
    QPointer<NewSaleSheet> self(this);
    // The callback may run long after this method has returned, so it checks that the sheet still
    // exists before the journey moves on.
    PageTour::maybeAutoStart(this, TourKeys::salesSheet, { lines, save }, [self] {
        if (self)
            OnboardingJourney::advanceFrom(self, u"/sales"_s, std::nullopt, {});
    });
}

// Entry point for code that adds products from outside the form. It refuses while a save runs, so
// the ticket cannot change between the draft and its result.
void NewSaleSheet::addProduct(const QVariantMap& product)
{
    if (saving_)
        return;
    ticket_.addProduct(product);
    render();
    // The ticket decides which line takes the product, so the line is looked up by product id. The
    // loop stops at the first match, which also avoids going on over lines that the prefill may
    // have changed.
    for (const TicketLine& l : ticket_.lines()) {
        if (l.product && l.productId() == PosProduct::id(product)) {
            prefillPeriods(l.key);
            break;
        }
    }
}

void NewSaleSheet::setPayStatus(SalePayStatus status)
{
    ticket_.setPayStatus(status);
    render();
}

void NewSaleSheet::setPayAccount(const std::optional<SaleAccount>& account)
{
    ticket_.setPayAccount(account);
    render();
}

// Without a value the current customer is removed. Whichever branch runs, the redraw comes last
// and shows the result.
void NewSaleSheet::selectCustomer(const std::optional<TicketCustomer>& customer)
{
    if (customer) {
        customerSearch_->clearFocus();
        ticket_.setCustomer(customer);
        // Must follow setCustomer(), because prefillPeriods() gives up at once while the ticket
        // has no customer.
        prefillAllPeriods();
    } else {
        ticket_.clearCustomer();
    }
    render();
}

QList<TicketCustomer> NewSaleSheet::customers() const
{
    // The list as it is now; none while it loads, so the text stays a walk-in name.
    QList<TicketCustomer> out;
    const AsyncValue<std::vector<Customer>> list = container_.read(customerListProvider);
    if (const std::vector<Customer>* all = list.valueOrNull()) {
        out.reserve(qsizetype(all->size()));
        for (const Customer& c : *all)
            out.append(ticketCustomerOf(c));
    }
    return out;
}

// Shows or hides the suggestion card and rebuilds its rows only when their content has changed.
// render() calls it on every redraw, so the early exits keep typing light and leave existing
// buttons in place.
void NewSaleSheet::syncCustomerSuggestions()
{
    const bool show = ticket_.showsCustomerSuggestions();
    // Has to be read before setVisible(). isHidden() tells whether the card itself was hidden,
    // whereas isVisible() would also be false because a parent is not on screen.
    const bool appearing = show && customerSuggestions_->isHidden();
    customerSuggestions_->setVisible(show);
    if (!show)
        return;
    if (appearing) {
        // The card opens below the field, often below the fold: bring it and the field up.
        QPointer<NewSaleSheet> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->customerSuggestions_->isVisible())
                return;
            // Applies the pending layout changes now. Otherwise the scroll would use the card's
            // size from before its rows were added.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            self->scroll_->ensureWidgetVisible(self->customerSuggestions_, 0, 8);
        });
    }
    QStringList ids;
    // Each entry joins id, name and phone, so a customer whose name or phone was changed also
    // leads to new rows, not just a different set of customers.
    for (const TicketCustomer& c : ticket_.customerSuggestions())
        ids.append(c.id + u'\n' + c.name + u'\n' + c.phone);
    // The count matters for a search without matches: its empty list equals the initial one, yet
    // the row for adding a customer still has to be built the first time.
    if (ids == shownCustomerSuggestions_ && customerSuggestions_->layout()->count() > 0)
        return;
    shownCustomerSuggestions_ = ids;
    auto* column = static_cast<QVBoxLayout*>(customerSuggestions_->layout());
    // takeAt() hands over the layout item but the item does not own its widget, so both are
    // deleted.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Makes one clickable row with icon, name and optional phone. It is shared by the found
    // customers and the closing row for adding one, which differ only in tone and action.
    auto addRow = [&](const QString& objectName, const QString& icon, const QString& text, const QString& phone,
                      QRgb tone, std::function<void()> onTap) {
        auto* row = new QPushButton(customerSuggestions_);
        row->setObjectName(objectName);
        row->setAccessibleName(text);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(u"QPushButton { min-height: 40px; background: transparent; border: none; text-align: left; padding: 0; }"
                           "QPushButton:hover, QPushButton:focus { background: #F8F9FC; }"_s);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 4, 12, 4);
        auto* sign = new QLabel(row);
        sign->setPixmap(MaterialIcons::pixmap(icon, 18, QColor::fromRgba(tone)));
        layout->addWidget(sign);
        QLabel* name = makeTextLabel(text, 13, QFont::DemiBold, QColor::fromRgba(tone), row);
        layout->addWidget(name, 1);
        if (!phone.isEmpty())
            layout->addWidget(makeTextLabel(phone, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), row));
        for (QWidget* w : row->findChildren<QWidget*>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(row, &QPushButton::clicked, this, std::move(onTap));
        column->addWidget(row);
        row->show(); // now, so the card is measured with its rows

    };
    const QList<TicketCustomer> found = ticket_.customerSuggestions();
    // Each handler keeps its own copy of the customer, since the list is local and the button
    // outlives it. Object names count from 1, so index 0 becomes customerSuggestion1Button.
    for (qsizetype i = 0; i < found.size(); ++i) {
        const TicketCustomer c = found.at(i);
        addRow(u"customerSuggestion%1Button"_s.arg(i + 1), c.isOrganisation ? u"business"_s : u"person"_s, c.name,
            c.phone, AppColors::navy, [this, c] { selectCustomer(c); });
    }
    // Added after the matches and also when there are none, so a new customer can be created from
    // any search.
    addRow(u"addNewCustomerButton"_s, u"person_add"_s, tr2("Add new customer", "Ongeza mteja mpya"), {},
        AppColors::tertiary, [this] { addNewCustomer(); });
}

// Opens the customer dialog with the searched name filled in and selects the customer it creates.
// It does not start during a save or while another dialog is open.
QCoro::Task<void> NewSaleSheet::addNewCustomer()
{
    if (saving_ || busyOverlay_)
        co_return;
    busyOverlay_ = true;
    QPointer<NewSaleSheet> self(this);
    // The dialog reports through a callback, not through its result. The shared place stays valid
    // as long as either side holds it, and it stays empty when no customer was created.
    auto created = std::make_shared<std::optional<TicketCustomer>>();
    co_await AddCustomerDialog::open(this, container_, ticket_.customerText().trimmed(),
        [created](const Customer& customer) { *created = ticketCustomerOf(customer); });
    if (!self)
        co_return;
    busyOverlay_ = false;
    // selectCustomer() redraws by itself, so only the other branch has to call render() to show
    // that the dialog is over.
    if (*created)
        selectCustomer(**created);
    else
        render();
}

// Run when a customer is chosen after the lines were entered. Only recurring services with
// quantity 1 are asked about, so a quantity already raised to 3, say, is not overwritten.
void NewSaleSheet::prefillAllPeriods()
{
    for (const TicketLine& l : ticket_.lines()) {
        if (l.isRecurringService() && l.qty == 1)
            prefillPeriods(l.key);
    }
}

// Looks up how many periods of a recurring service the customer has not paid and offers that as
// the quantity. It returns quietly when the line is gone, is no such service, or no customer is
// chosen, so callers need not check.
QCoro::Task<void> NewSaleSheet::prefillPeriods(int key)
{
    const TicketLine* l = ticket_.line(key);
    if (!l || !l->isRecurringService() || !ticket_.customer())
        co_return;
    // Copied before the wait because the line pointer may no longer be valid afterwards: the user
    // can edit or remove lines in the meantime.
    const QString productId = l->productId();
    const QString cycle = l->billingCycle();
    QPointer<NewSaleSheet> self(this);
    int periods = 1;
    try {
        periods = co_await unpaidServicePeriods(container_, ticket_.customer()->id, productId, cycle);
    } catch (...) {
        co_return; // no message: the quantity simply stays
    }
    if (!self)
        co_return;
    // Key and product id both go along, so the ticket can tell whether the line still holds the
    // product that was asked about. A redraw follows only if it took the count.
    if (ticket_.applyPeriods(key, productId, periods))
        render();
}

// Opens the scanner and merges what was scanned into the ticket once it closes. Nothing is added
// to the sale while the scanner is still open.
QCoro::Task<void> NewSaleSheet::openScanner()
{
    if (saving_ || busyOverlay_)
        co_return;
    // One list for the lookup and the merge, read as the scanner opens.
    const TicketProductIndex products = ticket_.products();
    // A code missing from the index gives an empty answer; a known one gives an entry with name,
    // price and quantity 1.
    auto lookup = [products](QString code) -> QCoro::Task<std::optional<PosCartEntry>> {
        const std::optional<QVariantMap> p = products.byCode(code);
        if (!p)
            co_return std::nullopt;
        co_return PosCartEntry { code, PosProduct::name(*p), PosProduct::price(*p), 1 };
    };
    busyOverlay_ = true;
    QPointer<NewSaleSheet> self(this);
    const QList<PosCartEntry> basket = co_await PosScannerScreen::show(this, lookup, tr2("Scan Items", "Skani Bidhaa"));
    if (!self)
        co_return;
    busyOverlay_ = false;
    // Only code and quantity are carried over, so an entry with quantity 3 becomes one code with
    // count 3. Names and prices are left out, as the merge gets the product index itself.
    QList<ScannedCode> codes;
    for (const PosCartEntry& e : basket)
        codes.append(ScannedCode { e.code, e.quantity });
    ticket_.mergeScan(codes, products);
    render();
}

// Turns a typed name into a real product: the product sheet opens with that name, and the saved
// product is put on the same line.
QCoro::Task<void> NewSaleSheet::addToInventory(int key)
{
    const TicketLine* l = ticket_.line(key);
    if (!l || busyOverlay_)
        co_return;
    busyOverlay_ = true;
    QPointer<NewSaleSheet> self(this);
    const std::optional<QVariantMap> product = co_await AddProductSheet::open(this, container_, l->name.trimmed());
    if (!self)
        co_return;
    busyOverlay_ = false;
    // The line is looked up again by key, since the earlier pointer may be stale after the wait.
    // If the line is gone the product stays in the inventory and the sale is left as it is.
    if (product && ticket_.line(key)) {
        ticket_.selectProduct(key, *product);
    }
    render();
}

// Lets the user set discount and VAT. Each change goes straight to the ticket and shows in the
// footer behind the dialog, so the button at the end only closes it and there is nothing to apply
// or undo.
QCoro::Task<void> NewSaleSheet::openAdjustments()
{
    if (saving_ || busyOverlay_)
        co_return;
    busyOverlay_ = true;
    QPointer<NewSaleSheet> self(this);
    auto* dialog = new QWidget;
    dialog->setObjectName(u"adjustmentsDialog"_s);
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setStyleSheet(u"#adjustmentsDialog { background: white; border-radius: 20px; }"_s);
    dialog->setMinimumWidth(320);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(20, 18, 20, 16);
    col->addWidget(makeTextLabel(tr2("Discount & VAT", "Punguzo na kodi"), 17, QFont::Bold, QColor::fromRgba(AppColors::navy), dialog));
    col->addWidget(saleCaption(tr2("Discount (TSh)", "Punguzo (TSh)"), dialog));
    QLineEdit* discount = saleField(u"discountLineEdit"_s, {}, dialog);
    discount->setValidator(new StripValidator(StripValidator::Kind::amount, discount));
    discount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    discount->setText(ticket_.discountText);
    // The connection belongs to the dialog, not to the sheet, so it does not end by itself when
    // the sheet goes; hence the check on self. The VAT box below does the same.
    connect(discount, &QLineEdit::textEdited, dialog, [self](const QString& text) {
        if (!self)
            return;
        self->ticket_.discountText = text;
        self->render();
    });
    col->addWidget(discount);
    auto* vat = new RowCheckBox(tr2("VAT (18%)", "Kodi ya Ongezeko (18%)"), dialog);
    vat->setObjectName(u"vatCheckBox"_s);
    // Set before toggled is connected, so opening the dialog with VAT on does not count as a
    // change by the user.
    vat->setChecked(ticket_.vatEnabled);
    vat->setMinimumHeight(40);
    connect(vat, &QCheckBox::toggled, dialog, [self](bool on) {
        if (!self)
            return;
        self->ticket_.vatEnabled = on;
        self->render();
    });
    col->addWidget(vat);
    auto* done = amberButton(u"adjustmentsDoneButton"_s, tr2("Done", "Sawa"), dialog);
    done->setMinimumHeight(44);
    connect(done, &QPushButton::clicked, dialog, [dialog] { OverlayEntry::closeOf(dialog); });
    col->addWidget(done);
    // Waits until the dialog is on screen before giving focus. With the field as context the timer
    // is dropped if the field is destroyed first.
    QTimer::singleShot(0, discount, [discount] { discount->setFocus(Qt::OtherFocusReason); });
    co_await showOverlay(this, OverlayKind::dialog, dialog);
    if (!self)
        co_return;
    busyOverlay_ = false;
    render();
}

// Asks for the day the rest is to be paid. A picker closed without a choice leaves the earlier
// date alone; removing it is the job of the clear button.
QCoro::Task<void> NewSaleSheet::pickDueDate()
{
    if (busyOverlay_)
        co_return;
    busyOverlay_ = true;
    QPointer<NewSaleSheet> self(this);
    const QDate today = clock_().date();
    // Opens on the date already set, or else a week ahead, and allows today up to 365 days on. If
    // today is 10 March, it starts on 17 March and earlier days than the 10th are out of range.
    const std::optional<QDate> day = co_await DatePickerDialog::pick(
        this, ticket_.dueDate.value_or(today.addDays(7)), today, today.addDays(365));
    if (!self)
        co_return;
    busyOverlay_ = false;
    if (day)
        ticket_.dueDate = *day;
    render();
}

// Records the sale through SaleRecorder. On any refusal the ticket stays filled in and the form is
// usable again; on success finishSale() takes over.
QCoro::Task<void> NewSaleSheet::save()
{
    if (saving_)
        co_return;
    ticket_.clearMessage();
    // Blank lines go when some, not all, are blank; with all blank the check names the first.
    QList<int> blank;
    // Keys are collected first and the lines removed afterwards, because removing inside this loop
    // would change the list being walked.
    for (const TicketLine& l : ticket_.lines()) {
        if (l.isBlank())
            blank.append(l.key);
    }
    // With 3 lines of which 1 is blank, 2 remain. With 2 of 2 blank the sizes are equal and
    // nothing is removed, so the ticket is not left without lines.
    if (!blank.isEmpty() && blank.size() < ticket_.lines().size()) {
        for (int key : blank)
            ticket_.removeLine(key);
    }
    saving_ = true;
    render();
    // The recorder is kept after a failed attempt and dropped only by resetForNextSale(). A retry
    // of the same sale thus reaches the object that handled the first try, which can answer
    // AlreadyRecorded.
    if (!recorder_)
        recorder_ = std::make_shared<SaleRecorder>();
    SaleRecordContext context = container_.read(saleRecordContextProvider);
    // Puts the form's own clock into the context, so the recorder and the form go by the same
    // time.
    context.now = clock_;
    QPointer<NewSaleSheet> self(this);
    // Dismissal is blocked while the sale is written and allowed again below. The null check
    // covers the embedded form, which may have no overlay entry.
    if (OverlayEntry* entry = OverlayEntry::of(this))
        entry->setDismissible(false);
    // The recorder outlives the sheet while it writes; a sheet gone meanwhile shows nothing.
    const std::shared_ptr<SaleRecorder> recorder = recorder_;
    const SaleOutcome outcome = co_await recorder->record(ticket_.draft(), context);
    if (!self)
        co_return;
    if (OverlayEntry* entry = OverlayEntry::of(this))
        entry->setDismissible(true);
    switch (outcome.kind) {
    // A validation error names its field, so the message appears in the banner next to what has to
    // be corrected.
    case SaleOutcome::Kind::Invalid:
        saving_ = false;
        ticket_.setMessage(outcome.message, outcome.field);
        render();
        co_return;
    // These two are not about one input, so their message goes to the general banner at the end of
    // the form.
    case SaleOutcome::Kind::Refused:
    case SaleOutcome::Kind::Failed:
        saving_ = false;
        ticket_.setMessage(outcome.message, SaleField::general);
        render();
        co_return;
    // A sale that was already recorded counts as a success: it exists and has a receipt, so the
    // form finishes the same way.
    case SaleOutcome::Kind::Recorded:
    case SaleOutcome::Kind::AlreadyRecorded:
        break;
    }
    // saving_ is still true here. An embedded form clears it in resetForNextSale(), while a
    // closing sheet keeps it set so that nothing new can start.
    finishSale(outcome);
}

// Passes the receipt on and ends the sale: an overlay sheet closes with it, an embedded form calls
// back and clears itself. The rating timer hangs on the application because a closed sheet may be
// gone before its 1.5 seconds are over.
void NewSaleSheet::finishSale(const SaleOutcome& outcome)
{
    const QVariantMap receipt = outcome.receipt.toVariantMap();
    SentryMetricsService::salesCreated(receipt.value(u"status"_s).toString());
    // The settings file is written and synced on each change; the receipt shows first.
    QTimer::singleShot(kRatingSignalDelayMs, qApp, [] { AppRatingService::recordPositiveSignal(); });
    if (!embedded_) {
        OverlayEntry::closeOf(this, QVariant(receipt));
        return;
    }
    // The callback is optional and runs before the reset. The receipt is a separate local map, so
    // clearing the ticket does not affect it.
    if (onSaleComplete_)
        onSaleComplete_(receipt);
    resetForNextSale();
}

// Empties the form for another sale, after a success or on the clear button. The recorder must go
// too, or the next sale would be handed to the one that has already recorded this one.
void NewSaleSheet::resetForNextSale()
{
    ticket_.resetForNextSale();
    recorder_.reset();
    saving_ = false;
    render();
    // A long sale may have left the body scrolled down, so it goes back to the top, where the
    // first line is entered.
    scroll_->verticalScrollBar()->setValue(0);
}

} // namespace kivora

/*
 * Builds the add and edit form for an expense and carries it from typed text to a saved record.
 * The constructor fills member state from the start values, builds the widgets around it and draws
 * them; later input changes that state and calls the matching render method. save() runs the
 * checks of AddExpenseLogic, looks up the account, uploads a picked receipt and passes the result
 * to saver_. Its waiting steps can outlive the form, so the coroutines hold a QPointer to it and
 * test that after waiting. open() shows the form in a sheet and returns what save() closed it
 * with.
 */
#include "features/finance/presentation/screens/add_expense_screen.h"

#include "core/providers/client_providers.h"
#include "core/services/file_upload_service.h"
#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/customer_picker_services.h"
#include "core/database/app_database.h"
#include "features/finance/data/expense_categories.h"
#include "features/finance/data/expense_money.h"
#include "features/finance/data/sync_expense_repository.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/data/sync_cash_repository.h"
#include "features/finance/presentation/expense_category_style.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/manage_expense_categories_sheet.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "ledger/payment_method_accounts.h"
#include "shared/services/picture_upload_copy.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/date_picker_dialog.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/remote_image_loader.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/toast/app_notification.h"
#include "shared/widgets/tour/page_tour.h"

#include <QCheckBox>

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

using Logic = AddExpenseLogic;
using Field = AddExpenseLogic::ErrorField;

// Both are 0xAARRGGBB with full alpha, meant for QColor::fromRgba. The style sheets here spell the
// same teal as #1A6E8A, so a change of colour has to be made in both places.
constexpr QRgb teal = 0xFF1A6E8A;
constexpr QRgb red = 0xFFDC2626;
// A picked file larger than this is not read (the upload copy is far smaller).
constexpr qint64 kMaxPickedBytes = 40 * 1024 * 1024;

QLabel* caption(const QString& text, QWidget* parent)
{
    // The text is upper-cased here because callers pass ordinary words. Letter spacing has no
    // argument in makeTextLabel, so it is set on a copy of the label's font, which is then put
    // back.
    QLabel* l = makeTextLabel(text.toUpper(), 11, QFont::Bold, QColor::fromRgba(AppColors::muted), parent);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    l->setFont(f);
    return l;
}

QWidget* fieldCard(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(u"expenseFieldCard"_s);
    w->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card, so its border and background do not spread to the labels and
    // boxes placed inside it.
    w->setStyleSheet(u"#expenseFieldCard { background: white; border: 1px solid #E2E8F0; border-radius: 14px; }"_s);
    return w;
}

// Icon in a tinted square, title over subtitle, and the switch.
QCheckBox* toggleRow(QWidget* card, QVBoxLayout* into, const QString& icon, QRgb accent, const QString& title,
    const QString& subtitle, const QString& objectName)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* tile = new QLabel(card);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    // The square's background is the accent colour at 10 percent opacity. HexArgb writes the alpha
    // into the colour name; a plain name() would leave it out and give a solid square.
    QColor tint = QColor::fromRgba(accent);
    tint.setAlphaF(0.10);
    tile->setStyleSheet(u"background: %1; border-radius: 10px; border: none;"_s.arg(tint.name(QColor::HexArgb)));
    tile->setPixmap(MaterialIcons::pixmap(icon, 20, QColor::fromRgba(accent)));
    row->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeTextLabel(title, 14, QFont::DemiBold, QColor::fromRgba(AppColors::navy), card));
    QLabel* sub = makeTextLabel(subtitle, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), card);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto* box = new QCheckBox(card);
    box->setObjectName(objectName);
    box->setAccessibleName(title);
    row->addWidget(box);
    into->addLayout(row);
    return box;
}

QString fieldStyle()
{
    return u"QLineEdit { background: white; border: 1px solid #E2E8F0; border-radius: 10px; padding: 8px 10px;"
           " font-size: 14px; color: #0D1B3E; } QLineEdit:focus { border: 2px solid #1A6E8A; }"_s;
}

// Both variants have the same height, padding and border width, so lighting one pill and dimming
// the other does not make the row jump vertically.
QString pillStyle(bool selected)
{
    return selected ? u"QPushButton { background: #1A6E8A; color: white; border: 1px solid #1A6E8A; border-radius: 14px;"
                      " padding: 4px 14px; min-height: 28px; max-height: 28px; font-size: 12px; font-weight: 700; }"_s
                    : u"QPushButton { background: white; color: #64748B; border: 1px solid #CBD5E1; border-radius: 14px;"
                      " padding: 4px 14px; min-height: 28px; max-height: 28px; font-size: 12px; font-weight: 600; }"_s;
}

QString pickerFailure(bool camera)
{
    return LocalizationService::isSwahili()
        ? u"Imeshindwa kufungua "_s + (camera ? u"kamera"_s : u"picha zako"_s)
            + u". Angalia ruhusa za programu kisha ujaribu tena."_s
        : u"Could not open "_s + (camera ? u"the camera"_s : u"your photos"_s)
            + u". Check app permissions and try again."_s;
}

QString receiptFailure()
{
    return tr2("Receipt upload failed. Check your connection and try again, or remove the receipt.",
        "Imeshindwa kupakia risiti. Angalia intaneti kisha ujaribu tena, au ondoa risiti.");
}

// The private folder the upload copies are written to.
QString receiptCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/receipt_uploads"_s;
}

} // namespace

// Returns a reference to one uploader shared by all forms of the process, created at the first
// call. Assigning to that reference replaces the upload for later saves too.
AddExpenseScreen::Uploader& AddExpenseScreen::uploader()
{
    // The path is taken by value, so it lives in the coroutine's own frame and stays valid while
    // the upload waits, whatever happens to the form. The lambda captures nothing that could go
    // stale.
    static Uploader upload = [](QString path) -> QCoro::Task<QString> {
        co_return co_await FileUploadService::uploadImage(std::move(path), UploadKind::receipt);
    };
    return upload;
}

// State comes first and widgets after it, because the category tiles, the account chips and the
// customer field are built from categoryId_, accountId_ and paidTo_. Texts and ticks are set
// before their change signals are connected, and the render calls that need the whole form stand
// at the end.
AddExpenseScreen::AddExpenseScreen(ProviderContainer& container, std::optional<Expense> editing, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , editing_(std::move(editing))
{
    setObjectName(u"addExpenseScreen"_s);
    // The form fills a side panel, its save button at the foot.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Without this attribute a QWidget subclass does not paint the background of its style sheet.
    // The QLineEdit rules appended below reach the line edits inside the form.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#addExpenseScreen { background: #F8F9FC; }"_s + fieldStyle());
    const bool sw = LocalizationService::isSwahili();
    // Today comes from the sync clock, not straight from the system, and pickDate() uses the same
    // source. Its microseconds are turned into milliseconds and read as local time, so the day is
    // the user's own.
    const QDate today = QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)())).date();

    const Logic::StartValues start = Logic::startValues(editing_);
    categoryId_ = start.categoryId;
    // A new expense and a stored date that does not parse both arrive here as an invalid date and
    // start on today.
    date_ = start.date.isValid() ? start.date : today;
    receiptUrl_ = start.receiptUrl;
    recurring_ = start.recurring;
    recurrenceType_ = start.recurrenceType;
    if (editing_) {
        // An expense stored without an account id shows the account that belongs to its payment
        // method. That is a preselection: save() passes the empty stored id to accountToHand,
        // which then hands on no account.
        accountId_ = editing_->paymentAccountId().isEmpty()
            ? PaymentMethodAccounts::accountIdForMethod(editing_->paymentMethod())
            : std::optional<QString>(editing_->paymentAccountId());
        if (!start.recipient.isEmpty()) {
            // The customer of that name, else a stand-alone one with no id.
            paidTo_ = PickerCustomer { {}, start.recipient, {}, {} };
            const auto list = container_.read(customerListProvider);
            // The list is used if it is loaded at this moment; otherwise the stand-alone customer
            // stays. Names are compared without regard to case and the first match wins, which
            // gives the selection the id and phone of that customer.
            if (list.hasValue())
                for (const Customer& c : *list.value())
                    if (c.name().toLower() == start.recipient.toLower()) {
                        paidTo_ = toPickerCustomer(c);
                        break;
                    }
        }
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new SheetHandle(this));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 2, 16, 10);
    titleRow->addWidget(makeTextLabel(editing_ ? tr2("Edit Expense", "Hariri Gharama") : tr2("New Expense", "Gharama Mpya"),
                            20, QFont::Bold, QColor::fromRgba(AppColors::navy), this),
        1);
    close_ = new QPushButton(MaterialIcons::icon(u"close"_s, 20, QColor::fromRgba(AppColors::navy)), {}, this);
    close_->setObjectName(u"addExpenseCloseButton"_s);
    close_->setToolTip(tr2("Close", "Funga"));
    close_->setAccessibleName(tr2("Close", "Funga"));
    close_->setFixedSize(36, 36);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(u"QPushButton { background: #F1F5F9; border: none; border-radius: 18px; min-height: 36px; max-height: 36px; padding: 0; }"_s);
    // Closes without a value, for which open() returns nullopt, so the caller can tell this from a
    // save.
    connect(close_, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this); });
    titleRow->addWidget(close_);
    outer->addLayout(titleRow);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(u"addExpenseContent"_s);
    content->setStyleSheet(u"#addExpenseContent { background: #F8F9FC; }"_s);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 8, 20, 24);
    col->setSpacing(8);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Amount.
    col->addWidget(caption(tr2("Amount", "Kiasi"), content));
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(makeTextLabel(u"TZS"_s, 18, QFont::Bold, QColor::fromRgba(AppColors::muted), content));
    amount_ = new QLineEdit(content);
    amount_->setObjectName(u"expenseAmountLineEdit"_s);
    amount_->setPlaceholderText(u"0"_s);
    // [0-9], not \d: other scripts' digits would read as no number.
    amount_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"^[0-9]*\\.?[0-9]*$"_s), amount_));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // This sheet sits on the widget itself and overrides the form's font size; the border and
    // background come from the form's sheet, since they are not repeated here.
    amount_->setStyleSheet(u"QLineEdit { font-size: 28px; font-weight: 700; font-family: '%1'; min-height: 50px; }"_s
                               .arg(AppTheme::monoFontFamily));
    // Must stay before the connection below. The handler writes to total_ and the credit widgets,
    // which are created further down.
    amount_->setText(start.amountText);
    PageTour::setTarget(amount_, u"add_expense_tour_amount"_s);
    // textChanged covers both typing and text set by code. One change clears an amount error,
    // updates the total in the save bar and recalculates how much is owed.
    connect(amount_, &QLineEdit::textChanged, this, [this](const QString& t) {
        clearError({ Field::amount });
        total_->setText(Logic::totalText(t));
        renderCredit();
    });
    amountRow->addWidget(amount_, 1);
    col->addLayout(amountRow);
    amountBanner_ = new ValidationBanner(content);
    amountBanner_->setObjectName(u"expenseAmountBanner"_s);
    col->addWidget(amountBanner_);

    // Category.
    col->addWidget(caption(tr2("Category", "Kundi"), content));
    categoryGrid_ = new QWidget(content);
    categoryLayout_ = new QGridLayout(categoryGrid_);
    categoryLayout_->setContentsMargins(0, 0, 0, 0);
    categoryLayout_->setSpacing(6);
    col->addWidget(categoryGrid_);
    renderCategories();
    // The tiles were drawn once above; this redraws them when the category list changes, for
    // instance once it has loaded or was edited in the manager.
    container_.listen(expenseCategoryListProvider, this, [this](const auto&, const auto&) { renderCategories(); });

    // Date and payment.
    col->addWidget(caption(tr2("Date & Payment", "Tarehe na Malipo"), content));
    dateButton_ = new QPushButton(content);
    dateButton_->setObjectName(u"expenseDateButton"_s);
    dateButton_->setIcon(MaterialIcons::icon(u"calendar_today"_s, 16, QColor::fromRgba(AppColors::navy)));
    dateButton_->setCursor(Qt::PointingHandCursor);
    dateButton_->setStyleSheet(u"QPushButton { background: white; border: 1px solid #E2E8F0; border-radius: 12px;"
                               " padding: 0 14px; min-height: 42px; max-height: 42px; font-size: 14px; font-weight: 600; color: #0D1B3E; text-align: left; }"_s);
    dateButton_->setFixedHeight(42);
    connect(dateButton_, &QPushButton::clicked, this, [this] { pickDate(); });
    col->addWidget(dateButton_, 0, Qt::AlignLeft);
    PaymentAccountChips::Options options;
    // Credit is chosen with its own switch further down, which also asks for the part paid now.
    options.allowCredit = false;
    options.lockUnactivated = true;
    // An edit picks no account by itself: one saved without another keeps how it was paid.
    options.autoSelectSole = !editing_;
    // The callbacks below are kept by child widgets and a sheet. They reach the form through this
    // pointer, which turns null when the form is destroyed.
    QPointer<AddExpenseScreen> self(this);
    options.onActivationRequired = [self](const QString& message) {
        if (self)
            self->showValidation(message, Field::payment);
    };
    options.onActivateMethod = [self, c = &container_](const PaymentMethodSpec& spec) {
        if (!self)
            return;
        // The coroutine is started at once and takes its values as parameters, which are copied
        // into its frame. Captures would belong to the temporary lambda, which is gone by the time
        // the sheet closes. The container is a plain pointer and has to outlive the sheet.
        [](QPointer<AddExpenseScreen> screen, ProviderContainer* c, PaymentMethodSpec spec) -> QCoro::Task<void> {
            const bool activated = co_await ActivateAccountSheet::open(screen, *c, spec);
            // The notice uses the payment banner, so picking an account afterwards removes it just
            // like an error there.
            if (screen && activated)
                screen->showValidation(LocalizationService::isSwahili() ? spec.labelSw + u" imewashwa"_s
                                                                        : spec.labelEn + u" activated"_s,
                    Field::payment);
        }(self, c, spec);
    };
    chips_ = new PaymentAccountChips(container_, accountId_,
        [self](const CashAccount& account) {
            if (!self)
                return;
            // save() reads accountId_, so the pick is stored there first; the chips are then told
            // to show it, and a pending payment error is dropped because the user has just
            // answered it.
            self->accountId_ = account.id();
            self->chips_->setSelection(account.id());
            self->clearError({ Field::payment });
        },
        options, content);
    PageTour::setTarget(chips_, u"add_expense_tour_account"_s);
    col->addWidget(chips_);
    paymentBanner_ = new ValidationBanner(content);
    paymentBanner_->setObjectName(u"expensePaymentBanner"_s);
    col->addWidget(paymentBanner_);

    // Details.
    col->addWidget(caption(tr2("Details", "Maelezo"), content));
    description_ = new QLineEdit(content);
    description_->setObjectName(u"expenseDescriptionLineEdit"_s);
    description_->setPlaceholderText(tr2("Description", "Maelezo"));
    description_->addAction(MaterialIcons::icon(u"notes"_s, 18, QColor::fromRgba(AppColors::muted)), QLineEdit::LeadingPosition);
    description_->setText(start.description);
    col->addWidget(description_);
    paidToField_ = new CustomerPickerField(customerPickerServices(container_), content);
    paidToField_->setObjectName(u"expensePaidToPickerField"_s);
    paidToField_->setLabel("Paid To", "Imelipwa Kwa");
    paidToField_->setCustomer(paidTo_);
    // A pick goes through selectPaidTo, which stores the customer, writes it back to the field and
    // clears the error of that field.
    paidToField_->onChanged = [self](const std::optional<PickerCustomer>& c) {
        if (self)
            self->selectPaidTo(c);
    };
    col->addWidget(paidToField_);
    paidToBanner_ = new ValidationBanner(content);
    paidToBanner_->setObjectName(u"expensePaidToBanner"_s);
    col->addWidget(paidToBanner_);

    // Bought on credit.
    QWidget* creditCard = fieldCard(content);
    auto* creditCol = new QVBoxLayout(creditCard);
    creditCol->setContentsMargins(14, 12, 14, 12);
    creditCol->setSpacing(8);
    credit_ = toggleRow(creditCard, creditCol, u"credit_card"_s, red, tr2("Bought on Credit", "Umenunua kwa Mkopo"),
        tr2("Not fully paid \u2013 record the balance as a payable", "Haujalipia kikamilifu \u2013 rekodi salio kama deni"),
        u"boughtOnCreditCheckBox"_s);
    // Connected without a first call: the switch starts off, and the renderCredit() at the end of
    // the constructor hides the body below it.
    connect(credit_, &QCheckBox::toggled, this, [this](bool on) { setOnCredit(on); });
    creditBody_ = new QWidget(creditCard);
    auto* creditBody = new QVBoxLayout(creditBody_);
    creditBody->setContentsMargins(0, 4, 0, 0);
    creditBody->setSpacing(6);
    creditBody->addWidget(makeTextLabel(tr2("Amount paid now", "Kiasi kilicholipwa sasa"), 12, QFont::Medium,
        QColor::fromRgba(AppColors::muted), creditBody_));
    paidNow_ = new QLineEdit(creditBody_);
    paidNow_->setObjectName(u"paidNowLineEdit"_s);
    paidNow_->setPlaceholderText(u"0"_s);
    // Set before textChanged is connected, since renderCredit() needs the icon and line labels
    // created below.
    paidNow_->setText(u"0"_s);
    paidNow_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"^[0-9]*\\.?[0-9]*$"_s), paidNow_));
    paidNow_->addAction(MaterialIcons::icon(u"payments"_s, 18, QColor::fromRgba(AppColors::muted)), QLineEdit::LeadingPosition);
    connect(paidNow_, &QLineEdit::textChanged, this, [this] { renderCredit(); });
    creditBody->addWidget(paidNow_);
    QLabel* help = makeTextLabel(tr2("Leave as 0 if the whole amount is on credit.", "Acha 0 kama kiasi chote ni cha mkopo."),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), creditBody_);
    help->setWordWrap(true);
    creditBody->addWidget(help);
    auto* statusRow = new QHBoxLayout;
    creditIcon_ = new QLabel(creditBody_);
    statusRow->addWidget(creditIcon_);
    creditLine_ = makeTextLabel({}, 13, QFont::DemiBold, QColor::fromRgba(red), creditBody_);
    creditLine_->setObjectName(u"expenseCreditLineLabel"_s);
    creditLine_->setWordWrap(true);
    statusRow->addWidget(creditLine_, 1);
    creditBody->addLayout(statusRow);
    creditCol->addWidget(creditBody_);
    col->addWidget(creditCard);

    // Receipt.
    col->addWidget(caption(tr2("Receipt", "Risiti"), content));
    receiptButton_ = new QPushButton(content);
    receiptButton_->setObjectName(u"receiptButton"_s);
    receiptButton_->setCursor(Qt::PointingHandCursor);
    receiptButton_->setMinimumHeight(92);
    connect(receiptButton_, &QPushButton::clicked, this, [this] { showReceiptOptions(); });
    col->addWidget(receiptButton_);

    // Recurring.
    QWidget* recurringCard = fieldCard(content);
    auto* recurringCol = new QVBoxLayout(recurringCard);
    recurringCol->setContentsMargins(14, 12, 14, 12);
    recurringCol->setSpacing(8);
    recurringBox_ = toggleRow(recurringCard, recurringCol, u"repeat"_s, teal, tr2("Recurring expense", "Gharama inayojirudia"),
        tr2("Auto-log this expense on schedule", "Andika gharama hii moja kwa moja kwa ratiba"), u"recurringCheckBox"_s);
    // Ticked before the connection, because renderRecurring() uses the frequency row and its two
    // buttons, which do not exist yet.
    recurringBox_->setChecked(recurring_);
    connect(recurringBox_, &QCheckBox::toggled, this, [this](bool on) {
        recurring_ = on; // the chosen type stays when it is switched off
        renderRecurring();
    });
    frequencyRow_ = new QWidget(recurringCard);
    auto* freq = new QHBoxLayout(frequencyRow_);
    freq->setContentsMargins(0, 0, 0, 0);
    freq->setSpacing(8);
    freq->addWidget(makeTextLabel(tr2("Frequency:", "Mara ngapi:"), 13, QFont::Medium, QColor::fromRgba(AppColors::muted), frequencyRow_));
    monthly_ = new QPushButton(tr2("Monthly", "Kila Mwezi"), frequencyRow_);
    monthly_->setObjectName(u"monthlyFrequencyButton"_s);
    weekly_ = new QPushButton(tr2("Weekly", "Kila Wiki"), frequencyRow_);
    weekly_->setObjectName(u"weeklyFrequencyButton"_s);
    for (QPushButton* b : { monthly_, weekly_ }) {
        b->setCursor(Qt::PointingHandCursor);
        freq->addWidget(b);
    }
    freq->addStretch(1);
    // Each pill stores the type string that goes into the saved expense and redraws both pills.
    // renderRecurring() compares against these same two strings, so they have to be changed
    // together.
    connect(monthly_, &QPushButton::clicked, this, [this] {
        recurrenceType_ = u"monthly"_s;
        renderRecurring();
    });
    connect(weekly_, &QPushButton::clicked, this, [this] {
        recurrenceType_ = u"weekly"_s;
        renderRecurring();
    });
    recurringCol->addWidget(frequencyRow_);
    col->addWidget(recurringCard);
    generalBanner_ = new ValidationBanner(content);
    generalBanner_->setObjectName(u"expenseGeneralBanner"_s);
    col->addWidget(generalBanner_);
    col->addStretch(1);

    // Closing one banner clears them all, which loses nothing: showValidation keeps a single
    // message at a time.
    for (ValidationBanner* banner : { amountBanner_, paymentBanner_, paidToBanner_, generalBanner_ })
        banner->onClose = [self] {
            if (self)
                self->showValidation({}, Field::general);
        };

    // Save bar.
    auto* bar = new QWidget(this);
    bar->setObjectName(u"expenseSaveBar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"#expenseSaveBar { background: white; border-top: 1px solid #E2E8F0; }"_s);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 10, 20, 14);
    auto* totals = new QVBoxLayout;
    totals->setSpacing(0);
    totals->addWidget(makeTextLabel(tr2("Total expense", "Jumla ya gharama"), 12, QFont::Medium, QColor::fromRgba(AppColors::muted), bar));
    // The first total is read from the amount already in the field, because textChanged was not
    // connected when an edited expense's amount was set.
    total_ = makeTextLabel(Logic::totalText(amount_->text()), 18, QFont::Bold, QColor::fromRgba(AppColors::navy), bar);
    total_->setObjectName(u"expenseTotalLabel"_s);
    totals->addWidget(total_);
    barRow->addLayout(totals, 1);
    saveButton_ = new QPushButton(bar);
    saveButton_->setObjectName(u"saveExpenseButton"_s);
    // A fixed size keeps the button still when its text changes to "Saving…" and its icon
    // disappears.
    saveButton_->setFixedSize(184, 48);
    saveButton_->setCursor(Qt::PointingHandCursor);
    saveButton_->setStyleSheet(u"QPushButton { background: #0D1B3E; color: white; border: none; border-radius: 14px;"
                               " font-size: 15px; font-weight: 700; min-height: 48px; max-height: 48px; } QPushButton:disabled { background: #94A3B8; }"_s);
    PageTour::setTarget(saveButton_, u"add_expense_tour_save"_s);
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    barRow->addWidget(saveButton_);
    outer->addWidget(bar);

    dateButton_->setText(date_.toString(u"dd / MM / yyyy"_s));
    (void)sw;
    // The first draw of the parts that depend on state. setSaving(false) also gives the save
    // button its text and icon, which were left out when it was created.
    renderCredit();
    renderReceipt();
    renderRecurring();
    setSaving(false);
    // A QCoro task runs at once up to its first wait, and this one later writes to the credit
    // switch and the paid field, so it is started after all widgets exist.
    if (editing_)
        loadBookedPayment(); // not awaited: the form shows at once
}

QList<ExpenseCategory> AddExpenseScreen::categories() const
{
    return listedExpenseCategories(container_.read(expenseCategoryListProvider));
}

// Opens the category manager and repairs the selection afterwards. managing_ ignores further
// clicks while the sheet is open, so a second one cannot be stacked on it.
QCoro::Task<void> AddExpenseScreen::openCategoryManager()
{
    if (managing_)
        co_return;
    managing_ = true;
    QPointer<AddExpenseScreen> self(this);
    co_await ManageExpenseCategoriesSheet::open(this, container_);
    if (!self)
        co_return;
    managing_ = false;
    const QList<ExpenseCategory> listed = categories();
    // The chosen category may have been removed in the manager. The first listed one then takes
    // its place; with an empty list the old id stays, and selectedCategory() answers with a
    // fallback for it.
    const bool kept = std::any_of(listed.begin(), listed.end(), [this](const ExpenseCategory& c) { return c.id() == categoryId_; });
    if (!kept && !listed.isEmpty())
        selectCategory(listed.first().id());
}

// Looks the id up in the current list. An id that is not listed, such as that of an old expense
// whose category was removed, still yields a category, so save() has a label to store.
ExpenseCategory AddExpenseScreen::selectedCategory() const
{
    for (const ExpenseCategory& c : categories())
        if (c.id() == categoryId_)
            return c;
    return ExpenseCategory::fallback(categoryId_);
}

// Rebuilds the whole grid instead of restyling tiles, as the list and the selection can both have
// changed. It deletes the buttons at once and so must not run inside a tile's own clicked signal;
// selectCategory() queues it for that reason.
void AddExpenseScreen::renderCategories()
{
    // takeAt hands over the layout item but does not delete the widget it holds, so both are
    // deleted here. The loop ends when the layout returns null.
    while (QLayoutItem* item = categoryLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int i = 0;
    for (const ExpenseCategory& c : categories()) {
        const bool selected = c.id() == categoryId_;
        const QColor colour = ExpenseCategoryStyle::color(c);
        // An unselected tile shows its icon in the category colour. On a selected one, filled with
        // that colour, the ink has to contrast: pale RGB 255, 240, 180 has lightness (255 + 180) /
        // 510 = 0.85, above 0.7, and gets navy; 26, 110, 138 has 0.32 and gets white.
        const QColor ink = !selected ? colour : colour.lightnessF() > 0.7 ? QColor::fromRgba(AppColors::navy) : QColor(Qt::white);
        auto* tile = new QPushButton(categoryGrid_);
        tile->setObjectName(u"categoryTile_"_s + c.id());
        tile->setCheckable(true);
        // A click flips the checked state of a checkable button, even on the tile that was already
        // chosen. The redraw queued by selectCategory() brings it back in line with categoryId_.
        tile->setChecked(selected);
        tile->setFixedHeight(50);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setAccessibleName(ExpenseCategoryStyle::label(c));
        tile->setStyleSheet(selected ? u"QPushButton { background: %1; border: none; border-radius: 12px; min-height: 50px; max-height: 50px; padding: 0; }"_s.arg(colour.name())
                                     : u"QPushButton { background: white; border: 1px solid #E2E8F0; border-radius: 12px; min-height: 50px; max-height: 50px; padding: 0; }"_s);
        auto* v = new QVBoxLayout(tile);
        v->setContentsMargins(4, 4, 4, 4);
        v->setSpacing(1);
        auto* icon = new QLabel(tile);
        icon->setPixmap(MaterialIcons::pixmap(ExpenseCategoryStyle::icon(c), 15, ink));
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(u"background: transparent; border: none;"_s);
        QLabel* label = makeTextLabel(ExpenseCategoryStyle::label(c), 11, QFont::Bold, selected ? ink : QColor::fromRgba(AppColors::navy), tile);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(u"background: transparent; border: none;"_s);
        // Ignoring the label's own width lets the grid column decide, so a long category name is
        // cut off and does not widen its column.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        for (QLabel* l : { icon, label })
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        v->addWidget(icon);
        v->addWidget(label);
        // The id is copied for the click handler, because c refers into a temporary list that ends
        // with this loop.
        const QString id = c.id();
        connect(tile, &QPushButton::clicked, this, [this, id] { selectCategory(id); });
        categoryLayout_->addWidget(tile, i / 4, i % 4);
        ++i;
    }
    // The last tile opens the manager. It is added after the loop and does not depend on the list,
    // so categories can be managed even when none are listed.
    auto* manage = new QPushButton(categoryGrid_);
    manage->setObjectName(u"manageCategoriesButton"_s);
    manage->setFixedHeight(50);
    manage->setCursor(Qt::PointingHandCursor);
    manage->setAccessibleName(tr2("Manage", "Simamia"));
    manage->setStyleSheet(u"QPushButton { background: #F1F7F9; border: 1px dashed #9CC3CF; border-radius: 12px; min-height: 50px; max-height: 50px; padding: 0; }"_s);
    auto* v = new QVBoxLayout(manage);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(1);
    auto* icon = new QLabel(manage);
    icon->setPixmap(MaterialIcons::pixmap(u"tune"_s, 15, QColor::fromRgba(0xFF1A6E8A)));
    icon->setAlignment(Qt::AlignCenter);
    QLabel* label = makeTextLabel(tr2("Manage", "Simamia"), 11, QFont::Bold, QColor::fromRgba(0xFF1A6E8A), manage);
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (QLabel* l : { icon, label }) {
        l->setStyleSheet(u"background: transparent; border: none;"_s);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        v->addWidget(l);
    }
    connect(manage, &QPushButton::clicked, this, [this] { openCategoryManager(); });
    // i now equals the number of categories, so this takes the next free cell of four columns:
    // with 6 categories it is row 6 / 4 = 1, column 6 % 4 = 2, and with 8 it starts row 2.
    categoryLayout_->addWidget(manage, i / 4, i % 4);
}

// Completes the form of an existing expense with what was booked for it: if part of it is still
// owed, the credit switch is turned on and the paid part filled in. The form is already visible
// meanwhile, and with no repository, no booking or a failed read it stays as it is.
QCoro::Task<void> AddExpenseScreen::loadBookedPayment()
{
    const auto repo = container_.read(expenseRepositoryProvider);
    if (!editing_ || !repo)
        co_return;
    QPointer<AddExpenseScreen> self(this);
    // What the query needs is copied out before the wait, and its lambda captures just these
    // values. It does not touch the form, which may be closed while the query runs.
    const QString id = editing_->id();
    const QString business = repo->businessId();
    AppDatabase* db = &repo->database();
    std::optional<ExpenseMoneyBooked> booked;
    try {
        booked = co_await db->run([db, business, id](Connection& c) {
            return ExpenseMoney::booked(c, *db, business, id);
        });
    } catch (const std::exception&) {
        co_return; // the form starts as for an expense paid in full
    }
    if (!self || !booked || !booked->payable)
        co_return;
    // The open balance is compared with a cent, not with 0, so the tiny remainders of
    // floating-point sums do not make a settled debt look open. A payable of 30000 with 30000 paid
    // leaves the switch off.
    if (booked->payable->originalAmount() - booked->payable->paidAmount() < ExpenseMoney::cent)
        co_return;
    setOnCredit(true);
    // The 'f' format keeps plain digits; the default would write 1200000 as 1.2e+06.
    paidNow_->setText(QString::number(booked->paid(), 'f', 0));
    renderCredit();
}

// Stores the choice at once, so a save right after it sees the new id, and leaves the redraw for
// later.
void AddExpenseScreen::selectCategory(const QString& id)
{
    categoryId_ = id;
    // Queued, because this is called from a tile's clicked signal and renderCategories() deletes
    // that tile. Drawing at once would destroy the button while its signal is still being
    // delivered.
    QMetaObject::invokeMethod(this, [this] { renderCategories(); }, Qt::QueuedConnection);
}

void AddExpenseScreen::selectPaidTo(const std::optional<PickerCustomer>& customer)
{
    paidTo_ = customer;
    paidToField_->setCustomer(customer);
    clearError({ Field::paidTo });
}

// Serves both the user's click and loadBookedPayment(), so it sets the switch as well as the
// state.
void AddExpenseScreen::setOnCredit(bool on)
{
    onCredit_ = on;
    {
        // Without the blocker, setting the switch from code would emit toggled and call this
        // method a second time.
        const QSignalBlocker block(credit_);
        credit_->setChecked(on);
    }
    // Switching credit off discards the typed part payment, so turning it on again starts with the
    // whole amount owed. A call with true leaves the field alone.
    if (!on)
        paidNow_->setText(u"0"_s);
    // Whether an account or a payee is needed depends on credit, so an error about either may no
    // longer hold once the switch has moved.
    clearError({ Field::payment, Field::paidTo });
    renderCredit();
}

// Recalculates the credit line from the two texts, so it has no state that could fall behind. It
// runs after a change of the amount, the paid part or the switch, and also while the body is
// hidden, which makes the line current when it appears.
void AddExpenseScreen::renderCredit()
{
    creditBody_->setVisible(onCredit_);
    const Logic::CreditLine line = Logic::creditLine(amount_->text(), paidNow_->text(), LocalizationService::isSwahili());
    creditLine_->setText(line.text);
    const QRgb colour = line.warning ? red : AppColors::navy;
    QPalette pal = creditLine_->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    creditLine_->setPalette(pal);
    creditIcon_->setPixmap(MaterialIcons::pixmap(line.warning ? u"warning"_s : u"check_circle"_s, 16, QColor::fromRgba(colour)));
}

// Compares the stored type with the two known strings. Another stored type lights neither pill and
// is kept until the user clicks one.
void AddExpenseScreen::renderRecurring()
{
    frequencyRow_->setVisible(recurring_);
    monthly_->setStyleSheet(pillStyle(recurrenceType_ == QLatin1String("monthly")));
    weekly_->setStyleSheet(pillStyle(recurrenceType_ == QLatin1String("weekly")));
}

// Rebuilds the inside of the receipt button for one of two cases: an invitation to attach a
// picture, or a preview with a small tag. save() calls it before and after the upload to change
// the tag's text.
void AddExpenseScreen::renderReceipt()
{
    // Deleting one child can take others with it: delete only those still there.
    QList<QPointer<QWidget>> old;
    for (QWidget* child : receiptButton_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        old.append(child);
    for (const QPointer<QWidget>& child : old)
        delete child.data();
    // A widget holds one layout, and a new one is not installed while the old one is there. At the
    // first call there is none, and deleting null does nothing.
    delete receiptButton_->layout();
    auto* row = new QHBoxLayout(receiptButton_);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    // A receipt is either a local copy not uploaded yet or the address stored with the expense.
    // usePicture() clears the address, so a picked photo replaces the stored one.
    const bool has = !photoPath_.isEmpty() || !receiptUrl_.isEmpty();
    receiptButton_->setStyleSheet(has ? u"QPushButton { background: white; border: 2px solid #1A6E8A; border-radius: 14px; min-height: 92px; padding: 0; }"_s
                                      : u"QPushButton { background: white; border: 1px dashed #CBD5E1; border-radius: 14px; min-height: 92px; padding: 0; }"_s);
    if (!has) {
        auto* icon = new QLabel(receiptButton_);
        icon->setPixmap(MaterialIcons::pixmap(u"add_a_photo"_s, 26, QColor::fromRgba(teal)));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->addWidget(makeTextLabel(tr2("Attach receipt photo", "Ambatanisha picha ya risiti"), 14, QFont::DemiBold,
            QColor::fromRgba(AppColors::navy), receiptButton_));
        texts->addWidget(makeTextLabel(tr2("Take a photo or choose from gallery", "Piga picha au chagua kutoka maktaba"), 12,
            QFont::Normal, QColor::fromRgba(AppColors::muted), receiptButton_));
        row->addLayout(texts, 1);
    } else {
        auto* preview = new QLabel(receiptButton_);
        preview->setObjectName(u"receiptPreviewLabel"_s);
        preview->setFixedSize(120, 72);
        preview->setAlignment(Qt::AlignCenter);
        preview->setStyleSheet(u"background: #F1F5F9; border-radius: 8px; border: none;"_s);
        if (!photo_.isNull()) {
            // Scales until both sides cover the frame, then cuts out the middle. A 1200 by 1600
            // photo becomes 120 by 160, and the copy starts at y = (160 - 72) / 2 = 44. Plain
            // scaling to the frame would distort it.
            const QImage filled = photo_.scaled(120, 72, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            preview->setPixmap(QPixmap::fromImage(filled.copy((filled.width() - 120) / 2, (filled.height() - 72) / 2, 120, 72)));
        } else {
            preview->setText(u"\u2026"_s);
            // A loader that runs beside the form and takes its values as parameters, since the
            // lambda itself does not survive the wait. The label is held by QPointer because
            // another renderReceipt(), such as the one at the start of an upload, deletes it while
            // the image may still be loading.
            [](QPointer<QLabel> target, QString url) -> QCoro::Task<void> {
                const std::optional<QImage> image = co_await RemoteImageLoader::load(QUrl(url));
                if (!target)
                    co_return;
                // A failed load replaces the dots with a broken-image icon. The stored address is
                // left as it is, so saving keeps the receipt.
                if (!image || image->isNull()) {
                    target->setPixmap(MaterialIcons::pixmap(u"broken_image"_s, 24, QColor::fromRgba(red)));
                    co_return;
                }
                const QImage filled = image->scaled(120, 72, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                target->setPixmap(QPixmap::fromImage(filled.copy((filled.width() - 120) / 2, (filled.height() - 72) / 2, 120, 72)));
            }(preview, receiptUrl_);
        }
        row->addWidget(preview);
        row->addStretch(1);
        QLabel* change = makeTextLabel(uploading_ ? tr2("Uploading\u2026", "Inapakia\u2026") : tr2("Change", "Badilisha"), 12,
            QFont::Bold, QColor::fromRgba(AppColors::white), receiptButton_);
        change->setStyleSheet(u"background: #0D1B3E; color: white; border-radius: 8px; padding: 4px 8px; border: none;"_s);
        row->addWidget(change, 0, Qt::AlignTop);
    }
    // The labels cover much of the button; with this they let the mouse through, so a click on the
    // picture or the text opens the receipt options.
    for (QLabel* l : receiptButton_->findChildren<QLabel*>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Shows one message under the field it belongs to and empties the other three banners. The pair is
// remembered for clearError(). An empty message clears everything, whichever field is given.
void AddExpenseScreen::showValidation(const QString& message, Field field)
{
    errorText_ = message;
    errorField_ = field;
    amountBanner_->setMessage(field == Field::amount ? message : QString());
    paymentBanner_->setMessage(field == Field::payment ? message : QString());
    paidToBanner_->setMessage(field == Field::paidTo ? message : QString());
    generalBanner_->setMessage(field == Field::general ? message : QString());
}

// Removes the shown message if it belongs to one of the given fields. Typing an amount thus leaves
// a payment error standing, and a general error stays until its banner is closed or the next save
// starts.
void AddExpenseScreen::clearError(std::initializer_list<Field> fields)
{
    if (errorText_.isEmpty())
        return;
    for (Field f : fields)
        if (f == errorField_) {
            showValidation({}, Field::general);
            return;
        }
}

// Switches the form between idle and saving. saving_ is what save() and showReceiptOptions() test;
// disabling the close button keeps it from dismissing the form during a write.
void AddExpenseScreen::setSaving(bool saving)
{
    saving_ = saving;
    close_->setEnabled(!saving);
    saveButton_->setEnabled(!saving);
    saveButton_->setIcon(saving ? QIcon() : MaterialIcons::icon(u"check"_s, 18, Qt::white));
    saveButton_->setText(saving ? tr2("Saving\u2026", "Inahifadhi\u2026") : tr2("Save Expense", "Hifadhi Gharama"));
}

QCoro::Task<void> AddExpenseScreen::pickDate()
{
    QPointer<AddExpenseScreen> self(this);
    const QDate today = QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)())).date();
    // Days run from the start of 2020 to today, so the picker offers no future date. Cancelling
    // yields no value and leaves date_ as it was.
    const std::optional<QDate> day = co_await DatePickerDialog::pick(this, date_, QDate(2020, 1, 1), today);
    if (!self || !day)
        co_return;
    date_ = *day;
    dateButton_->setText(date_.toString(u"dd / MM / yyyy"_s));
}

// Asks what to do with the receipt and acts on the number the sheet closes with: 0 for the camera,
// 1 for the gallery, 2 for removal. Closing the sheet without a choice changes nothing.
QCoro::Task<void> AddExpenseScreen::showReceiptOptions()
{
    // A save may be uploading the picked file at this moment, and both replacing and removing the
    // receipt delete that file.
    if (saving_)
        co_return;
    QPointer<AddExpenseScreen> self(this);
    const bool has = !photoPath_.isEmpty() || !receiptUrl_.isEmpty();
    AppSheetOptions options;
    options.backgroundColor = Qt::white;
    const std::optional<QVariant> choice = co_await showAppSheet(this, [has]() -> QWidget* {
        auto* sheet = new QWidget;
        sheet->setObjectName(u"receiptOptionsSheet"_s);
        auto* v = new QVBoxLayout(sheet);
        v->setContentsMargins(16, 0, 16, 20);
        v->addWidget(new SheetHandle(sheet));
        // The sheet is passed as context and captured by value along with the number, so the
        // handlers do not depend on this helper, which ends when the sheet has been built.
        const auto option = [sheet, v](const QString& name, const QString& icon, const QString& label, QRgb colour, int value) {
            auto* b = new QPushButton(MaterialIcons::icon(icon, 20, QColor::fromRgba(colour)), label, sheet);
            b->setObjectName(name);
            b->setCursor(Qt::PointingHandCursor);
            b->setMinimumHeight(52);
            b->setStyleSheet(u"QPushButton { background: transparent; border: none; text-align: left; font-size: 15px;"
                             " font-weight: 600; color: %1; padding-left: 8px; } QPushButton:hover { background: #F8F9FC; }"_s
                                 .arg(QColor::fromRgba(colour).name()));
            QObject::connect(b, &QPushButton::clicked, sheet, [sheet, value] { OverlayEntry::closeOf(sheet, QVariant(value)); });
            v->addWidget(b);
        };
        option(u"takePhotoButton"_s, u"photo_camera"_s, tr2("Take photo", "Piga picha"), AppColors::navy, 0);
        option(u"chooseFromGalleryButton"_s, u"photo_library"_s, tr2("Choose from gallery", "Chagua kutoka maktaba"), AppColors::navy, 1);
        // Removal is offered if there was a receipt when the options were opened.
        if (has)
            option(u"removeReceiptButton"_s, u"delete"_s, tr2("Remove receipt", "Ondoa risiti"), red, 2);
        return sheet;
    }, options);
    if (!self || !choice)
        co_return;
    switch (choice->toInt()) {
    case 0:
        // This device has no camera to open.
        AppNotification::error(this, pickerFailure(true));
        break;
    case 1: {
        QStringList files;
        bool failed = false;
        // An exception from the dialog is noted here and reported below, after the check that the
        // form still exists. An empty list means the user cancelled and gets no message.
        try {
            files = co_await container_.read(fileDialogsProvider)
                        .openFiles(tr2("Choose from gallery", "Chagua kutoka maktaba"),
                            { FileTypeFilter { tr2("Pictures", "Picha"), { u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s } } }, false);
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed)
            AppNotification::error(this, pickerFailure(false));
        else if (!files.isEmpty())
            usePicture(files.first());
        break;
    }
    case 2: removeReceipt(); break;
    default: break;
    }
}

// Turns the chosen file into a private JPEG copy and makes that the receipt. Returns false and
// keeps the previous receipt if the file cannot be opened, is over the size limit, is no readable
// picture or the copy cannot be written.
bool AddExpenseScreen::usePicture(const QString& path)
{
    QFile file(path);
    std::optional<QByteArray> jpeg;
    // The size is tested before readAll, so an oversized file is not loaded into memory. The 1200
    // bounds the width of the copy.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxPickedBytes)
        jpeg = PictureUploadCopy::jpeg(file.readAll(), PictureUploadCopy::Bound::width, 1200);
    std::optional<QString> written;
    if (jpeg)
        written = PictureUploadCopy::writePrivate(*jpeg, receiptCacheFolder());
    if (!written) {
        // Not a picture this program can read: the picker's failure.
        AppNotification::error(this, pickerFailure(false));
        return false;
    }
    // The old copy is deleted just now, after the new one has been written; doing it earlier would
    // lose the old receipt whenever the new picture fails.
    if (!photoPath_.isEmpty())
        QFile::remove(photoPath_);
    photoPath_ = *written;
    // The preview is decoded from the same bytes that were written for upload, so it shows the
    // reduced copy and not the original file.
    photo_ = QImage::fromData(*jpeg);
    receiptUrl_.clear();
    renderReceipt();
    return true;
}

AddExpenseScreen::~AddExpenseScreen()
{
    // The upload copy is needed only while the form is open.
    if (!photoPath_.isEmpty())
        QFile::remove(photoPath_);
}

// Deletes the local copy and forgets the stored address in the form. An edited expense itself
// keeps its receipt until save() hands on the empty address.
void AddExpenseScreen::removeReceipt()
{
    if (!photoPath_.isEmpty())
        QFile::remove(photoPath_);
    photoPath_.clear();
    photo_ = QImage();
    receiptUrl_.clear();
    renderReceipt();
}

// Runs one save attempt in a fixed order: check the input, look up the account, check it, read the
// context, upload the receipt, write. A step that fails shows a message, unlocks the form and ends
// the attempt, so nothing is written before the earlier steps have passed. On success the form
// closes with the result.
QCoro::Task<void> AddExpenseScreen::save()
{
    if (saving_)
        co_return;
    QPointer<AddExpenseScreen> self(this);
    const bool sw = LocalizationService::isSwahili();
    showValidation({}, Field::general);
    Logic::Input in;
    in.amountText = amount_->text();
    in.onCredit = onCredit_;
    in.paidNowText = paidNow_->text();
    in.hasPaidTo = paidTo_.has_value();
    // An empty account id counts as no account, because accountIdForMethod or a stored value may
    // leave one that names nothing.
    in.hasAccount = accountId_ && !accountId_->isEmpty();
    in.editing = editing_.has_value();
    Logic::Outcome outcome = Logic::check(in, sw);
    if (outcome.field != Field::none) {
        showValidation(outcome.message, outcome.field);
        co_return;
    }
    // One attempt at a time, the account look-up included.
    setSaving(true);
    std::optional<CashAccount> found;
    if (in.hasAccount) {
        try {
            const auto cash = container_.read(cashRepositoryProvider);
            if (cash)
                found = co_await cash->getAccountById(*accountId_);
        } catch (const std::exception&) {
            found.reset();
        }
        // The form may have been destroyed during the wait. The pointer is tested before any
        // member is used, here and after the upload and the write.
        if (!self)
            co_return;
    }
    outcome = Logic::checkAccount(outcome, in.hasAccount, found.has_value(), in.editing, sw);
    if (outcome.field != Field::none) {
        setSaving(false);
        showValidation(outcome.message, outcome.field);
        co_return;
    }
    const ExpenseSaver::Context context = ExpenseSaver::contextFrom(container_);
    // Tested before the upload, so that no picture is sent for an expense that could not be
    // written anyway.
    if (context.uid.isEmpty()) {
        setSaving(false);
        showValidation(tr2("Failed to save. Try again.", "Imeshindwa kuhifadhi. Jaribu tena."), Field::general);
        co_return;
    }

    // The receipt: a picked photo is uploaded now, each attempt; a failure writes nothing.
    QString receiptUrl = receiptUrl_;
    if (!photoPath_.isEmpty()) {
        // Set before the redraw, which reads it to show "Uploading…" on the receipt, and reset on
        // success and failure alike.
        uploading_ = true;
        renderReceipt();
        bool uploaded = false;
        try {
            receiptUrl = co_await uploader()(photoPath_);
            // An empty address counts as a failed upload even when nothing was thrown. photoPath_
            // is kept in both cases, so the next attempt still has the file to send.
            uploaded = !receiptUrl.isEmpty();
        } catch (...) {
            uploaded = false;
        }
        if (!self)
            co_return;
        uploading_ = false;
        renderReceipt();
        if (!uploaded) {
            setSaving(false);
            showValidation(receiptFailure(), Field::general);
            AppNotification::error(this, receiptFailure());
            co_return;
        }
    }

    ExpenseSaveInput input;
    input.edited = editing_;
    input.categoryId = categoryId_;
    input.categoryLabel = ExpenseCategoryStyle::label(selectedCategory());
    input.amountText = amount_->text().trimmed();
    input.amount = outcome.amount;
    input.onCredit = onCredit_;
    input.paidNow = outcome.paidNow;
    // The account is attached just when it is to be applied. Editing an expense with its stored
    // account still selected gives no value here, so input.account stays unset although the
    // account was found.
    const std::optional<QString> handed = Logic::accountToHand(
        in.editing, editing_ ? editing_->paymentAccountId() : QString(), accountId_, found.has_value());
    if (handed)
        input.account = found;
    input.date = date_;
    input.note = description_->text().trimmed();
    // Without a payee the recipient fields keep their defaults. A stand-alone customer, made from
    // the stored name when no listed one matched, brings an empty id.
    if (paidTo_) {
        input.recipientName = paidTo_->name.trimmed();
        input.recipientPhone = paidTo_->phone.trimmed();
        input.recipientId = paidTo_->id;
    }
    input.recurring = recurring_;
    // The type is handed on even when the expense does not recur; the flag above says whether it
    // applies.
    input.recurrenceType = recurrenceType_;
    input.receiptUrl = receiptUrl;

    std::optional<ExpenseSaveResult> result;
    QString refused;
    // A refusal by the money rules carries a text meant for the user, which is shown as it stands.
    // Its handler has to come before the general one, which would otherwise swallow it and leave
    // the generic message.
    try {
        result = co_await saver_.save(input, context);
    } catch (const ExpenseMoneyRefused& e) {
        refused = QString::fromStdString(e.what());
    } catch (...) {
        result.reset();
    }
    if (!self)
        co_return;
    if (!result) {
        setSaving(false);
        showValidation(refused.isEmpty() ? tr2("Failed to save. Try again.", "Imeshindwa kuhifadhi. Jaribu tena.") : refused,
            Field::general);
        co_return;
    }
    // saving_ stays true here on purpose of the guard at the top: a further click while the sheet
    // is closing cannot start a second save. The map is what open() returns to its caller.
    OverlayEntry::closeOf(this, result->toMap());
}

// Offers the guided tour when the form for a new expense is first shown. A widget can be shown
// more than once, so tourAsked_ keeps later showings from asking again; edits skip it.
void AddExpenseScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tourAsked_ || editing_)
        return;
    tourAsked_ = true;
    TourStep amount;
    // The target names have to match those given to PageTour::setTarget in the constructor, as the
    // names are what ties a step to its widget.
    amount.target = u"add_expense_tour_amount"_s;
    amount.title = tr2("Enter the Amount", "Weka Kiasi");
    amount.description = tr2("Type how much you spent here.", "Andika kiasi ulichotumia hapa.");
    amount.inputController = amount_;
    TourStep account;
    account.target = u"add_expense_tour_account"_s;
    account.title = tr2("Where From", "Kutoka Wapi");
    account.description = tr2("Pick which account the money left.", "Chagua akaunti iliyotoa fedha.");
    TourStep saveStep;
    saveStep.target = u"add_expense_tour_save"_s;
    saveStep.title = tr2("Save It", "Hifadhi");
    saveStep.description = tr2("Pick a category above, then tap here to save.", "Chagua kundi hapo juu, kisha bonyeza hapa kuhifadhi.");
    PageTour::maybeAutoStart(this, TourKeys::addExpense, { amount, account, saveStep });
}

// Shows the form in a sheet and waits for it to close. The result has a value when a save
// succeeded and is nullopt when the form was dismissed.
QCoro::Task<std::optional<QVariantMap>> AddExpenseScreen::open(
    QWidget* context, ProviderContainer& container, std::optional<Expense> editing)
{
    ProviderContainer* c = &container;
    AppSheetOptions options;
    options.backgroundColor = QColor(0xF8, 0xF9, 0xFC);
    // The builder captures a pointer to the container and its own copy of the expense. The
    // container has to outlive the sheet, because the form keeps a reference to it.
    const std::optional<QVariant> result = co_await showAppSheet(
        context, [c, editing]() -> QWidget* { return new AddExpenseScreen(*c, editing); }, options);
    // Closing without a save brings no value or one of another type. Testing the type keeps such a
    // close from being returned as an empty map, which would look like a save.
    if (!result || result->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return result->toMap();
}

} // namespace kivora

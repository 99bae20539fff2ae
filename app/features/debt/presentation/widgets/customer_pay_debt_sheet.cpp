/*
 * Shows a sheet that takes a payment towards a customer's debt and reports whether it was
 * recorded. The open call builds the sheet and waits for its result; the constructor lays out the
 * reminders, amount, account chips and note, and the confirm button starts the save. Saving checks
 * the amount, then the account, hands both to the payment recorder and closes the sheet with true,
 * or leaves it open with an error. The chosen account and the saving flag are the state that ties
 * these steps together.
 */
#include "features/debt/presentation/widgets/customer_pay_debt_sheet.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/utils/money.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/customer_reminders.h"
#include "features/debt/data/debt_providers.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kivora {

CustomerPayDebtSheet::CustomerPayDebtSheet(ProviderContainer& container, Customer customer, double outstanding,
    std::shared_ptr<LinksClient> links, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , customer_(std::move(customer))
    , outstanding_(outstanding)
    , links_(std::move(links))
{
    setObjectName(QStringLiteral("customerPayDebtSheet"));
    // A QWidget subclass does not paint its stylesheet background without this attribute, so the
    // white set below would not show.
    setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the white background to the sheet itself, while the QLineEdit rules
    // reach both input fields.
    setStyleSheet(QStringLiteral("#customerPayDebtSheet { background: white; }"
                                 " QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 10px;"
                                 " padding: 6px 10px; font-size: 14px; color: #0D1B3E; }"
                                 " QLineEdit:focus { border: 2px solid #1A6E8A; }"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 0, 20, 24);
    col->setSpacing(10);
    col->addWidget(new SheetHandle(this));
    col->addWidget(makeTextLabel(tr2("Record Debt Payment", "Rekodi Malipo ya Deni"), 20, QFont::Bold,
        QColor::fromRgba(AppColors::navy), this));
    // The balance is the value given at opening and is not refreshed while the sheet is up. The
    // reminders and the recorded payment use the same number.
    QLabel* owed = makeTextLabel(tr2("Outstanding balance", "Deni linalobaki") + QStringLiteral(": TZS ")
            + formatWholeShillings(outstanding_),
        14, QFont::Medium, QColor::fromRgba(AppColors::muted), this);
    owed->setObjectName(QStringLiteral("payDebtOutstandingLabel"));
    col->addWidget(owed);

    // The callbacks below are held by child widgets and capture this guarded pointer, which turns
    // null once the sheet is deleted, so a late call does nothing.
    QPointer<CustomerPayDebtSheet> self(this);
    auto* reminders = new ReminderShareRow(
        [self] {
            if (self)
                CustomerReminders::sendWhatsApp(self, self->container_, self->customer_, self->outstanding_);
        },
        [self] {
            if (self)
                CustomerReminders::sendSms(self, self->container_, self->customer_, self->outstanding_, self->links_);
        },
        [self] {
            if (self)
                CustomerReminders::sendPdf(self, self->container_, self->customer_, self->outstanding_);
        },
        this);
    reminders->setObjectName(QStringLiteral("payDebtReminderRow"));
    col->addWidget(reminders);
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
    col->addWidget(line);

    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(0);
    // "TZS  " with two spaces, before the figures.
    amountRow->addWidget(makeTextLabel(QStringLiteral("TZS  "), 18, QFont::Bold, QColor::fromRgba(AppColors::muted), this));
    amount_ = new QLineEdit(this);
    amount_->setObjectName(QStringLiteral("paymentAmountLineEdit"));
    amount_->setPlaceholderText(QStringLiteral("0"));
    // Accepts digits only, so a sign or a decimal point cannot be typed. Empty text and "0" still
    // pass, which is why save() checks the amount again.
    amount_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), amount_));
    // This only suggests a keypad to on-screen keyboards; the validator is what enforces digits.
    amount_->setInputMethodHints(Qt::ImhDigitsOnly);
    // The field's own stylesheet wins over the sheet's, so the amount is drawn at 26px instead of
    // 14px but keeps the shared border and background.
    amount_->setStyleSheet(QStringLiteral("QLineEdit { font-size: 26px; font-weight: 700; font-family: '%1'; min-height: 48px; }")
                               .arg(AppTheme::monoFontFamily));
    amountRow->addWidget(amount_, 1);
    col->addLayout(amountRow);
    amountError_ = makeTextLabel({}, 12, QFont::Medium, QColor::fromRgba(AppColors::error), this);
    amountError_->setObjectName(QStringLiteral("paymentAmountErrorLabel"));
    // A hidden widget takes no room in the layout, so the gap appears only when save() has an
    // error to show.
    amountError_->hide();
    col->addWidget(amountError_);

    col->addWidget(makeTextLabel(tr2("Payment Method", "Njia ya Malipo"), 13, QFont::Bold,
        QColor::fromRgba(AppColors::muted), this));
    PaymentAccountChips::Options options;
    options.allowCredit = false;
    options.lockUnactivated = true;
    // The banner is created further down; this works because banner_ is read when the callback
    // runs, not when it is assigned.
    options.onActivationRequired = [self](const QString& message) {
        if (self)
            self->banner_->setMessage(message);
    };
    // The chips show the activated account; nothing is chosen here by itself.
    options.onActivateMethod = [self, c = &container](const PaymentMethodSpec& spec) {
        if (self)
            ActivateAccountSheet::open(self, *c, spec);
    };
    chips_ = new PaymentAccountChips(container_, std::nullopt,
        [self](const CashAccount& account) {
            if (self)
                self->selectAccount(account.id(), account.name());
        },
        options, this);
    col->addWidget(chips_);
    banner_ = new ValidationBanner(this);
    banner_->setObjectName(QStringLiteral("payDebtBanner"));
    banner_->onClose = [self] {
        if (self)
            self->banner_->setMessage({});
    };
    col->addWidget(banner_);

    note_ = new QLineEdit(this);
    note_->setObjectName(QStringLiteral("paymentNoteLineEdit"));
    note_->setPlaceholderText(tr2("Note (optional)", "Maelezo (hiari)"));
    col->addWidget(note_);

    confirm_ = new QPushButton(tr2("Confirm Payment", "Thibitisha Malipo"), this);
    confirm_->setObjectName(QStringLiteral("confirmPaymentButton"));
    confirm_->setFixedHeight(52);
    confirm_->setCursor(Qt::PointingHandCursor);
    confirm_->setStyleSheet(QStringLiteral("QPushButton { background: #0D1B3E; color: white; border: none; border-radius: 14px;"
                                           " font-size: 15px; font-weight: 700; min-height: 50px; }"
                                           " QPushButton:disabled { background: #94A3B8; }"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(confirm_, &QPushButton::clicked, this, [this] { save(); });
    col->addWidget(confirm_);
    col->addStretch(1);
    amount_->setFocus();
}

// Keeps the id and name for save() and marks the chip. Clearing the banner removes an earlier
// request to pick or activate an account, which no longer applies.
void CustomerPayDebtSheet::selectAccount(const QString& id, const QString& name)
{
    accountId_ = id;
    accountName_ = name;
    chips_->setSelection(id);
    banner_->setMessage({});
}

// Changes the flag, the button and its text together, so they cannot disagree about whether a save
// is running.
void CustomerPayDebtSheet::setSaving(bool saving)
{
    saving_ = saving;
    confirm_->setEnabled(!saving);
    confirm_->setText(saving ? tr2("Saving…", "Inahifadhi…") : tr2("Confirm Payment", "Thibitisha Malipo"));
}

QCoro::Task<void> CustomerPayDebtSheet::save()
{
    // Guards against a second call while the first is suspended, which would record the payment
    // twice.
    if (saving_)
        co_return;
    banner_->setMessage({});
    const QString typed = amount_->text();
    QString error;
    // Empty text gets its own message. Otherwise unparsable text counts as 0.0 and fails the test:
    // "000" gives "Invalid amount", while "5000" passes.
    if (typed.trimmed().isEmpty())
        error = tr2("Enter amount", "Ingiza kiasi");
    else if (!(Money::parseFinite(typed.trimmed()).value_or(0.0) > 0))
        error = tr2("Invalid amount", "Kiasi si halali");
    // Runs for an empty error too, so a message left from an earlier attempt is cleared and
    // hidden.
    amountError_->setText(error);
    amountError_->setVisible(!error.isEmpty());
    if (!error.isEmpty())
        co_return;
    // Checked after the amount, so the user sees one problem at a time.
    if (!accountId_ || accountId_->isEmpty()) {
        banner_->setMessage(tr2("Select a payment account", "Chagua akaunti ya malipo"));
        co_return;
    }
    // Must be taken before the await, since the sheet can be deleted while the payment is being
    // recorded.
    QPointer<CustomerPayDebtSheet> self(this);
    setSaving(true);
    // The input is a local of the coroutine, so it stays valid across the await, and later edits
    // to the fields do not change it.
    CustomerPayment::Input in;
    in.customer = customer_;
    in.outstanding = outstanding_;
    in.amount = Money::parseTyped(typed);
    in.accountId = *accountId_;
    in.accountName = accountName_;
    in.note = note_->text().trimmed();
    const LedgerContext context = container_.read(ledgerContextProvider);
    bool failed = false;
    try {
        auto task = payment_.record(in, context);
        co_await task;
    } catch (const std::exception&) {
        // Only a local is set here, because the sheet may already be gone; both outcomes then go
        // through the same check below.
        failed = true;
    }
    if (!self)
        co_return;
    if (!failed) {
        // The true value is what open() receives. The button stays disabled while the sheet
        // closes, as saving is not reset on this path.
        OverlayEntry::closeOf(this, QVariant(true));
        co_return;
    }
    // Unlocks the button for another try; the amount, account and note are left as entered.
    setSaving(false);
    AppNotification::error(this, tr2("Failed to record payment", "Imeshindwa kurekodi malipo"));
}

// The customer and links are taken by value, so they live in the coroutine while the sheet is up.
// The container is only referenced and must outlive it.
QCoro::Task<bool> CustomerPayDebtSheet::open(QWidget* context, ProviderContainer& container, Customer customer,
    double outstanding, std::shared_ptr<LinksClient> links)
{
    ProviderContainer* c = &container;
    const std::optional<bool> done = co_await showAppSheet<bool>(context, [c, customer, outstanding, links]() -> QWidget* {
        return new CustomerPayDebtSheet(*c, customer, outstanding, links);
    });
    // A sheet closed without a result gives no value, which counts as false.
    co_return done.value_or(false);
}

} // namespace kivora

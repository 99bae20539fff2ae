/*
 * Shows the form for one payment on a debt and records it through op_. The constructor builds the
 * fields and wires the account chips to selectAccount, which stores the account that save() needs
 * later. save() checks the amount, the account and the user in that order, awaits the write with
 * saving_ set, then runs onSaved_ and closes the sheet with true. The sheet can be destroyed
 * during that wait, so the coroutine and the chip callbacks watch it through a QPointer. open()
 * shows the sheet and turns its result into a bool.
 */
#include "features/debt/presentation/widgets/record_payment_sheet.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "core/utils/money.h"
#include "features/customer/data/customer_providers.h"
#include "features/debt/data/debt_providers.h"
#include "features/debt/presentation/screens/debt_detail_logic.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

using Logic = DebtDetailLogic;

RecordPaymentSheet::RecordPaymentSheet(ProviderContainer& container, Debt debt, std::function<void()> onSaved,
    QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , debt_(std::move(debt))
    , onSaved_(std::move(onSaved))
{
    setObjectName(u"recordPaymentSheet"_s);
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#recordPaymentSheet { background: white; }"
                  " QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 10px; padding: 6px 10px;"
                  " font-size: 14px; color: #0D1B3E; } QLineEdit:focus { border: 2px solid #1A6E8A; }"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 0, 20, 24);
    col->setSpacing(10);
    col->addWidget(new SheetHandle(this));
    col->addWidget(makeTextLabel(tr2("Record Payment", "Rekodi Malipo"), 20, QFont::Bold,
        QColor::fromRgba(AppColors::navy), this));
    remainingLabel_ = makeTextLabel(tr2("Remaining balance", "Salio linalobaki") + u": "_s
            + Logic::fmtAmt(remaining()),
        14, QFont::Medium, QColor::fromRgba(AppColors::muted), this);
    remainingLabel_->setObjectName(u"paymentRemainingLabel"_s);
    col->addWidget(remainingLabel_);

    auto* amountRow = new QHBoxLayout;
    amountRow->setSpacing(0);
    amount_ = new QLineEdit(this);
    amount_->setObjectName(u"paymentAmountLineEdit"_s);
    amount_->setPlaceholderText(u"0"_s);
    // Lets only digits through, so no sign or decimal point can be typed. The empty text matches
    // as well, which lets the field be cleared; save() judges the amount itself.
    amount_->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), amount_));
    amount_->setInputMethodHints(Qt::ImhDigitsOnly);
    amount_->setStyleSheet(u"QLineEdit { font-size: 26px; font-weight: 700; font-family: '%1'; min-height: 48px; }"_s
                               .arg(AppTheme::monoFontFamily));
    // "TZS  " with two spaces, before the figures.
    auto* prefix = makeTextLabel(u"TZS  "_s, 18, QFont::Bold, QColor::fromRgba(AppColors::muted), this);
    amountRow->addWidget(prefix);
    amountRow->addWidget(amount_, 1);
    col->addLayout(amountRow);
    amountError_ = makeTextLabel({}, 12, QFont::Medium, QColor::fromRgba(Logic::Colors::red), this);
    amountError_->setObjectName(u"paymentAmountErrorLabel"_s);
    amountError_->hide();
    col->addWidget(amountError_);

    col->addWidget(makeTextLabel(tr2("Payment Method", "Njia ya Malipo"), 13, QFont::Bold,
        QColor::fromRgba(AppColors::muted), this));
    PaymentAccountChips::Options options;
    options.allowCredit = false;
    options.lockUnactivated = true;
    // The callbacks below hold this guarded pointer instead of the sheet, so a call that arrives
    // after the sheet is gone does nothing.
    QPointer<RecordPaymentSheet> self(this);
    options.onActivationRequired = [self](const QString& message) {
        if (self)
            self->accountBanner_->setMessage(message);
    };
    // The container is captured as a plain pointer and has to outlive the sheet, as the container_
    // reference also requires.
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
    accountBanner_ = new ValidationBanner(this);
    accountBanner_->setObjectName(u"paymentAccountBanner"_s);
    accountBanner_->onClose = [self] {
        if (self)
            self->accountBanner_->setMessage({});
    };
    col->addWidget(accountBanner_);

    note_ = new QLineEdit(this);
    note_->setObjectName(u"paymentNoteLineEdit"_s);
    note_->setPlaceholderText(tr2("Note (optional)", "Maelezo (hiari)"));
    col->addWidget(note_);
    saveBanner_ = new ValidationBanner(this);
    saveBanner_->setObjectName(u"paymentSaveBanner"_s);
    saveBanner_->onClose = [self] {
        if (self)
            self->saveBanner_->setMessage({});
    };
    col->addWidget(saveBanner_);

    confirm_ = new QPushButton(tr2("Record Payment", "Rekodi Malipo"), this);
    confirm_->setObjectName(u"confirmDebtPaymentButton"_s);
    confirm_->setFixedHeight(52);
    confirm_->setCursor(Qt::PointingHandCursor);
    confirm_->setStyleSheet(u"QPushButton { background: #059669; color: white; border: none; border-radius: 14px;"
                            " font-size: 15px; font-weight: 700; } QPushButton:disabled { background: #94A3B8; }"_s);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
    // without its handle.
    connect(confirm_, &QPushButton::clicked, this, [this] { save(); });
    col->addWidget(confirm_);
    col->addStretch(1);
    amount_->setFocus();
}

// Worked out anew on each call from the debt as it was handed to the sheet and the current time.
// The clock counts in microseconds, while QDateTime takes milliseconds.
double RecordPaymentSheet::remaining() const
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(microsToMillis(container_.read(syncClockProvider)()));
    return Logic::figures(debt_, now).remaining;
}

// Keeps the id and the name together, since the payment input carries both. Clearing the banner
// takes away the request to select an account once that is done.
void RecordPaymentSheet::selectAccount(const QString& id, const QString& name)
{
    accountId_ = id;
    accountName_ = name;
    chips_->setSelection(id);
    accountBanner_->setMessage({});
}

// The flag blocks a second save() and the disabled button shows it. A success never resets it,
// because the sheet closes.
void RecordPaymentSheet::setSaving(bool saving)
{
    saving_ = saving;
    confirm_->setEnabled(!saving);
    confirm_->setText(saving ? u"\u2026"_s : tr2("Record Payment", "Rekodi Malipo"));
}

QCoro::Task<void> RecordPaymentSheet::save()
{
    // Checked and later set without a co_await in between, so two quick clicks cannot both get
    // through.
    if (saving_)
        co_return;
    const bool sw = LocalizationService::isSwahili();
    accountBanner_->setMessage({});
    saveBanner_->setMessage({});
    // The label and the amount check use this one figure, so the user sees the balance that the
    // amount was measured against.
    const double left = remaining();
    remainingLabel_->setText(tr2("Remaining balance", "Salio linalobaki") + u": "_s + Logic::fmtAmt(left));
    const QString problem = Logic::paymentAmountProblem(amount_->text(), left, sw);
    amountError_->setText(problem);
    amountError_->setVisible(!problem.isEmpty());
    if (!problem.isEmpty())
        co_return;
    if (!accountId_ || accountId_->isEmpty()) {
        accountBanner_->setMessage(tr2("Select a payment account", "Chagua akaunti ya malipo"));
        co_return;
    }
    const LedgerContext context = container_.read(ledgerContextProvider);
    // Like the returns above, this leaves before setSaving(true), so the button stays usable.
    if (context.uid.isEmpty())
        co_return;
    QPointer<RecordPaymentSheet> self(this);
    setSaving(true);
    // The inputs are copied before the wait, so typing in the fields meanwhile does not alter the
    // payment under way.
    DebtPaymentOperation::Input in;
    in.debtId = debt_.id();
    in.amount = Money::parseTyped(amount_->text());
    in.accountId = *accountId_;
    in.accountName = accountName_;
    in.note = note_->text();
    bool failed = false;
    try {
        // The operation is a member, not a local, so another press after a failure goes through
        // the same object. A fresh one per press would not know of the earlier attempt.
        co_await op_.record(in, context);
    } catch (const std::exception&) {
        failed = true;
    }
    // The failure is only noted in a local flag until here, because after the wait no member may
    // be touched, on success or failure, before the sheet is known to exist.
    if (!self)
        co_return;
    if (failed) {
        setSaving(false);
        saveBanner_->setMessage(tr2("Failed to save payment. Try again.", "Imeshindwa kuhifadhi malipo. Jaribu tena."));
        co_return;
    }
    if (onSaved_)
        onSaved_();
    // The callback is outside code and may itself have destroyed the sheet, so the pointer is
    // tested once more.
    if (self)
        OverlayEntry::closeOf(this, QVariant(true));
}

QCoro::Task<bool> RecordPaymentSheet::open(QWidget* context, ProviderContainer& container, Debt debt,
    std::function<void()> onSaved)
{
    // The sheet is built from copies of the debt and the callback, but the container is only
    // pointed at and has to live until the sheet closes.
    ProviderContainer* c = &container;
    AppSheetOptions options;
    options.backgroundColor = Qt::white;
    const std::optional<QVariant> result = co_await showAppSheet(
        context, [c, debt, onSaved]() -> QWidget* { return new RecordPaymentSheet(*c, debt, onSaved); }, options);
    // A sheet closed without a value counts as not recorded, so the caller gets false.
    co_return result && result->toBool();
}

} // namespace kivora

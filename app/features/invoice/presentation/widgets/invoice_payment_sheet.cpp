/*
 * Shows a sheet that records a payment against an invoice's outstanding sum and hands the entered
 * values back to the code that opened it. The caller awaits ask, which shows the sheet and waits
 * for its result. Choosing a chip fills account_, and confirm checks the amount and that account
 * together. A failed check puts its message in one of two banners and leaves the sheet open; a
 * passed one closes it with a map that ask returns.
 */
#include "features/invoice/presentation/widgets/invoice_payment_sheet.h"

#include "core/services/localization_service.h"
#include "core/utils/money.h"
#include "features/finance/presentation/widgets/activate_account_sheet.h"
#include "features/finance/presentation/widgets/payment_account_chips.h"
#include "features/invoice/data/invoice_payment_settlement.h"
#include "ledger/documents/sales_formats.h"
#include "ledger/payment_method_accounts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/banner_and_reminders.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kivora {

namespace {

// Keeps only ASCII digits and "." as they are typed or pasted; the locale plays no part.
class AmountValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Each dropped character that stood before the cursor moves it back by one: "1,5" with the
    // cursor at 2 becomes "15" with the cursor at 1.
    State validate(QString& input, int& pos) const override
    {
        QString kept;
        int cursor = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar ch = input.at(i);
            if ((ch >= u'0' && ch <= u'9') || ch == u'.')
                kept += ch;
            else if (i < pos)
                --cursor;
        }
        input = kept;
        pos = std::clamp(cursor, 0, int(kept.size()));
        // Any text is accepted once stripped, even an empty one or one with several dots; judging
        // the amount is left to confirm.
        return Acceptable;
    }
};

QLabel* caption(const QString& text, QWidget* parent)
{
    return makeTextLabel(text, 13, 600, QColor::fromRgba(AppColors::body), parent);
}

const char* kFieldStyle = "QLineEdit { background: #F8F9FC; border: 1px solid #E2E8F0; border-radius: 12px;"
                          " padding: 10px 12px; font-size: 16px; color: #0D1B3E; }"
                          " QLineEdit:focus { border: 1px solid #1A6E8A; }";

} // namespace

InvoicePaymentSheet::InvoicePaymentSheet(ProviderContainer& container, double outstanding, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , outstanding_(outstanding)
{
    setObjectName(u"recordPaymentSheet"_s);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#recordPaymentSheet { background: white; border-top-left-radius: 20px;"
                  " border-top-right-radius: 20px; }"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);
    column->addWidget(new SheetHandle(this), 0, Qt::AlignHCenter);
    column->addWidget(makeTextLabel(tr2("Record Payment", "Rekodi Malipo"), 18, 700,
        QColor::fromRgba(AppColors::navy), this));
    QLabel* owed = makeTextLabel(tr2("Outstanding: TZS ", "Inayodaiwa: TZS ") + SalesFormats::sNum(outstanding),
        14, 600, QColor::fromRgba(AppColors::error), this);
    owed->setObjectName(u"paymentOutstandingLabel"_s);
    column->addWidget(owed);

    column->addWidget(caption(tr2("Amount Received", "Kiasi Kilichopokelewa"), this));
    amount_ = new QLineEdit(this);
    amount_->setObjectName(u"paymentAmountLineEdit"_s);
    amount_->setValidator(new AmountValidator(amount_));
    amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    amount_->setStyleSheet(QString::fromLatin1(kFieldStyle));
    auto* prefix = new QLabel(u"TZS"_s, amount_);
    prefix->setStyleSheet(u"color: #64748B; font-weight: 600; background: transparent;"_s);
    // The "TZS" label is a child laid over the field, so this margin keeps the typed digits clear
    // of it.
    amount_->setTextMargins(40, 0, 0, 0);
    prefix->move(14, 12);
    // Starts at the whole debt without decimals, so a full payment needs no typing.
    amount_->setText(Money::fixed(outstanding, 0));
    column->addWidget(amount_);
    amountBanner_ = new ValidationBanner(this);
    amountBanner_->setObjectName(u"paymentAmountBanner"_s);
    amountBanner_->onClose = [this] { amountBanner_->setMessage({}); };
    column->addWidget(amountBanner_);
    // textEdited fires for the user's edits but not for setText, so only real typing clears the
    // amount message.
    connect(amount_, &QLineEdit::textEdited, this, [this] { amountBanner_->setMessage({}); });

    // No selling on account here; a method not yet activated stays locked.
    PaymentAccountChips::Options options;
    options.onActivationRequired = [this](const QString& message) { showAccountError(message); };
    options.onActivateMethod = [this](const PaymentMethodSpec& spec) { activate(spec); };
    // chooseAccount uses chips_, accountBanner_ and reference_, the last two created further down,
    // so this callback relies on being called after the constructor has set them.
    chips_ = new PaymentAccountChips(container_, std::nullopt,
        [this](const CashAccount& account) { chooseAccount(account); }, options, this);
    column->addWidget(chips_);
    accountBanner_ = new ValidationBanner(this);
    accountBanner_->setObjectName(u"paymentAccountBanner"_s);
    accountBanner_->onClose = [this] { accountBanner_->setMessage({}); };
    column->addWidget(accountBanner_);

    reference_ = new QLineEdit(this);
    reference_->setObjectName(u"paymentReferenceLineEdit"_s);
    reference_->setPlaceholderText(tr2("M-Pesa reference", "Nambari ya M-Pesa"));
    reference_->setStyleSheet(QString::fromLatin1(kFieldStyle));
    // Hidden until chooseAccount sees the M-Pesa account.
    reference_->setVisible(false);
    column->addWidget(reference_);

    auto* confirmButton = new QPushButton(tr2("Confirm Payment", "Thibitisha Malipo"), this);
    confirmButton->setObjectName(u"confirmPaymentButton"_s);
    confirmButton->setMinimumHeight(50);
    confirmButton->setCursor(Qt::PointingHandCursor);
    confirmButton->setStyleSheet(u"QPushButton { background: #0D1B3E; color: white; border: none;"
                                 " border-radius: 14px; font-size: 15px; font-weight: 700; }"
                                 " QPushButton:hover { background: #1C3A7A; }"_s);
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(); });
    column->addSpacing(6);
    column->addWidget(confirmButton);
}

// An account tied to a known payment method yields that method's key; any other yields its own
// name.
QString InvoicePaymentSheet::methodFor(const CashAccount& account)
{
    const auto spec = PaymentMethodAccounts::specForAccountId(account.id());
    return spec ? spec->methodKey : account.name();
}

// Keeps the account for confirm, marks its chip and clears an earlier account message, which no
// longer applies. The reference field shows for "pm_mpesa" alone and hides again when another
// account is chosen.
void InvoicePaymentSheet::chooseAccount(const CashAccount& account)
{
    account_ = account;
    chips_->setSelection(account.id());
    accountBanner_->setMessage({});
    reference_->setVisible(account.id() == "pm_mpesa"_L1);
}

void InvoicePaymentSheet::showAccountError(const QString& message)
{
    accountBanner_->setMessage(message);
}

// The spec is taken by value so that the coroutine owns its copy while it is suspended; a
// reference could outlive the callback's argument.
QCoro::Task<> InvoicePaymentSheet::activate(PaymentMethodSpec spec)
{
    // Its own toasts; the chips redraw from the database and pick a sole account themselves.
    co_await ActivateAccountSheet::open(this, container_, spec);
}

// The banner itself holds the message, with no separate error state to keep in step; the text is
// empty when there is no error.
QString InvoicePaymentSheet::amountError() const
{
    return amountBanner_->message();
}

QString InvoicePaymentSheet::accountError() const
{
    return accountBanner_->message();
}

void InvoicePaymentSheet::confirm()
{
    // Both banners are emptied first so that a message from an earlier attempt doesn't stand
    // beside the new one.
    amountBanner_->setMessage({});
    accountBanner_->setMessage({});
    // A missing account is passed as nullopt for the check to report. The code below dereferences
    // account_ without testing it again, so it depends on that check refusing a missing account.
    const auto check = checkRecordPayment(amount_->text(), outstanding_,
        account_ ? std::optional<QString>(account_->id()) : std::nullopt);
    if (check) {
        (check->field == RecordPaymentCheck::Field::amount ? amountBanner_ : accountBanner_)
            ->setMessage(check->message);
        return;
    }
    // The key names are the contract with whoever awaits ask, so renaming one means changing its
    // readers too. The amount is parsed from the same text that was checked, and the reference is
    // trimmed.
    OverlayEntry::closeOf(this,
        QVariant(QVariantMap { { u"amount"_s, Money::parseTyped(amount_->text()) },
            { u"method"_s, methodFor(*account_) }, { u"accountId"_s, account_->id() },
            { u"reference"_s, reference_->text().trimmed() } }));
}

QCoro::Task<std::optional<QVariantMap>> InvoicePaymentSheet::ask(
    QWidget* context, ProviderContainer& container, double outstanding)
{
    AppSheetOptions options;
    options.backgroundColor = Qt::white;
    // The lambda holds a pointer to the container, and the sheet keeps using it, so the container
    // must outlive the sheet.
    const std::optional<QVariant> result = co_await showAppSheet(
        context, [c = &container, outstanding] { return new InvoicePaymentSheet(*c, outstanding); }, options);
    // Closing without a result, or with one that is not a map, counts as no payment, so the caller
    // has a single empty case to handle.
    if (!result || !result->canConvert<QVariantMap>())
        co_return std::nullopt;
    co_return result->toMap();
}

} // namespace kivora

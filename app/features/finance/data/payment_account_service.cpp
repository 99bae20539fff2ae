/*
 * Turns a money move into a one-sided cash transaction and records it, with helpers for record
 * dates and for the message asking to activate an account. Both ways of recording start from
 * moneyMoveTransaction, which decides whether there is anything to record. The step writes inside
 * a caller's scope and lets exceptions through to that caller, while the coroutine goes through
 * SyncCashRepository, logs a failure and returns false.
 */
#include "features/finance/data/payment_account_service.h"

#include "core/services/localization_service.h"
#include "features/finance/data/sync_cash_repository.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/payment_method_accounts.h"

#include <QDebug>

namespace kivora {

// Month and day are padded to two digits, so 5 March 2024 gives "2024-03-05", a form
// parseRecordDate reads back.
QString cashDateText(const QDate& date)
{
    return QString::number(date.year()) + QLatin1Char('-')
        + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-')
        + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Only the first ten characters and the separator after them are examined, so "2024-03-05T14:30"
// gives 5 March 2024 whatever the time part holds.
std::optional<QDate> parseRecordDate(const QString& text)
{
    // Read by hand: the cash flow figures parse every loaded transaction's date.
    if (text.size() < 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')
        || (text.size() > 10 && text[10] != QLatin1Char('T') && text[10] != QLatin1Char(' ')))
        return std::nullopt;
    // A result of -1 marks a character other than 0 to 9; real digits cannot produce it. The
    // longest run read is four digits, so the value cannot overflow.
    const auto number = [&text](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    // "2024-02-30" passes the digit checks but names no real day, and is refused here.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<CashTransaction> moneyMoveTransaction(const MoneyMove& move)
{
    // Written so that NaN also records nothing.
    if (!(move.amount > 0) || move.accountId.isEmpty())
        return std::nullopt;
    CashTransaction::Fields f;
    f.id = move.id;
    // The flag sets both the type and the side: a deposit fills toAccountId, a withdrawal
    // fromAccountId. The amount stays positive either way.
    f.type = move.isDeposit ? CashTransactionType::deposit : CashTransactionType::withdrawal;
    f.amount = move.amount;
    (move.isDeposit ? f.toAccountId : f.fromAccountId) = move.accountId;
    f.description = move.description;
    // A move without a valid date is dated today by the system clock.
    f.date = cashDateText(move.date.isValid() ? move.date : QDate::currentDate());
    f.reference = move.reference;
    f.activityCategory = QStringLiteral("operating");
    f.createdBy = move.createdBy;
    return CashTransaction(f);
}

QString moveMoneyForAccountStep(OutboxWriteScope& scope, const CashFlowDao& dao,
    const QString& businessId, const MoneyMove& move)
{
    const std::optional<CashTransaction> transaction = moneyMoveTransaction(move);
    // An empty id tells the caller that nothing was written, which is not treated as an error.
    if (!transaction)
        return {};
    return CashTransactionStep::add(scope, dao, businessId, *transaction);
}

QCoro::Task<bool> moveMoneyForAccount(const SyncCashRepository& repository, MoneyMove move)
{
    // Checked ahead of the try block, so a move with nothing to record returns false without a
    // warning.
    const std::optional<CashTransaction> transaction = moneyMoveTransaction(move);
    if (!transaction)
        co_return false;
    try {
        auto task = repository.addTransaction(*transaction);
        co_await task;
        co_return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[moveMoneyForAccount] money not recorded on" << move.accountId
                             << ":" << e.what();
    } catch (...) {
        // Catches what does not derive from std::exception, so that such a failure also ends in
        // false instead of leaving the coroutine.
        qWarning().noquote() << "[moveMoneyForAccount] money not recorded on" << move.accountId;
    }
    co_return false;
}

QString activationRequiredMessage(const QString& method)
{
    const std::optional<PaymentMethodSpec> spec = PaymentMethodAccounts::specForMethod(method);
    // A method with no spec is shown by its own text. The label is chosen once for the current
    // language and goes into both sentences below.
    const QString label = spec ? spec->label(LocalizationService::isSwahili()) : method;
    return LocalizationService::tr(QStringLiteral("Activate ") + label
            + QStringLiteral(" in Cash Flow first — enter the money currently in it."),
        QStringLiteral("Washa ") + label
            + QStringLiteral(" katika Mtiririko wa Fedha kwanza — weka pesa iliyopo sasa."));
}

} // namespace kivora

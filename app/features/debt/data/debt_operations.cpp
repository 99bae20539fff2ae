/*
 * Runs the payment, save, write-off and delete of a debt. Each operation first returns its
 * remembered result if it has one, then checks right, repositories and input, and hands a closure
 * to ledgerWrite. Inside that transaction settlementOf changes the debt together with what follows
 * from it. The result is remembered after the awaited write and then the customers' listeners are
 * told, so a throw on the way leaves the operation ready for another try.
 */
#include "features/debt/data/debt_operations.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/database/daos/expense_dao.h"
#include "core/services/localization_service.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/money.h"
#include "features/debt/data/customer_debt_sync_service.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/payment_method_accounts.h"
#include "ledger/sale_settlement.h"
#include "ledger/write_refusal.h"

#include <cmath>

namespace kivora {

namespace {

void requireSignedIn(const LedgerContext& context)
{
    if (context.uid.isEmpty())
        throw WriteRefusedException(tr2("You are not signed in.", "Hujaingia kwenye akaunti."));
}

void requireRepositories(const LedgerContext& context)
{
    if (!context.customers || !context.debts)
        throw WriteRefusedException(
            tr2("No business is selected.", "Hakuna biashara iliyochaguliwa."));
}

// What every debt operation checks before it writes anything.
void requireWriter(const LedgerContext& context, AppPermission right, bool signedIn = true)
{
    // The right comes first, so a user without it gets that refusal even when the business or the
    // sign-in is missing too.
    requireRight(context, right);
    requireRepositories(context);
    if (signedIn)
        requireSignedIn(context);
}

// The operation's one transaction, after the offline policy.
template <class Work> auto ledgerWrite(const SyncDebtRepository& debts, Work work)
{
    OfflineFirstWriter writer(debts.database(), debts.policy(), debts.clock());
    return writer.write(std::move(work));
}

} // namespace

void requireRight(const LedgerContext& context, AppPermission permission)
{
    if (!context.allows(permission))
        throw WriteRefusedException(
            tr2("You do not have permission for this.", "Huna ruhusa ya kufanya hili."));
}

QString paymentMethodOfAccount(const QString& accountId, const QString& accountName)
{
    // An id known to PaymentMethodAccounts gives its method key; for another account the account
    // name itself is stored as the method.
    if (const auto spec = PaymentMethodAccounts::specForAccountId(accountId))
        return spec->methodKey;
    return accountName;
}

QString writeOffReasonText(const QString& reason, const QString& note)
{
    // Trimming comes before the test, so a note of spaces adds nothing: "Moved away" with "  "
    // stays "Moved away", and with " no phone " becomes "Moved away — no phone".
    const QString trimmed = note.trimmed();
    return trimmed.isEmpty() ? reason : reason + QStringLiteral(" — ") + trimmed;
}

DebtPaymentOperation::DebtPaymentOperation()
    : paymentId_(newUuid())
    , cashId_(newUuid())
{
}

QCoro::Task<Debt> DebtPaymentOperation::record(Input in, LedgerContext context)
{
    // After a success the first result comes back without looking at the new input, so a second
    // payment needs a new object.
    if (done_)
        co_return *done_;
    requireWriter(context, AppPermission::manageDebt);
    // The finite test is needed beside the comparison: NaN <= 0 is false, so NaN would otherwise
    // pass as an amount.
    if (!std::isfinite(in.amount) || in.amount <= 0)
        throw WriteRefusedException(tr2("Invalid amount", "Kiasi si halali"));
    if (in.accountId.isEmpty())
        throw WriteRefusedException(
            tr2("Select a payment account", "Chagua akaunti ya malipo"));

    // The closure gets copies of the repositories, ids and uid, so it depends on neither this
    // object nor the context while the write runs.
    const SyncCustomerRepository customers = *context.customers;
    const SyncDebtRepository debts = *context.debts;
    const QString paymentId = paymentId_;
    const QString cashId = cashId_;
    const QString uid = context.uid;
    auto work = [customers, debts, in, paymentId, cashId, uid](OutboxWriteScope& scope) {
        SettlementReceipt r;
        r.paymentId = paymentId;
        r.amount = in.amount;
        r.method = paymentMethodOfAccount(in.accountId, in.accountName);
        r.note = in.note.trimmed();
        r.recordedBy = uid;
        r.accountId = in.accountId;
        r.depositId = cashId;
        const SettlementOutcome out = settlementOf(scope, customers, debts).payDebt(in.debtId, r);
        // When the settlement reports no debt afterwards, the caller gets an empty Debt instead of
        // an exception.
        return out.debt.after.value_or(Debt());
    };
    auto task = ledgerWrite(debts, std::move(work));
    const Debt after = co_await task;
    // Reached when the write has succeeded. A refusal or database error leaves done_ empty, and
    // the next call repeats the work with the same paymentId_ and cashId_.
    done_ = after;
    context.customers->notifyChanged();
    co_return after;
}

DebtSaveOperation::DebtSaveOperation()
    : newId_(newUuid())
{
}

QCoro::Task<Debt> DebtSaveOperation::save(Debt debt, LedgerContext context)
{
    if (done_)
        co_return *done_;
    requireWriter(context, AppPermission::manageDebt);
    const SyncCustomerRepository customers = *context.customers;
    const SyncDebtRepository debts = *context.debts;
    // The id drawn in the constructor goes along with edits too; an empty id on the debt is what
    // marks it as new.
    const QString newId = newId_;
    auto work = [customers, debts, debt, newId](OutboxWriteScope& scope) {
        // What an expense owes follows the expense: its amount is changed there.
        Connection& c = scope.connection();
        // An expense and its payable share one id, so the debt's id is looked up among the
        // expenses. A new debt has no id yet and skips this.
        const auto expense = debt.id().isEmpty()
            ? std::nullopt
            : debts.database().expenseDao().getById(c, debt.id());
        const auto stored = expense ? debts.database().debtDao().getById(c, debt.id()) : std::nullopt;
        // Just the amount is locked, and just while the expense is live; other fields of the
        // payable can still be edited. Differences under 0.005 count as rounding: 5000 against
        // 5000.004 passes, 5000 against 5001 is refused. The stored amount is read in this same
        // transaction, and the throw ends it before anything is settled.
        if (expense && expense->isDeleted == 0 && stored
            && std::abs(stored->originalAmount - debt.originalAmount()) >= 0.005)
            throw WriteRefusedException(
                tr2("This debt belongs to an expense: change its amount on the expense.",
                    "Deni hili ni la gharama: badilisha kiasi chake kwenye gharama hiyo."));
        const SettlementOutcome out = settlementOf(scope, customers, debts).editDebt(debt, newId);
        // Here the fallback is the debt as it was passed in, not an empty one as in the payment
        // and the write-off.
        return out.debt.after.value_or(debt);
    };
    auto task = ledgerWrite(debts, std::move(work));
    const Debt stored = co_await task;
    done_ = stored;
    context.customers->notifyChanged();
    co_return stored;
}

QCoro::Task<Debt> DebtWriteOffOperation::writeOff(
    QString debtId, QString reason, QString note, LedgerContext context)
{
    if (done_)
        co_return *done_;
    // Writing off has a right of its own; manageDebt does not cover it.
    requireWriter(context, AppPermission::writeOffDebt);
    const SyncCustomerRepository customers = *context.customers;
    const SyncDebtRepository debts = *context.debts;
    const QString text = writeOffReasonText(reason, note);
    const QString uid = context.uid;
    auto work = [customers, debts, debtId, text, uid](OutboxWriteScope& scope) {
        // The date comes from the write's own scope, as text with the year first and two-digit
        // month and day.
        const QString today
            = DebtStep::localTime(scope).date().toString(QStringLiteral("yyyy-MM-dd"));
        const SettlementOutcome out
            = settlementOf(scope, customers, debts).writeOff(debtId, text, uid, today);
        return out.debt.after.value_or(Debt());
    };
    auto task = ledgerWrite(debts, std::move(work));
    const Debt after = co_await task;
    done_ = after;
    context.customers->notifyChanged();
    co_return after;
}

QCoro::Task<void> DebtDeleteOperation::remove(QString debtId, LedgerContext context)
{
    if (done_)
        co_return;
    // The delete records no user, so the sign-in check is left out; the right and the repositories
    // are still required.
    requireWriter(context, AppPermission::manageDebt, false);
    const SyncCustomerRepository customers = *context.customers;
    const SyncDebtRepository debts = *context.debts;
    auto work = [customers, debts, debtId](OutboxWriteScope& scope) {
        // An expense's payable carries the expense's id; its money goes with the expense.
        const auto expense = debts.database().expenseDao().getById(scope.connection(), debtId);
        // Stricter than the save: a live expense blocks the delete altogether. Once the expense is
        // marked deleted, its payable can be removed here.
        if (expense && expense->isDeleted == 0)
            throw WriteRefusedException(
                tr2("This debt belongs to an expense: edit or delete the expense instead.",
                    "Deni hili ni la gharama: hariri au futa gharama hiyo badala yake."));
        settlementOf(scope, customers, debts).removeDebt(debtId);
    };
    auto task = ledgerWrite(debts, std::move(work));
    co_await task;
    done_ = true;
    context.customers->notifyChanged();
}

} // namespace kivora

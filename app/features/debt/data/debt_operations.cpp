#include "features/debt/data/debt_operations.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/debt_dao.h"
#include "core/services/localization_service.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/money.h"
#include "features/debt/data/customer_debt_sync_service.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/payment_method_accounts.h"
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
    if (const auto spec = PaymentMethodAccounts::specForAccountId(accountId))
        return spec->methodKey;
    return accountName;
}

QString writeOffReasonText(const QString& reason, const QString& note)
{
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
    if (done_)
        co_return *done_;
    requireWriter(context, AppPermission::manageDebt);
    if (!std::isfinite(in.amount) || in.amount <= 0)
        throw WriteRefusedException(tr2("Invalid amount", "Kiasi si halali"));
    if (in.accountId.isEmpty())
        throw WriteRefusedException(
            tr2("Select a payment account", "Chagua akaunti ya malipo"));

    const SyncCustomerRepository customers = *context.customers;
    const SyncDebtRepository debts = *context.debts;
    const QString paymentId = paymentId_;
    const QString cashId = cashId_;
    const QString uid = context.uid;
    auto work = [customers, debts, in, paymentId, cashId, uid](OutboxWriteScope& scope) {
        Connection& c = scope.connection();
        AppDatabase& db = debts.database();
        const QString businessId = debts.businessId();
        const QDateTime now = DebtStep::localTime(scope);
        const std::optional<Debt> shown = DebtStep::liveDebt(c, db.debtDao(), businessId, in.debtId);
        if (shown && !db.debtDao().getPaymentById(c, paymentId)) {
            // The amount may not exceed what is still owed, interest included, as the sheet
            // shows it: to the nearest shilling. An excess under a shilling settles the debt.
            if (in.amount > Money::round(shown->outstandingAmount(now)))
                throw WriteRefusedException(
                    tr2("Exceeds remaining balance", "Inazidi salio linalobaki"));
            if (!CashTransactionStep::accountById(c, db.cashFlowDao(), businessId, in.accountId))
                throw WriteRefusedException(
                    tr2("Select a payment account", "Chagua akaunti ya malipo"));
        }
        DebtPayment::Fields p;
        p.id = paymentId;
        p.amount = in.amount;
        p.date = now.date().toString(QStringLiteral("yyyy-MM-dd"));
        p.method = paymentMethodOfAccount(in.accountId, in.accountName);
        p.note = in.note.trimmed();
        p.recordedBy = uid;
        p.accountId = in.accountId;
        const DebtChange change = debts.addPaymentStep(scope, in.debtId, DebtPayment(p));
        if (!change.written) // recorded by an earlier attempt
            return change.after.value_or(Debt());
        adjustCustomerBalanceForDebtChange(scope, customers, change);
        const Debt& debt = *change.before;
        CashTransaction::Fields t;
        t.id = cashId;
        t.amount = in.amount;
        if (debt.isReceivable()) {
            t.type = CashTransactionType::deposit;
            t.toAccountId = in.accountId;
        } else {
            t.type = CashTransactionType::withdrawal;
            t.fromAccountId = in.accountId;
        }
        t.description = debt.partyName();
        t.reference = debt.id();
        t.date = p.date;
        t.createdBy = uid;
        CashTransactionStep::add(scope, db.cashFlowDao(), businessId, CashTransaction(t));
        return *change.after;
    };
    auto task = ledgerWrite(debts, std::move(work));
    const Debt after = co_await task;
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
    const QString newId = newId_;
    auto work = [customers, debts, debt, newId](OutboxWriteScope& scope) {
        const DebtChange change = debts.saveStep(scope, debt, newId);
        if (change.written)
            adjustCustomerBalanceForDebtChange(scope, customers, change);
        return change.after.value_or(debt);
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
    requireWriter(context, AppPermission::writeOffDebt);
    const SyncCustomerRepository customers = *context.customers;
    const SyncDebtRepository debts = *context.debts;
    const QString text = writeOffReasonText(reason, note);
    const QString uid = context.uid;
    auto work = [customers, debts, debtId, text, uid](OutboxWriteScope& scope) {
        const QString today
            = DebtStep::localTime(scope).date().toString(QStringLiteral("yyyy-MM-dd"));
        const DebtChange change = debts.writeOffStep(scope, debtId, text, uid, today);
        if (change.written)
            adjustCustomerBalanceForDebtChange(scope, customers, change);
        return change.after.value_or(Debt());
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
    requireWriter(context, AppPermission::manageDebt, false);
    const SyncCustomerRepository customers = *context.customers;
    const SyncDebtRepository debts = *context.debts;
    auto work = [customers, debts, debtId](OutboxWriteScope& scope) {
        const DebtChange change = debts.removeStep(scope, debtId);
        if (change.written)
            adjustCustomerBalanceForDebtChange(scope, customers, change);
    };
    auto task = ledgerWrite(debts, std::move(work));
    co_await task;
    done_ = true;
    context.customers->notifyChanged();
}

} // namespace kivora

/*
 * Records a customer's payment and changes a credit limit, each as an object that remembers its
 * result and repeats it when called again. A payment first passes its checks, then writes debts,
 * balance and cash deposit in one scope. Listeners, the payment document and the audit log follow
 * once that write is done, so a failed write leaves no trace in them.
 */
#include "features/debt/data/customer_payment.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "core/platform/cloud_field_value.h"
#include "core/services/localization_service.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/money.h"
#include "features/debt/data/customer_debt_sync_service.h"
#include "ledger/cash_transaction_step.h"
#include "ledger/write_refusal.h"

#include <cmath>

namespace kivora {

// The ids belong to the object, not to a call: recording again on the same object after a failure
// reuses them, which lets the write recognise an earlier attempt.
CustomerPayment::CustomerPayment()
    : key_(newUuid())
    , cashId_(newUuid())
{
}

QCoro::Task<CustomerPayment::Result> CustomerPayment::record(Input in, LedgerContext context)
{
    if (done_)
        co_return *done_;
    requireRight(context, AppPermission::viewDebt);
    requireRight(context, AppPermission::manageDebt);
    if (!context.customers || !context.debts)
        throw WriteRefusedException(
            tr2("No business is selected.", "Hakuna biashara iliyochaguliwa."));
    // The finite check is needed beside the comparison, since NaN is not <= 0 and infinity is
    // positive.
    if (!std::isfinite(in.amount) || in.amount <= 0)
        throw WriteRefusedException(tr2("Invalid amount", "Kiasi si halali"));
    if (in.accountId.isEmpty())
        throw WriteRefusedException(tr2("Select a payment account", "Chagua akaunti ya malipo"));

    // The work gets copies of all it needs, so it refers neither to this object nor to the
    // context.
    const SyncCustomerRepository customers = *context.customers;
    const SyncDebtRepository debts = *context.debts;
    const QString key = key_;
    const QString cashId = cashId_;
    const QString uid = context.uid;
    const QString method = paymentMethodOfAccount(in.accountId, in.accountName);
    const QString note = in.note.trimmed();
    auto work = [customers, debts, in, key, cashId, uid, method, note](
                    OutboxWriteScope& scope) -> std::optional<Result> {
        Connection& c = scope.connection();
        AppDatabase& db = customers.database();
        const QString businessId = customers.businessId();
        // The deposit is written in the same scope as the debt payments and the balance step, so
        // finding its id means the whole payment is already there. Running on would take the money
        // off the balance twice.
        if (db.cashFlowDao().getTransactionById(c, cashId))
            return std::nullopt; // written by an earlier attempt
        if (!CashTransactionStep::accountById(c, db.cashFlowDao(), businessId, in.accountId))
            throw WriteRefusedException(tr2("Select a payment account", "Chagua akaunti ya malipo"));
        const QString customerId = in.customer.id();
        const AppliedCustomerPayment applied = applyCustomerPaymentToDebts(
            scope, debts, customerId, method, note, uid, in.amount, key);
        // The balance falls by balanceFall and not by the amount paid, because interest is never
        // part of the balance. The deposit below still carries the full amount: 400 paid may lower
        // the balance by 370 while the account receives 400.
        customers.adjustBalanceStep(scope, customerId, -applied.balanceFall);
        CashTransaction::Fields t;
        t.id = cashId;
        t.type = CashTransactionType::deposit;
        t.amount = in.amount;
        t.toAccountId = in.accountId;
        t.description = in.customer.name();
        t.reference = customerId;
        t.date = DebtStep::localTime(scope).date().toString(QStringLiteral("yyyy-MM-dd"));
        t.createdBy = uid;
        CashTransactionStep::add(scope, db.cashFlowDao(), businessId, CashTransaction(t));
        return Result { applied.applied, applied.unapplied, applied.balanceFall };
    };
    OfflineFirstWriter writer(customers.database(), customers.policy(), customers.clock());
    auto task = writer.write(std::move(work));
    const std::optional<Result> written = co_await task;
    // Set only after the write has returned, so an exception leaves the object free to try again.
    // A payment found already written yields a default Result.
    done_ = written.value_or(Result {});
    context.customers->notifyChanged();
    // The payment was already there, so no second payment document or audit entry is made for it.
    if (!written)
        co_return *done_;

    if (!uid.isEmpty() && !customers.businessId().isEmpty() && context.addPaymentDocument) {
        context.addPaymentDocument(in.customer.id(),
            QVariantMap { { QStringLiteral("amount"), in.amount },
                { QStringLiteral("method"), method }, { QStringLiteral("note"), note },
                { QStringLiteral("paidAt"), CloudFieldValue::serverTimestamp() },
                { QStringLiteral("recordedBy"), uid } });
    }
    if (context.audit) {
        context.audit->log(CustomerAuditAction::updated, in.customer.id(), in.customer.name(),
            QStringLiteral("balance:") + Money::doubleText(in.outstanding),
            QStringLiteral("balance:") + Money::doubleText(in.outstanding - in.amount));
    }
    co_return *done_;
}

QCoro::Task<Customer> CreditLimitChange::apply(
    Customer customer, double newLimit, LedgerContext context)
{
    if (done_)
        co_return *done_;
    requireRight(context, AppPermission::grantCredit);
    if (!context.customers)
        throw WriteRefusedException(
            tr2("No business is selected.", "Hakuna biashara iliyochaguliwa."));
    // Zero is accepted as a limit; negative, infinite and NaN values are refused.
    if (!std::isfinite(newLimit) || newLimit < 0)
        throw WriteRefusedException(
            tr2("Enter a valid credit limit.", "Weka kikomo halali cha mkopo."));
    // Taken from the customer passed in, before the save, as the old value for the audit entry.
    const double previous = customer.creditLimit();
    auto task = context.customers->save(customer.copyWith({ .creditLimit = newLimit }));
    const Customer saved = co_await task;
    // Remembered once the save has succeeded, so a repeated call returns this customer without
    // saving or logging again, and a failed one can be retried.
    done_ = saved;
    if (context.audit)
        context.audit->log(CustomerAuditAction::creditLimitChanged, saved.id(), saved.name(),
            QVariant(previous), QVariant(newLimit));
    co_return saved;
}

} // namespace kivora

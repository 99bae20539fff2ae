#pragma once

#include "ledger/debt_step.h"
#include "ledger/sale_settlement.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include <optional>
#include <vector>

namespace kivora {

class OutboxWriteScope;
class SyncCustomerRepository;
class SyncDebtRepository;

// The rules that keep a customer's balance equal to what they owe: the sum of the
// contributions of their open receivables, less what they paid that no debt took.

// The settlement step of the debts' business, moving balances through `customers`.
SaleSettlement settlementOf(
    OutboxWriteScope& scope, const SyncCustomerRepository& customers, const SyncDebtRepository& debts);

// What a debt adds to its customer's balance: a receivable with a party, not written off and
// not paid, contributes its principal less what was paid, never below 0. Interest is shown on
// the debt but never part of the balance: adding it only here and there would leave credit
// that nobody paid.
double balanceContribution(const std::optional<Debt>& debt);

// Moves each customer's balance by the change of the debt's contribution (one call when the
// same customer is on both sides, none when nothing changed), inside the caller's
// transaction. A refused balance change (a missing customer) fails the whole operation.
void adjustCustomerBalanceForDebtChange(OutboxWriteScope& scope,
    const SyncCustomerRepository& customers, const std::optional<Debt>& before,
    const std::optional<Debt>& after);
inline void adjustCustomerBalanceForDebtChange(
    OutboxWriteScope& scope, const SyncCustomerRepository& customers, const DebtChange& change)
{
    adjustCustomerBalanceForDebtChange(scope, customers, change.before, change.after);
}

// The same as a write of its own, for a caller whose debt change is already committed (its
// failure reaches the caller; nothing of it is written then).
QCoro::Task<void> adjustCustomerBalanceForDebtChange(std::shared_ptr<SyncCustomerRepository> customers,
    std::optional<Debt> before, std::optional<Debt> after);

struct AppliedCustomerPayment {
    double applied = 0.0; // taken by debts, interest included
    double unapplied = 0.0; // taken by no debt: it stays as credit
    // The fall of the customer's balance: the fall of the debts' contributions plus the
    // unapplied part.
    double balanceFall = 0.0;
    std::vector<DebtChange> changes {};
};

// Spreads a customer's payment over their open receivables, earliest due date first (as
// text: an empty one first), each taking at most what it still owes with interest, as debt
// payments dated on the operation's day with no account, through the settlement step (each
// sale-linked debt raises its sale). The payment ids follow from `paymentKey` and the debt, so
// a retry finds the payments it wrote. Moves no balance: `balanceFall` is the caller's.
AppliedCustomerPayment applyCustomerPaymentToDebts(OutboxWriteScope& scope,
    const SyncDebtRepository& debts, const QString& customerId, const QString& method,
    const QString& note, const QString& recordedBy, double amount, const QString& paymentKey);

// The id of the debt payment that a keyed operation records on one debt.
QString keyedPaymentId(const QString& paymentKey, const QString& debtId);

} // namespace kivora

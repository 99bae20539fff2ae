/*
 * Keeps customer balances in step with their debts. A debt change is turned into balance steps,
 * either inside a caller's write scope or as a write of its own. A customer's payment is spread
 * over open debts through the settlement step, whose balance changes are summed and handed back,
 * so the caller has to move the balance itself.
 */
#include "features/debt/data/customer_debt_sync_service.h"

#include "core/database/app_database.h"
#include "core/database/daos/debt_dao.h"
#include "core/sync/outbox_write_scope.h"
#include "features/customer/data/sync_customer_repository.h"
#include "features/debt/data/sync_debt_repository.h"
#include "ledger/debt_mapper.h"

#include <QUuid>

#include <algorithm>
#include <utility>

namespace kivora {

SaleSettlement settlementOf(
    OutboxWriteScope& scope, const SyncCustomerRepository& customers, const SyncDebtRepository& debts)
{
    // The repository is copied into the callback, which therefore does not depend on the lifetime
    // of the reference passed in.
    return SaleSettlement(scope, debts.database(), debts.businessId(),
        [customers](OutboxWriteScope& s, const QString& id, double delta) {
            customers.adjustBalanceStep(s, id, delta);
        });
}

double balanceContribution(const std::optional<Debt>& debt)
{
    return SaleSettlement::balanceContribution(debt);
}

void adjustCustomerBalanceForDebtChange(OutboxWriteScope& scope,
    const SyncCustomerRepository& customers, const std::optional<Debt>& before,
    const std::optional<Debt>& after)
{
    // Changes are gathered per customer before any is applied. A debt going from 500 to 300 gives
    // -500 and +300, merged into one step of -200; if it moved to another customer, the first gets
    // -500 and the second +300.
    std::vector<std::pair<QString, double>> deltas;
    const auto add = [&deltas](const QString& id, double delta) {
        for (auto& entry : deltas)
            if (entry.first == id) {
                entry.second += delta;
                return;
            }
        deltas.emplace_back(id, delta);
    };
    // Reading the party is valid because an absent debt contributes 0 and never gets here.
    if (const double c1 = balanceContribution(before); c1 != 0)
        add(before->partyId(), -c1);
    if (const double c2 = balanceContribution(after); c2 != 0)
        add(after->partyId(), c2);
    for (const auto& [id, delta] : deltas)
        if (delta != 0)
            customers.adjustBalanceStep(scope, id, delta);
}

QCoro::Task<void> adjustCustomerBalanceForDebtChange(std::shared_ptr<SyncCustomerRepository> customers,
    std::optional<Debt> before, std::optional<Debt> after)
{
    // Skips opening a write when neither side touches a balance.
    if (balanceContribution(before) == 0 && balanceContribution(after) == 0)
        co_return;
    const SyncCustomerRepository repo = *customers;
    OfflineFirstWriter writer(repo.database(), repo.policy(), repo.clock());
    auto task = writer.write([repo, before, after](OutboxWriteScope& scope) {
        adjustCustomerBalanceForDebtChange(scope, repo, before, after);
    });
    co_await task;
    // Reached only when the write succeeded; a failure leaves through the await above.
    customers->notifyChanged();
}

QString keyedPaymentId(const QString& paymentKey, const QString& debtId)
{
    // A version 5 UUID is computed from its inputs, so the same key and debt give the same id
    // again. The key has to be UUID text: other text parses to the null UUID, and the ids would no
    // longer differ between payments.
    return QUuid::createUuidV5(QUuid(paymentKey), debtId).toString(QUuid::WithoutBraces);
}

AppliedCustomerPayment applyCustomerPaymentToDebts(OutboxWriteScope& scope,
    const SyncDebtRepository& debts, const QString& customerId, const QString& method,
    const QString& note, const QString& recordedBy, double amount, const QString& paymentKey)
{
    AppliedCustomerPayment result;
    // The negated comparison also turns away NaN. The result then stays all zero, unapplied
    // included.
    if (customerId.isEmpty() || !(amount > 0))
        return result;
    Connection& c = scope.connection();
    const DebtDao& dao = debts.database().debtDao();
    const QDateTime now = DebtStep::localTime(scope);
    const QString today = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    double remaining = amount;
    // The debts' balance changes are summed into one fall, moved by the caller.
    double fall = 0.0;
    // The settlement reports a falling balance as a negative delta, so subtracting it makes the
    // sum positive.
    SaleSettlement settle(scope, debts.database(), debts.businessId(),
        [&fall](OutboxWriteScope&, const QString&, double delta) { fall -= delta; });
    for (const DebtsTableData& row : dao.openReceivables(c, debts.businessId(), customerId)) {
        if (!(remaining > 0))
            break;
        const Debt debt = DebtMapper::fromRow(row);
        if (debt.status() == DebtStatus::paid || debt.isFullyPaid(now))
            continue;
        const double share = std::min(remaining, debt.outstandingAmount(now));
        if (!(share > 0))
            continue;
        SettlementReceipt r;
        r.paymentId = keyedPaymentId(paymentKey, debt.id());
        r.amount = share;
        r.date = today;
        r.method = method;
        r.note = note;
        r.recordedBy = recordedBy;
        SettlementOutcome out = settle.payDebt(debt.id(), r);
        DebtChange change = std::move(out.debt);
        result.applied += share;
        remaining -= share;
        result.changes.push_back(std::move(change));
    }
    result.unapplied = std::max(remaining, 0.0);
    // Paying 400 on one debt with principal 300 and interest 30 applies 330 and leaves 70
    // unapplied. The contribution falls by 300 only, so the balance falls by 370.
    result.balanceFall = fall + result.unapplied;
    return result;
}

} // namespace kivora

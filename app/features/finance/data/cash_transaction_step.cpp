/*
 * Records a cash transaction as one step of a larger local write: it stores the row, moves the
 * balances of the affected accounts and queues the transaction for the cloud. All of it goes
 * through the caller's write scope.
 */
#include "features/finance/data/cash_transaction_step.h"

#include "core/database/daos/cash_flow_dao.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"

namespace kivora {

QString CashTransactionStep::add(OutboxWriteScope& scope, const CashFlowDao& dao,
    const QString& businessId, const CashTransaction& transaction)
{
    Connection& c = scope.connection();
    const QString id = transaction.id().isEmpty() ? newUuid() : transaction.id();
    // An id that is already stored ends the step before any balance moves, so repeating a call
    // with the same id neither counts the money twice nor queues it again.
    if (dao.getTransactionById(c, id))
        return id;
    // From here on the copy is used, so row and queued payload carry the same id even when it was
    // just made.
    const CashTransaction saved = transaction.copyWith({ .id = id });
    CashTransactionsTableCompanion row;
    row.id = id;
    row.businessId = businessId;
    row.type = saved.type();
    row.amount = saved.amount();
    row.fromAccountId = saved.fromAccountId();
    row.toAccountId = saved.toAccountId();
    row.description = saved.description();
    row.date = saved.date();
    row.reference = saved.reference();
    row.activityCategory = saved.fields().activityCategory;
    row.createdBy = saved.fields().createdBy;
    row.createdAt = scope.now();
    row.updatedAt = scope.now();
    row.serverUpdatedAt = std::optional<qint64>();
    row.syncStatus = outbox::rowStatus::pendingCreate;
    row.isDeleted = qint64(0);
    dao.upsertTransaction(c, row);
    for (const CashTransaction::BalanceEffect& effect : saved.balanceEffects())
        dao.adjustAccountBalance(c, businessId, effect.accountId, effect.delta);
    scope.enqueue(outbox::entity::cashTransaction, id, outbox::op::create,
        QString::fromUtf8(OrderedJson::write(saved.toFirestore())), 1);
    return id;
}

// A deleted account counts as missing. Only id, name, type and balance are filled, so the result
// shouldn't be written back as a whole account.
std::optional<CashAccount> CashTransactionStep::accountById(
    Connection& c, const CashFlowDao& dao, const QString& businessId, const QString& id)
{
    const auto row = dao.getAccountById(c, businessId, id);
    if (!row || row->isDeleted != 0)
        return std::nullopt;
    CashAccount::Fields f;
    f.id = row->id;
    f.name = row->name;
    f.type = row->type;
    f.balance = row->balance;
    return CashAccount(f);
}

} // namespace kivora

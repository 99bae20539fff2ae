/*
 * Records a movement of money in the local database together with the account balances it changes,
 * inside a transaction the caller owns. A movement made on this device is stored as pending and
 * queued for upload, while one the cloud already holds is stored as synced with nothing queued. In
 * both cases an id already stored stops the work before the balances move, so a repeat does not
 * count the money twice.
 */
#include "ledger/cash_transaction_step.h"

#include "core/database/daos/cash_flow_dao.h"
#include "core/database/daos/dao_support.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"
#include "ledger/cash_mappers.h"

#include <cmath>

namespace kivora {

QString CashTransactionStep::add(OutboxWriteScope& scope, const CashFlowDao& dao,
    const QString& businessId, const CashTransaction& transaction)
{
    if (businessId.isEmpty())
        throw CashWriteRefused("No business to record the money in.");
    Connection& c = scope.connection();
    const QString id = transaction.id().isEmpty() ? newUuid() : transaction.id();
    // This comes before the amount and account checks, so a retry still gets its id back when the
    // account has been deleted since the first attempt.
    if (dao::existsById(c, dao.cashTransactionsTable(), id))
        return id;
    if (!std::isfinite(transaction.amount()))
        throw CashWriteRefused("The amount is not a number.");
    const CashTransaction saved = transaction.copyWith({ .id = id });
    const QList<CashTransaction::BalanceEffect> effects = saved.balanceEffects();
    // Every effect is checked before the first write. With two effects, a bad second account must
    // not leave the first balance already moved.
    for (const CashTransaction::BalanceEffect& effect : effects) {
        if (effect.accountId.isEmpty() || !dao.hasLiveAccount(c, businessId, effect.accountId))
            throw CashWriteRefused("The account of this money is missing or deleted.");
    }
    dao.upsertTransaction(c,
        CashTransactionMapper::toCompanion(saved, businessId, scope.now(), std::nullopt,
            outbox::rowStatus::pendingCreate, scope.now()));
    for (const CashTransaction::BalanceEffect& effect : effects)
        dao.adjustAccountBalance(c, businessId, effect.accountId, effect.delta);
    // The document is built from the copy that carries the id, so the row and the queue entry name
    // the same transaction.
    scope.enqueue(outbox::entity::cashTransaction, id, outbox::op::create,
        OrderedJson::text(saved.toFirestore()), 1);
    return id;
}

bool CashTransactionStep::mirrorCommitted(Connection& c, const CashFlowDao& dao,
    const QString& businessId, const CashTransaction& transaction, qint64 nowMs)
{
    if (businessId.isEmpty())
        throw CashWriteRefused("No business to record the money in.");
    if (!std::isfinite(transaction.amount()))
        throw CashWriteRefused("The amount is not a number.");
    // Without an id a repeat could not be recognised, so such a transaction is not written.
    if (transaction.id().isEmpty() || dao::existsById(c, dao.cashTransactionsTable(), transaction.id()))
        return false;
    dao.upsertTransaction(c,
        CashTransactionMapper::toCompanion(
            transaction, businessId, nowMs, std::nullopt, outbox::rowStatus::synced, nowMs));
    for (const CashTransaction::BalanceEffect& effect : transaction.balanceEffects())
        dao.adjustAccountBalance(c, businessId, effect.accountId, effect.delta);
    return true;
}

std::optional<CashAccount> CashTransactionStep::accountById(
    Connection& c, const CashFlowDao& dao, const QString& businessId, const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    const auto row = dao.getAccountById(c, businessId, id);
    // The lookup can return a deleted row, which counts as no account here.
    if (!row || row->isDeleted != 0)
        return std::nullopt;
    return CashAccountMapper::fromRow(*row);
}

} // namespace kivora

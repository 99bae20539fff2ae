/*
 * Stores and reads cash accounts, cash transactions and daily reconciliations. Reads and writes
 * run on the Connection the caller passes, so several calls can share one transaction, while the
 * watch methods hand a query to db_ instead. Deletion sets is_deleted and keeps the row: the lists
 * and watches filter on it, the lookups by id do not. Storing a transaction does not touch
 * balances; the caller adjusts them with adjustAccountBalance, best within the same transaction.
 */
#include "core/database/daos/cash_flow_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"

namespace kivora {

namespace {
// Callers must bind the business id first, then the row id.
const QString byBusinessAndId = QStringLiteral("business_id = ? AND id = ?");
} // namespace

CashFlowDao::CashFlowDao(AppDatabase& db)
    : db_(db)
    , accounts_(db.cashAccountsTable())
    , transactions_(db.cashTransactionsTable())
    , reconciliations_(db.dailyReconciliationsTable())
{
}

void CashFlowDao::upsertAccount(Connection& c, const CashAccountsTableCompanion& row) const
{
    // A conflict on the primary key updates just the columns present in row; absent ones keep
    // their stored values.
    c.upsert(accounts_, row);
}

std::optional<CashAccountsTableData> CashFlowDao::getAccountById(
    Connection& c, const QString& businessId, const QString& accountId) const
{
    return c.selectOne(
        accounts_, QStringLiteral("WHERE ") + byBusinessAndId, { businessId, accountId });
}

bool CashFlowDao::markAccountSynced(Connection& c, const QString& businessId,
    const QString& accountId, qint64 serverTime, std::optional<qint64> pushedVersion) const
{
    return dao::markSyncedWhere(
        c, accounts_, serverTime, byBusinessAndId, { businessId, accountId }, pushedVersion);
}

void CashFlowDao::softDeleteAccount(
    Connection& c, const QString& businessId, const QString& accountId) const
{
    dao::softDeleteWhere(c, accounts_, byBusinessAndId, { businessId, accountId });
}

// Sets the deleted flag, the synced status and the server time in one UPDATE, so no reader sees
// one without the others. An account that is not stored stays absent, as no row matches.
void CashFlowDao::applyRemoteAccountDeletion(
    Connection& c, const QString& businessId, const QString& accountId, qint64 serverTime) const
{
    CashAccountsTableCompanion changes;
    changes.isDeleted = qint64(1);
    changes.syncStatus = dao::syncedStatus();
    changes.serverUpdatedAt = std::optional<qint64>(serverTime);
    changes.updatedAt = dao::nowMillis();
    c.update(accounts_, changes, byBusinessAndId, { businessId, accountId });
}

// Adds inside SQL, so no earlier read can go stale: a stored 100 with delta -30 becomes 70. The
// sync status is not changed, and an unknown account is passed over without an error.
void CashFlowDao::adjustAccountBalance(
    Connection& c, const QString& businessId, const QString& accountId, double delta) const
{
    c.execute(QStringLiteral("UPDATE cash_accounts SET balance = balance + ?, updated_at = ? "
                             "WHERE business_id = ? AND id = ?"),
        { delta, dao::nowMillis(), businessId, accountId });
}

void CashFlowDao::updateAccountLastReconciled(
    Connection& c, const QString& businessId, const QString& accountId, const QString& date) const
{
    CashAccountsTableCompanion changes;
    // Overwrites without comparing, so an earlier date can replace a later one.
    changes.lastReconciled = date;
    changes.updatedAt = dao::nowMillis();
    c.update(accounts_, changes, byBusinessAndId, { businessId, accountId });
}

WatchStream<std::vector<CashAccountsTableData>> CashFlowDao::watchAccounts(
    const QString& businessId) const
{
    // The query holds this pointer and its own copy of the id, so the table object must outlive
    // the stream.
    const CashAccountsTableTable* table = &accounts_;
    return db_.watch([table, businessId](Connection& c) {
        return c.select(*table,
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY name ASC"),
            { businessId });
    });
}

void CashFlowDao::upsertTransaction(Connection& c, const CashTransactionsTableCompanion& row) const
{
    c.upsert(transactions_, row);
}

bool CashFlowDao::hasLiveAccount(
    Connection& c, const QString& businessId, const QString& accountId) const
{
    // SELECT 1 yields a value when a row matches, and scalar gives NULL when none does. A
    // soft-deleted account counts as missing.
    return !c.scalar(QStringLiteral("SELECT 1 FROM cash_accounts WHERE ") + byBusinessAndId
                   + QStringLiteral(" AND is_deleted = 0"),
                 { businessId, accountId })
                .isNull();
}

std::optional<CashTransactionsTableData> CashFlowDao::getTransactionById(
    Connection& c, const QString& transactionId) const
{
    return dao::selectById(c, transactions_, transactionId);
}

void CashFlowDao::markTransactionSynced(
    Connection& c, const QString& transactionId, qint64 serverTime) const
{
    // Matches on the id alone, unlike the account and reconciliation versions, which also require
    // the business.
    dao::markSyncedWhere(c, transactions_, serverTime, QStringLiteral("id = ?"), { transactionId });
}

WatchStream<std::vector<CashTransactionsTableData>> CashFlowDao::watchTransactions(
    const QString& businessId) const
{
    const CashTransactionsTableTable* table = &transactions_;
    return db_.watch([table, businessId](Connection& c) {
        // created_at orders the transactions that share a date, newest first.
        return c.select(*table,
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 "
                           "ORDER BY date DESC, created_at DESC"),
            { businessId });
    });
}

// Turns the prefix into a half-open text range. For "2026-03" the end is "2026-04", so
// "2026-03-31" is inside and "2026-04-01" is not. An empty prefix leaves both bounds empty and
// matches nothing.
std::vector<CashTransactionsTableData> CashFlowDao::selectTransactionsWithDatePrefix(
    Connection& c, const QString& businessId, const QString& datePrefix) const
{
    // "2026-03." is the first text after every "2026-03-…" one ('.' follows '-').
    QString end = datePrefix;
    if (!end.isEmpty())
        end[end.size() - 1] = QChar(end.back().unicode() + 1);
    return c.select(transactions_,
        QStringLiteral("WHERE business_id = ? AND date >= ? AND date < ? AND is_deleted = 0 "
                       "ORDER BY date DESC, created_at DESC"),
        { businessId, datePrefix, end });
}

std::vector<CashTransactionsTableData> CashFlowDao::selectAccountTransactions(
    Connection& c, const QString& businessId, const QString& accountId) const
{
    // A transfer shows up for both of its accounts, so the id is bound twice, once for each side.
    return c.select(transactions_,
        QStringLiteral("WHERE business_id = ? AND (from_account_id = ? OR to_account_id = ?) "
                       "AND is_deleted = 0 ORDER BY date DESC, created_at DESC"),
        { businessId, accountId, accountId });
}

void CashFlowDao::upsertReconciliation(
    Connection& c, const DailyReconciliationsTableCompanion& row) const
{
    c.upsert(reconciliations_, row);
}

std::optional<DailyReconciliationsTableData> CashFlowDao::getReconciliationById(
    Connection& c, const QString& businessId, const QString& reconciliationId) const
{
    // Finds soft-deleted reconciliations too.
    return c.selectOne(reconciliations_, QStringLiteral("WHERE ") + byBusinessAndId,
        { businessId, reconciliationId });
}

void CashFlowDao::markReconciliationSynced(Connection& c, const QString& businessId,
    const QString& reconciliationId, qint64 serverTime) const
{
    dao::markSyncedWhere(
        c, reconciliations_, serverTime, byBusinessAndId, { businessId, reconciliationId });
}

WatchStream<std::vector<DailyReconciliationsTableData>> CashFlowDao::watchReconciliations(
    const QString& businessId) const
{
    const DailyReconciliationsTableTable* table = &reconciliations_;
    return db_.watch([table, businessId](Connection& c) {
        return c.select(*table,
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY date DESC"),
            { businessId });
    });
}

} // namespace kivora

/*
 * Reads and writes the cash accounts, transactions and reconciliations of one business. A write
 * maps a record to a table companion, adding the business id, and passes it to the DAO on the
 * caller's connection. A watch method returns a stream whose callback runs a query and maps the
 * rows to records. Those callbacks capture copies of the query values and pointers obtained from
 * the DAO, not this object, so a stream does not depend on the repository staying alive, but what
 * the pointers refer to must.
 */
#include "features/finance/data/local_cash_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/cash_flow_dao.h"
#include "ledger/cash_mappers.h"

namespace kivora {

namespace {

// Record is named at the call while Row and Map are deduced. The output keeps the order of the
// rows, so the ordering chosen by a query reaches the listener.
template <class Record, class Row, class Map>
std::vector<Record> mapRows(const std::vector<Row>& rows, Map map)
{
    std::vector<Record> out;
    out.reserve(rows.size());
    for (const Row& row : rows)
        out.push_back(map(row));
    return out;
}

} // namespace

// The DAO is held by pointer and not owned, so it must outlive the repository.
LocalCashRepository::LocalCashRepository(const CashFlowDao& dao, QString businessId)
    : dao_(&dao)
    , businessId_(std::move(businessId))
{
}

// The mapper takes serverUpdatedAt before syncStatus and nowMs, while this method takes it last so
// that it can default to none. Keep the two orders apart when adding a parameter.
void LocalCashRepository::upsertAccount(Connection& c, const CashAccount& account,
    qint64 createdAtMs, qint64 localVersion, const QString& syncStatus, qint64 nowMs,
    std::optional<qint64> serverUpdatedAt) const
{
    dao_->upsertAccount(c,
        CashAccountMapper::toCompanion(
            account, businessId_, createdAtMs, localVersion, serverUpdatedAt, syncStatus, nowMs));
}

std::optional<CashAccountsTableData> LocalCashRepository::getRawAccountById(
    Connection& c, const QString& id) const
{
    return dao_->getAccountById(c, businessId_, id);
}

// Builds on the raw lookup and hides rows marked deleted. A caller that has to tell a deleted
// account from a missing one needs getRawAccountById.
std::optional<CashAccount> LocalCashRepository::getAccountById(
    Connection& c, const QString& id) const
{
    const auto row = getRawAccountById(c, id);
    if (!row || row->isDeleted != 0)
        return std::nullopt;
    return CashAccountMapper::fromRow(*row);
}

// Takes a change to the balance, not a new balance, and leaves applying it to the DAO.
void LocalCashRepository::adjustAccountBalance(Connection& c, const QString& id, double delta) const
{
    dao_->adjustAccountBalance(c, businessId_, id, delta);
}

void LocalCashRepository::updateAccountLastReconciled(
    Connection& c, const QString& id, const QString& date) const
{
    dao_->updateAccountLastReconciled(c, businessId_, id, date);
}

void LocalCashRepository::softDeleteAccount(Connection& c, const QString& id) const
{
    dao_->softDeleteAccount(c, businessId_, id);
}

void LocalCashRepository::markAccountSynced(Connection& c, const QString& id, qint64 serverMs) const
{
    dao_->markAccountSynced(c, businessId_, id, serverMs);
}

// Unlike an account, a transaction is stored without a local version, so there is none to pass
// here.
void LocalCashRepository::upsertTransaction(Connection& c, const CashTransaction& transaction,
    qint64 createdAtMs, const QString& syncStatus, qint64 nowMs,
    std::optional<qint64> serverUpdatedAt) const
{
    dao_->upsertTransaction(c,
        CashTransactionMapper::toCompanion(
            transaction, businessId_, createdAtMs, serverUpdatedAt, syncStatus, nowMs));
}

// The DAO call takes the id alone here, whereas the account and reconciliation calls also take the
// business id.
void LocalCashRepository::markTransactionSynced(
    Connection& c, const QString& id, qint64 serverMs) const
{
    dao_->markTransactionSynced(c, id, serverMs);
}

void LocalCashRepository::upsertReconciliation(Connection& c,
    const DailyReconciliation& reconciliation, qint64 createdAtMs, const QString& syncStatus,
    qint64 nowMs, std::optional<qint64> serverUpdatedAt) const
{
    dao_->upsertReconciliation(c,
        ReconciliationMapper::toCompanion(
            reconciliation, businessId_, createdAtMs, serverUpdatedAt, syncStatus, nowMs));
}

// Hands back the row just as the DAO gives it, without the deleted check that getAccountById
// makes.
std::optional<DailyReconciliationsTableData> LocalCashRepository::getRawReconciliationById(
    Connection& c, const QString& id) const
{
    return dao_->getReconciliationById(c, businessId_, id);
}

void LocalCashRepository::markReconciliationSynced(
    Connection& c, const QString& id, qint64 serverMs) const
{
    dao_->markReconciliationSynced(c, businessId_, id, serverMs);
}

WatchStream<std::vector<CashAccount>> LocalCashRepository::watchAccounts() const
{
    const CashAccountsTableTable* table = &dao_->cashAccountsTable();
    // The callback runs later and perhaps repeatedly, so it gets its own copy of the id; capturing
    // the member would tie the stream to this object.
    const QString businessId = businessId_;
    return dao_->attachedDatabase().watch(
        { table->entityName() }, [table, businessId](Connection& c) {
            return mapRows<CashAccount>(
                c.select(*table,
                    QStringLiteral("WHERE business_id = ? AND is_deleted = 0 "
                                   "ORDER BY name ASC"),
                    { businessId }),
                CashAccountMapper::fromRow);
        });
}

WatchStream<std::vector<CashTransaction>> LocalCashRepository::watchTransactions() const
{
    const CashTransactionsTableTable* table = &dao_->cashTransactionsTable();
    const QString businessId = businessId_;
    // Naming the table tells the watch which data the query depends on. The name must match the
    // table selected in the callback.
    return dao_->attachedDatabase().watch(
        { table->entityName() }, [table, businessId](Connection& c) {
            return mapRows<CashTransaction>(
                c.select(*table,
                    QStringLiteral("WHERE business_id = ? AND is_deleted = 0 "
                                   "ORDER BY date DESC, created_at DESC"),
                    { businessId }),
                CashTransactionMapper::fromRow);
        });
}

WatchStream<std::vector<CashTransaction>> LocalCashRepository::watchTransactionsInMonth(const QDate& month) const
{
    const CashFlowDao* dao = dao_;
    const QString businessId = businessId_;
    // March 2024 gives "2024-03-". The zero padding matches the month as cashDateText writes it;
    // an unpadded "2024-3-" would match none of those dates. The closing dash ends the month part.
    const QString prefix = QStringLiteral("%1-%2-").arg(month.year(), 4, 10, QLatin1Char('0')).arg(month.month(), 2, 10, QLatin1Char('0'));
    // The DAO itself is captured here, because the query is one of its methods and not a select on
    // the table written out in place.
    return dao_->attachedDatabase().watch({ dao_->cashTransactionsTable().entityName() }, [dao, businessId, prefix](Connection& c) {
        return mapRows<CashTransaction>(
            dao->selectTransactionsWithDatePrefix(c, businessId, prefix), CashTransactionMapper::fromRow);
    });
}

WatchStream<std::vector<CashTransaction>> LocalCashRepository::watchAccountTransactions(const QString& accountId) const
{
    const CashFlowDao* dao = dao_;
    const QString businessId = businessId_;
    // The account id is captured by value, since the caller's string behind the reference may be
    // gone when the query runs again.
    return dao_->attachedDatabase().watch({ dao_->cashTransactionsTable().entityName() }, [dao, businessId, accountId](Connection& c) {
        return mapRows<CashTransaction>(
            dao->selectAccountTransactions(c, businessId, accountId), CashTransactionMapper::fromRow);
    });
}

WatchStream<std::vector<DailyReconciliation>> LocalCashRepository::watchReconciliations() const
{
    const DailyReconciliationsTableTable* table = &dao_->dailyReconciliationsTable();
    const QString businessId = businessId_;
    // Date is the only sort key, so reconciliations sharing a date come in no promised order.
    return dao_->attachedDatabase().watch(
        { table->entityName() }, [table, businessId](Connection& c) {
            return mapRows<DailyReconciliation>(
                c.select(*table,
                    QStringLiteral("WHERE business_id = ? AND "
                                   "is_deleted = 0 ORDER BY date DESC"),
                    { businessId }),
                ReconciliationMapper::fromRow);
        });
}

} // namespace kivora

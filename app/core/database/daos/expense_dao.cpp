/*
 * Stores, finds, marks and soft-deletes single expenses by id on the caller's connection, while
 * watchAll hands its query to the database object, which supplies the connection.
 */
#include "core/database/daos/expense_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"

namespace kivora {

ExpenseDao::ExpenseDao(AppDatabase& db)
    : db_(db)
    , expenses_(db.expensesTable())
{
}

void ExpenseDao::upsert(Connection& c, const ExpensesTableCompanion& row) const
{
    c.upsert(expenses_, row);
}

std::optional<ExpensesTableData> ExpenseDao::getById(Connection& c, const QString& id) const
{
    return dao::selectById(c, expenses_, id);
}

bool ExpenseDao::markSynced(
    Connection& c, const QString& id, qint64 serverTime, std::optional<qint64> pushedVersion) const
{
    // When the row has become newer than pushedVersion, it is not marked, so an edit made during
    // the push is not mistaken for sent.
    return dao::markSyncedWhere(
        c, expenses_, serverTime, QStringLiteral("id = ?"), { id }, pushedVersion);
}

void ExpenseDao::softDelete(Connection& c, const QString& id) const
{
    dao::softDeleteWhere(c, expenses_, QStringLiteral("id = ?"), { id });
}

WatchStream<std::vector<ExpensesTableData>> ExpenseDao::watchAll(const QString& businessId) const
{
    // Captured instead of `this`, so the stream relies on the table definition staying alive, not
    // on the DAO.
    const ExpensesTableTable* table = &expenses_;
    return db_.watch([table, businessId](Connection& c) {
        return c.select(*table,
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY created_at DESC"),
            { businessId });
    });
}

} // namespace kivora

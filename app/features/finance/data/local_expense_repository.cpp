/*
 * Reads and writes the expenses of one business through ExpenseDao. Writes and the raw lookup run
 * on the connection the caller passes in, while the two watch methods return streams that query
 * the expenses table and map its rows with ExpenseMapper. Their callbacks capture the table
 * pointer and copies of the query values instead of this object, so a stream does not need the
 * repository to stay alive.
 */
#include "features/finance/data/local_expense_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/expense_dao.h"
#include "features/finance/data/expense_mapper.h"
#include "features/finance/data/payment_account_service.h"

namespace kivora {

LocalExpenseRepository::LocalExpenseRepository(const ExpenseDao& dao, QString businessId)
    : dao_(&dao)
    , businessId_(std::move(businessId))
{
}

void LocalExpenseRepository::upsert(Connection& c, const Expense& expense, qint64 createdAtMs,
    qint64 localVersion, const QString& syncStatus, qint64 nowMs,
    std::optional<qint64> serverUpdatedAt) const
{
    dao_->upsert(c,
        ExpenseMapper::toCompanion(
            expense, businessId_, createdAtMs, localVersion, serverUpdatedAt, syncStatus, nowMs));
}

// Gives the table row and not an Expense, because a pull needs its sync status, creation time and
// local version to decide what to overwrite and what to keep.
std::optional<ExpensesTableData> LocalExpenseRepository::getRawById(
    Connection& c, const QString& id) const
{
    return dao_->getById(c, id);
}

void LocalExpenseRepository::softDelete(Connection& c, const QString& id) const
{
    dao_->softDelete(c, id);
}

void LocalExpenseRepository::markSynced(Connection& c, const QString& id, qint64 serverMs) const
{
    dao_->markSynced(c, id, serverMs);
}

WatchStream<std::vector<Expense>> LocalExpenseRepository::watchAll() const
{
    const ExpensesTableTable* table = &dao_->expensesTable();
    const QString businessId = businessId_;
    return dao_->attachedDatabase().watch(
        { table->entityName() }, [table, businessId](Connection& c) {
            std::vector<Expense> out;
            for (const ExpensesTableData& row : c.select(*table,
                     QStringLiteral(
                         "WHERE business_id = ? AND is_deleted = 0 ORDER BY created_at DESC"),
                     { businessId }))
                out.push_back(ExpenseMapper::fromRow(row));
            return out;
        });
}

// The index-friendly text range narrows the rows first, and parsing each date then confirms the
// month.
WatchStream<std::vector<Expense>> LocalExpenseRepository::watchMonth(QDate month) const
{
    const ExpensesTableTable* table = &dao_->expensesTable();
    const QString businessId = businessId_;
    // Every date of the month starts with "YYYY-MM-"; "." sorts right after "-", so the
    // range holds exactly the texts with that start.
    const QString from = QStringLiteral("%1-%2-").arg(month.year(), 4, 10, QLatin1Char('0')).arg(month.month(), 2, 10, QLatin1Char('0'));
    QString to = from;
    // For March 2024 the range runs from "2024-03-" up to but not including "2024-03.", so
    // "2024-03-31T18:00" is inside and "2024-04-01" is outside.
    to.back() = QLatin1Char('.');
    return dao_->attachedDatabase().watch(
        { table->entityName() }, [table, businessId, from, to, month](Connection& c) {
            std::vector<Expense> out;
            for (const ExpensesTableData& row : c.select(*table,
                     QStringLiteral("WHERE business_id = ? AND date >= ? AND date < ? AND is_deleted = 0"
                                    " ORDER BY created_at DESC"),
                     { businessId, from, to })) {
                // Text such as "2024-03-99" falls within the range but is no real date, so it
                // fails to parse and the row is left out.
                const std::optional<QDate> d = parseRecordDate(row.date);
                if (d && d->year() == month.year() && d->month() == month.month())
                    out.push_back(ExpenseMapper::fromRow(row));
            }
            return out;
        });
}

} // namespace kivora

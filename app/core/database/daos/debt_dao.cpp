/*
 * Runs each debt and payment query on the connection the caller passes in, so several calls can
 * take part in one unit of work. The two watch methods take no connection: they give a query to
 * the database object, which supplies one when the query runs. Deletion is a flag, and the queries
 * written out here filter on it themselves. Storing a payment does not move the debt's
 * paid_amount: upsertPayment and addPaidAmount are separate writes that a caller has to pair.
 */
#include "core/database/daos/debt_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"
#include "core/database/database_errors.h"

#include <cmath>

namespace kivora {

DebtDao::DebtDao(AppDatabase& db)
    : db_(db)
    , debts_(db.debtsTable())
    , payments_(db.debtPaymentsTable())
{
}

void DebtDao::upsert(Connection& c, const DebtsTableCompanion& row) const
{
    c.upsert(debts_, row);
}

std::optional<DebtsTableData> DebtDao::getById(Connection& c, const QString& id) const
{
    return dao::selectById(c, debts_, id);
}

std::optional<DebtsTableData> DebtDao::getByInvoiceRef(
    Connection& c, const QString& businessId, const QString& invoiceRef) const
{
    // Without this check, an empty reference would match a debt stored with empty text in
    // invoice_ref.
    if (invoiceRef.isEmpty()) {
        return std::nullopt;
    }
    return c.selectOne(debts_,
        QStringLiteral("WHERE business_id = ? AND invoice_ref = ? AND is_written_off = 0 "
                       "AND is_deleted = 0 LIMIT 1"),
        { businessId, invoiceRef });
}

bool DebtDao::markSynced(
    Connection& c, const QString& id, qint64 serverTime, std::optional<qint64> pushedVersion) const
{
    return dao::markSyncedWhere(
        c, debts_, serverTime, QStringLiteral("id = ?"), { id }, pushedVersion);
}

void DebtDao::softDelete(Connection& c, const QString& id) const
{
    dao::softDeleteWhere(c, debts_, QStringLiteral("id = ?"), { id });
}

int DebtDao::updateColumns(
    Connection& c, const QString& id, const DebtsTableCompanion& changes) const
{
    return c.update(debts_, changes, QStringLiteral("id = ?"), { id });
}

int DebtDao::addPaidAmount(Connection& c, const QString& id, double delta) const
{
    // SQLite stores a bound NaN as NULL, and adding NULL yields NULL, so the running total would
    // be lost; an infinity could not be undone by later amounts.
    if (!std::isfinite(delta))
        throw InvalidDataException(QStringLiteral("A paid amount must be a finite number"));
    // With 100 stored, deltas of 30 and 20 give 150 in either order. local_version and sync_status
    // stay as they are, unlike in InventoryDao::adjustQuantity.
    return c.execute(
        QStringLiteral("UPDATE debts SET paid_amount = paid_amount + ?, updated_at = ? WHERE id = ?"),
        { delta, dao::nowMillis(), id });
}

std::vector<DebtsTableData> DebtDao::openReceivables(
    Connection& c, const QString& businessId, const QString& partyId) const
{
    if (partyId.isEmpty())
        return {};
    // The unary + stops SQLite from using an index for the business_id term but leaves the
    // matching rows the same.
    return c.select(debts_,
        // One pass over the table beats walking the business's due-date index, which reads
        // every debt of the business row by row to find one customer's few.
        QStringLiteral("WHERE +business_id = ? AND party_id = ? AND type = 'receivable' "
                       "AND is_written_off = 0 AND is_deleted = 0 "
                       "ORDER BY due_date ASC, created_at ASC, id ASC"),
        { businessId, partyId });
}

WatchStream<std::vector<DebtsTableData>> DebtDao::watchAll(const QString& businessId) const
{
    // The lambda holds the table's address and its own copy of businessId, not `this`, so the
    // table definition must outlive the stream while the DAO need not.
    const DebtsTableTable* table = &debts_;
    return db_.watch([table, businessId](Connection& c) {
        return c.select(*table,
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY due_date ASC"),
            { businessId });
    });
}

void DebtDao::upsertPayment(Connection& c, const DebtPaymentsTableCompanion& row) const
{
    c.upsert(payments_, row);
}

void DebtDao::markPaymentSynced(Connection& c, const QString& paymentId, qint64 serverTime) const
{
    dao::markSyncedWhere(c, payments_, serverTime, QStringLiteral("id = ?"), { paymentId });
}

std::optional<DebtPaymentsTableData> DebtDao::getPaymentById(
    Connection& c, const QString& paymentId) const
{
    return dao::selectById(c, payments_, paymentId);
}

std::vector<DebtPaymentsTableData> DebtDao::livePayments(Connection& c, const QString& debtId) const
{
    return c.select(payments_,
        QStringLiteral("WHERE debt_id = ? AND is_deleted = 0 ORDER BY date DESC, created_at DESC"),
        { debtId });
}

WatchStream<std::vector<DebtPaymentsTableData>> DebtDao::watchPaymentsForDebt(
    const QString& debtId) const
{
    const DebtPaymentsTableTable* table = &payments_;
    return db_.watch([table, debtId](Connection& c) {
        // Payments of the same date come in no fixed order here; livePayments settles such ties by
        // created_at.
        return c.select(*table,
            QStringLiteral("WHERE debt_id = ? AND is_deleted = 0 ORDER BY date DESC"), { debtId });
    });
}

} // namespace kivora

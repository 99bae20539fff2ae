/*
 * Keeps invoices and their lines in two tables and reads them back for saving, billing and lists.
 * A full save takes two calls, upsert for the invoice and replaceItems for its lines, so a caller
 * that needs them to agree runs both in one transaction. Outcomes from the cloud arrive through
 * markSynced, markConflict and applyCommittedReturn, which update the invoice row and leave its
 * lines alone. The watch streams get their connection from the database object each time their
 * query runs.
 */
#include "core/database/daos/invoice_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"
#include "core/platform/cloud_timestamp.h"

namespace kivora {

InvoiceDao::InvoiceDao(AppDatabase& db)
    : db_(db)
    , invoices_(db.invoicesTable())
    , items_(db.invoiceItemsTable())
{
}

void InvoiceDao::upsert(Connection& c, const InvoicesTableCompanion& row) const
{
    c.upsert(invoices_, row);
}

void InvoiceDao::replaceItems(Connection& c, const QString& invoiceId,
    const std::vector<InvoiceItemsTableCompanion>& items) const
{
    // Clearing first also removes lines the new list no longer has; an empty list leaves the
    // invoice with none.
    c.deleteWhere(items_, QStringLiteral("invoice_id = ?"), { invoiceId });
    for (const auto& item : items) {
        c.insert(items_, item);
    }
}

std::optional<InvoicesTableData> InvoiceDao::getById(Connection& c, const QString& id) const
{
    return dao::selectById(c, invoices_, id);
}

std::optional<InvoiceStoredVersion> InvoiceDao::storedVersion(Connection& c, const QString& id) const
{
    // Stays empty when no row has this id, because the callback then never runs.
    std::optional<InvoiceStoredVersion> out;
    c.query(QStringLiteral(
                "SELECT local_version, created_at, server_updated_at FROM invoices WHERE id = ?"),
        { id }, [&out](const Row& row) {
            // A null server time is kept as "none" instead of 0, so an invoice without one is not
            // taken for one stamped at the epoch.
            const SqlValue server = row.value(2);
            out = InvoiceStoredVersion { row.value(0).toInt(), row.value(1).toInt(),
                server.isNull() ? std::nullopt : std::optional<qint64>(server.toInt()) };
        });
    return out;
}

std::vector<InvoiceItemsTableData> InvoiceDao::getItemsForInvoice(
    Connection& c, const QString& invoiceId) const
{
    return c.select(items_, QStringLiteral("WHERE invoice_id = ?"), { invoiceId });
}

std::optional<InvoicesTableData> InvoiceDao::getByInvoiceNumber(
    Connection& c, const QString& businessId, const QString& invoiceNumber) const
{
    // The id settles equal creation times, so repeated lookups return the same invoice.
    return c.selectOne(invoices_,
        QStringLiteral("WHERE business_id = ? AND invoice_number = ? AND is_deleted = 0 "
                       "ORDER BY created_at ASC, id ASC LIMIT 1"),
        { businessId, invoiceNumber });
}

std::optional<LastServiceBilling> InvoiceDao::getLastServiceBilling(Connection& c,
    const QString& businessId, const QString& customerId, const QString& productId) const
{
    std::optional<LastServiceBilling> result;
    // Dates are compared as text, so "latest" holds as long as they share one sortable layout. If
    // the latest invoice has the product on two lines, one line's quantity is returned, not their
    // sum.
    c.query(QStringLiteral("SELECT i.date, l.quantity FROM invoices i "
                           "INNER JOIN invoice_items l ON l.invoice_id = i.id "
                           "WHERE i.business_id = ? AND i.customer_id = ? AND i.is_deleted = 0 "
                           "AND l.product_id = ? ORDER BY i.date DESC LIMIT 1"),
        { businessId, customerId, productId }, [&](const Row& row) {
            result = LastServiceBilling { row.value(0).toText(), row.value(1).toReal() };
        });
    return result;
}

bool InvoiceDao::markSynced(
    Connection& c, const QString& id, qint64 serverTime, std::optional<qint64> pushedVersion) const
{
    return dao::markSyncedWhere(
        c, invoices_, serverTime, QStringLiteral("id = ?"), { id }, pushedVersion);
}

void InvoiceDao::markConflict(Connection& c, const QString& id) const
{
    InvoicesTableCompanion changes;
    changes.syncStatus = QStringLiteral("conflict");
    c.update(invoices_, changes, QStringLiteral("id = ?"), { id });
}

// Amounts add up but the credit note number is replaced: returns of 50 and 30 leave 80 with the
// second note's number. local_version is not raised, since there is nothing to push.
void InvoiceDao::applyCommittedReturn(
    Connection& c, const QString& id, const QString& creditNoteNumber, double returnedAmount) const
{
    // The addition happens in SQL so that two returns recorded close together both count.
    c.execute(QStringLiteral("UPDATE invoices SET has_return = 1, "
                             "returned_amount = returned_amount + ?, credit_note_number = ?, "
                             "updated_at = ? WHERE id = ?"),
        { returnedAmount, creditNoteNumber, dao::nowMillis(), id });
}

void InvoiceDao::softDelete(Connection& c, const QString& id) const
{
    dao::softDeleteWhere(c, invoices_, QStringLiteral("id = ?"), { id });
}

WatchStream<std::vector<InvoicesTableData>> InvoiceDao::watchAll(const QString& businessId) const
{
    const InvoicesTableTable* table = &invoices_;
    return db_.watch([table, businessId](Connection& c) {
        return c.select(*table,
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY created_at DESC"),
            { businessId });
    });
}

WatchStream<std::vector<InvoicesTableData>> InvoiceDao::watchOverdue(
    const QString& businessId) const
{
    const InvoicesTableTable* table = &invoices_;
    // Fixed for the stream's life: an invoice that falls due later shows in a later stream.
    const qint64 reference = dao::nowMillis();
    return db_.watch([table, businessId, reference](Connection& c) {
        // Open means what the sales list counts as open: not paid, cancelled or a draft.
        std::vector<InvoicesTableData> rows = c.select(*table,
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 "
                           "AND status NOT IN (?, ?, ?) ORDER BY due_date ASC"),
            { businessId, QStringLiteral("paid"), QStringLiteral("cancelled"),
                QStringLiteral("draft") });
        // The due date is stored as text, so it is parsed into a moment before it can be compared
        // with the reference in milliseconds.
        std::erase_if(rows, [reference](const InvoicesTableData& row) {
            const auto due = CloudTime::parseIsoText(row.dueDate);
            // A date that cannot be parsed drops the invoice from the list. The limit itself is
            // not overdue: with a reference of 1000, a due moment of 999 stays and 1000 goes.
            return !due || due->toMSecsSinceEpoch() >= reference;
        });
        return rows;
    });
}

} // namespace kivora

/*
 * Reads and writes one business's invoices and their lines in the local database, turning table
 * rows into Invoice objects and back. Members that take a Connection do their work on it directly,
 * while the watch functions hand the database a query to run. An invoice's lines sit in a table of
 * their own, so a read joins the two by invoice id and an upsert writes both.
 */
#include "features/invoice/data/local_invoice_repository.h"

#include "core/database/app_database.h"
#include "core/database/daos/invoice_dao.h"
#include "core/platform/cloud_timestamp.h"
#include "ledger/invoice_mapper.h"

#include <QHash>

namespace kivora {

LocalInvoiceRepository::LocalInvoiceRepository(AppDatabase& db, QString businessId)
    : db_(&db)
    , businessId_(std::move(businessId))
{
}

const InvoiceDao& LocalInvoiceRepository::dao() const
{
    return db_->invoiceDao();
}

std::optional<InvoicesTableData> LocalInvoiceRepository::getRawById(
    Connection& c, const QString& id) const
{
    return dao().getById(c, id);
}

std::optional<Invoice> LocalInvoiceRepository::getById(Connection& c, const QString& id) const
{
    const auto row = dao().getById(c, id);
    if (!row)
        return std::nullopt;
    // The header row alone is not a full Invoice; its lines come from a second read on the same
    // connection.
    return InvoiceMapper::fromRow(*row, dao().getItemsForInvoice(c, id));
}

void LocalInvoiceRepository::upsert(Connection& c, const Invoice& invoice, qint64 createdAtMs,
    qint64 localVersion, const QString& syncStatus, std::optional<qint64> serverUpdatedAtMs,
    qint64 nowMs, bool stored) const
{
    dao().upsert(c,
        InvoiceMapper::toCompanion(invoice, businessId_, createdAtMs, localVersion,
            serverUpdatedAtMs, syncStatus, nowMs));
    const auto items = InvoiceMapper::itemCompanions(invoice);
    // With stored true the old lines are replaced, so a line dropped from the invoice does not
    // linger. Passing false for an invoice that already has lines would leave the old ones beside
    // the new.
    if (stored) {
        dao().replaceItems(c, invoice.id(), items);
        return;
    }
    // A new invoice has no lines to delete.
    for (const auto& item : items)
        c.insert(dao().invoiceItemsTable(), item);
}

void LocalInvoiceRepository::softDelete(Connection& c, const QString& id) const
{
    dao().softDelete(c, id);
}

std::vector<Invoice> LocalInvoiceRepository::hydrate(
    Connection& c, const InvoiceDao& dao, const std::vector<InvoicesTableData>& rows)
{
    std::vector<Invoice> out;
    out.reserve(rows.size());
    if (rows.empty())
        return out;
    // One read of every line of the business's live invoices, grouped by invoice in storage
    // order, instead of one query per invoice.
    QHash<QString, std::vector<InvoiceItemsTableData>> lines;
    lines.reserve(qsizetype(rows.size()));
    // The business is taken from the first row, so the rows must all belong to one business and be
    // live. A row of another business or a deleted one would come back without lines.
    const auto items = c.select(dao.invoiceItemsTable(),
        QStringLiteral("WHERE invoice_id IN (SELECT id FROM invoices WHERE business_id = ? "
                       "AND is_deleted = 0) ORDER BY rowid"),
        { rows.front().businessId });
    for (const auto& item : items)
        lines[item.invoiceId].push_back(item);
    // Shared empty list for invoices without lines; being static, it lets the choice below bind to
    // a reference instead of building a vector.
    static const std::vector<InvoiceItemsTableData> none;
    for (const auto& row : rows) {
        const auto found = lines.constFind(row.id);
        out.push_back(InvoiceMapper::fromRow(row, found == lines.constEnd() ? none : *found));
    }
    return out;
}

WatchStream<std::vector<Invoice>> LocalInvoiceRepository::watchAll() const
{
    const InvoiceDao* d = &dao();
    const QString business = businessId_;
    // The query captures the DAO pointer and a copy of the business id, not this, so it does not
    // depend on the repository object staying alive.
    return db_->watch([d, business](Connection& c) {
        const auto rows = c.select(d->invoicesTable(),
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY created_at DESC"),
            { business });
        return hydrate(c, *d, rows);
    });
}

WatchStream<std::vector<Invoice>> LocalInvoiceRepository::watchOverdue() const
{
    const InvoiceDao* d = &dao();
    const QString business = businessId_;
    // Taken once, outside the query, so each run of this stream compares with the same moment. An
    // invoice that falls due later needs a new stream to show up.
    const qint64 reference = QDateTime::currentMSecsSinceEpoch();
    return db_->watch([d, business, reference](Connection& c) {
        std::vector<InvoicesTableData> rows = c.select(d->invoicesTable(),
            QStringLiteral("WHERE business_id = ? AND is_deleted = 0 "
                           "AND status NOT IN (?, ?, ?) ORDER BY due_date ASC"),
            { business, InvoiceStatus::paid, InvoiceStatus::cancelled, InvoiceStatus::draft });
        // The due date is stored as text, so the comparison is made here after parsing. Rows whose
        // date does not parse are dropped, and one due exactly at the reference is not yet
        // overdue.
        std::erase_if(rows, [reference](const InvoicesTableData& row) {
            const auto due = CloudTime::parseIsoText(row.dueDate);
            return !due || due->toMSecsSinceEpoch() >= reference;
        });
        std::vector<Invoice> out;
        out.reserve(rows.size());
        for (const auto& row : rows)
            out.push_back(InvoiceMapper::fromRow(row, d->getItemsForInvoice(c, row.id)));
        return out;
    });
}

} // namespace kivora

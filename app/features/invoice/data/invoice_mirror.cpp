/*
 * Brings the local invoice tables in line with a change the cloud already holds. One path stores a
 * full invoice with its lines, the other lays a few changed fields over the stored row; both first
 * read the row and give way to a pending local edit. The two coroutines at the end wrap these
 * paths in a transaction of their own and log a failure instead of passing it on.
 */
#include "features/invoice/data/invoice_mirror.h"

#include "core/database/app_database.h"
#include "core/database/daos/invoice_dao.h"
#include "core/sync/outbox_contract.h"
#include "ledger/invoice_line_costs.h"
#include "ledger/invoice_mapper.h"

#include <QDateTime>
#include <QDebug>

namespace kivora {

namespace {

// A row in conflict does not count as pending, so a mirror may overwrite it and mark it synced.
bool isPending(const InvoicesTableData& row)
{
    return row.syncStatus != outbox::rowStatus::synced
        && row.syncStatus != outbox::rowStatus::conflict;
}

} // namespace

bool InvoiceMirror::whole(Connection& c, AppDatabase& db, const QString& businessId,
    const Invoice& invoice, qint64 nowMs)
{
    if (businessId.isEmpty() || invoice.id().isEmpty())
        return false;
    const InvoiceDao& dao = db.invoiceDao();
    const auto row = dao.getById(c, invoice.id());
    if (row && isPending(*row))
        return false;
    // An existing row keeps its creation time, version and server time; only a new row starts at
    // nowMs, version 1 and no server time.
    dao.upsert(c,
        InvoiceMapper::toCompanion(invoice, businessId, row ? row->createdAt : nowMs,
            row ? row->localVersion : 1, row ? row->serverUpdatedAt : std::nullopt,
            outbox::rowStatus::synced, nowMs));
    // The argument is worked out first, so the costs are filled in while the invoice's previous
    // line rows are still stored.
    dao.replaceItems(c, invoice.id(), InvoiceMapper::itemCompanions(InvoiceLineCosts::filled(c, invoice)));
    return true;
}

bool InvoiceMirror::fields(Connection& c, AppDatabase& db, const QString& businessId,
    const QString& invoiceId, const InvoiceFieldChanges& changes, qint64 nowMs)
{
    if (businessId.isEmpty() || invoiceId.isEmpty())
        return false;
    const InvoiceDao& dao = db.invoiceDao();
    const auto row = dao.getById(c, invoiceId);
    if (!row || isPending(*row))
        return false;
    // The model is rebuilt from the row and its lines because the mapper writes the full row, not
    // single columns. The line rows themselves are left as they are.
    const Invoice stored = InvoiceMapper::fromRow(*row, dao.getItemsForInvoice(c, invoiceId));
    const Invoice changed = stored.copyWith({ .status = changes.status,
        .type = changes.type,
        .amountPaid = changes.amountPaid,
        .paymentMethod = changes.paymentMethod,
        .paymentAccountId = changes.paymentAccountId });
    dao.upsert(c,
        InvoiceMapper::toCompanion(changed, businessId, row->createdAt, row->localVersion,
            row->serverUpdatedAt, outbox::rowStatus::synced, nowMs));
    return true;
}

QCoro::Task<void> mirrorInvoiceToLocal(AppDatabase& db, QString businessId, Invoice invoice)
{
    try {
        AppDatabase* d = &db;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The lambda holds copies, but the database only by pointer, so it must outlive the task.
        co_await db.transaction([d, businessId, invoice, now](Connection& c) {
            return InvoiceMirror::whole(c, *d, businessId, invoice, now);
        });
    } catch (const std::exception& e) {
        qDebug() << "[Invoice] mirror failed:" << e.what();
    }
}

QCoro::Task<void> mirrorInvoiceFieldsToLocal(
    AppDatabase& db, QString businessId, QString invoiceId, InvoiceFieldChanges changes)
{
    try {
        AppDatabase* d = &db;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        co_await db.transaction([d, businessId, invoiceId, changes, now](Connection& c) {
            return InvoiceMirror::fields(c, *d, businessId, invoiceId, changes, now);
        });
    } catch (const std::exception& e) {
        qDebug() << "[Invoice] field mirror failed:" << e.what();
    }
}

} // namespace kivora

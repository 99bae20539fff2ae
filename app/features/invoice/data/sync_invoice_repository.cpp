/*
 * Writes invoices to the local store and queues the matching cloud change through the same outbox
 * scope. save and remove open a writer of their own and run saveStep or removeStep in it; a caller
 * that already has a scope calls the step directly. A save reads the stored version first, lets
 * the scope stamp it, then makes both the row and the queued payload from that one stamped
 * invoice.
 */
#include "features/invoice/data/sync_invoice_repository.h"

#include "ledger/invoice_line_costs.h"

#include "core/database/daos/invoice_dao.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/outbox_write_scope.h"
#include "core/utils/ordered_json.h"

namespace kivora {

// The policy is kept by address, so it must outlive this object and the copies that save and
// remove make of it.
SyncInvoiceRepository::SyncInvoiceRepository(
    QString businessId, AppDatabase& db, const OfflinePolicyNotifier& policy, MicrosClock clock)
    : local_(db, std::move(businessId))
    , policy_(&policy)
    , clock_(std::move(clock))
{
}

QString SyncInvoiceRepository::saveStep(OutboxWriteScope& scope, const Invoice& invoice) const
{
    Connection& c = scope.connection();
    // An empty id has no row to look up, so the stamp is then made without a stored version.
    const std::optional<InvoiceStoredVersion> row = invoice.id().isEmpty()
        ? std::nullopt
        : local_.dao().storedVersion(c, invoice.id());
    std::optional<StoredVersion> stored;
    if (row)
        stored = StoredVersion { row->localVersion, row->createdAt };
    const SaveStamp stamp = scope.stampSave(invoice.id(), stored);
    // Costs are filled in before either write, so the row and the payload carry the same figures.
    const Invoice saved = InvoiceLineCosts::filled(c, invoice.copyWith({ .id = stamp.id }));
    // A re-save keeps the cloud time already known, so the push does not take its own
    // earlier write for a newer one from elsewhere.
    const std::optional<qint64> serverTime = row ? row->serverUpdatedAt : std::nullopt;
    local_.upsert(c, saved, stamp.createdAt, stamp.localVersion, stamp.syncStatus, serverTime,
        scope.now(), row.has_value());
    scope.enqueue(outbox::entity::invoice, stamp.id, stamp.operation,
        OrderedJson::text(saved.toFirestore()), stamp.localVersion);
    return stamp.id;
}

void SyncInvoiceRepository::removeStep(OutboxWriteScope& scope, const QString& id) const
{
    local_.softDelete(scope.connection(), id);
    scope.enqueue(outbox::entity::invoice, id, outbox::op::remove, outbox::emptyPayload, 0);
}

QCoro::Task<QString> SyncInvoiceRepository::save(Invoice invoice)
{
    OfflineFirstWriter writer(database(), *policy_, clock_);
    // The step works on a copy of the repository, since this object may be gone once the coroutine
    // has suspended.
    const SyncInvoiceRepository self = *this;
    auto task = writer.write(
        [self, invoice](OutboxWriteScope& scope) { return self.saveStep(scope, invoice); });
    co_return co_await task;
}

QCoro::Task<void> SyncInvoiceRepository::remove(QString id)
{
    OfflineFirstWriter writer(database(), *policy_, clock_);
    const SyncInvoiceRepository self = *this;
    auto task
        = writer.write([self, id](OutboxWriteScope& scope) { self.removeStep(scope, id); });
    co_await task;
}

} // namespace kivora

#include "features/invoice/data/invoice_sync.h"

#include "core/database/app_database.h"
#include "core/database/daos/invoice_dao.h"
#include "core/platform/cloud_timestamp.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_markers.h"
#include "features/invoice/data/local_invoice_repository.h"
#include "features/invoice/data/remote_invoice_repository.h"
#include "ledger/invoice_mapper.h"

namespace kivora {

QStringList InvoiceSync::entityTypes() const
{
    return { outbox::entity::invoice };
}

QCoro::Task<PushOutcome> InvoiceSync::push(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const
{
    const RemoteInvoiceRepository remoteRepo(context.cloud(), context.businessId());
    const QString id = entry.entityId;
    if (entry.operation == outbox::op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    const InvoiceDao* dao = &context.db().invoiceDao();
    if (entry.operation == outbox::op::create) {
        // Most likely not in the cloud yet, so it goes as a create with its marker, unread: a
        // create cannot overwrite a copy saved elsewhere, and the long way would write it just
        // the same when there is none. "already-exists" (the invoice or this entry's marker is
        // there) sends it the long way, which reads the cloud copy.
        WriteBatch batch = context.cloud().batch();
        remoteRepo.createInto(batch, InvoiceMapper::fromFirestore(payload, id));
        SyncMarkers::addTo(batch, context.cloud(), context.businessId(), entry.operationId,
            entry.entityType, entry.entityId);
        std::optional<std::optional<CloudTimestamp>> committed;
        try {
            committed = co_await batch.commit();
        } catch (const std::exception& e) {
            if (!SyncMarkers::isAlreadyApplied(e))
                throw;
        }
        if (committed) {
            const qint64 t = *committed ? (*committed)->toMillis()
                                        : co_await remote::readTime(
                                            remoteRepo.document(id), false, context.clock());
            co_return PushContext::syncedAt(dao, id, t, PushContext::savedVersion(entry));
        }
    }
    auto read = [dao, id](Connection& c) { return dao->getById(c, id); };
    const auto row = co_await context.db().run(std::move(read));
    const std::optional<QVariantMap> cloud = co_await remoteRepo.fetchRaw(id);
    if (PushContext::isNewer(cloud, row ? row->serverUpdatedAt : std::nullopt)) {
        // This entry's own commit landed before and only its reply was lost.
        if (co_await context.markerExists(entry))
            co_return PushContext::syncedAt(dao, id,
                remote::serverTimeMs(*cloud).value_or(context.nowMs()),
                PushContext::savedVersion(entry));
        // Marks the local invoice "conflict"; nothing is pushed.
        co_return PushOutcome::conflict([dao, id](Connection& c) { dao->markConflict(c, id); });
    }
    WriteBatch batch = context.cloud().batch();
    remoteRepo.saveInto(batch, InvoiceMapper::fromFirestore(payload, id));
    const qint64 t = co_await context.commitOnce(batch, entry, remoteRepo.document(id));
    co_return PushContext::syncedAt(dao, id, t, PushContext::savedVersion(entry));
}

std::vector<PullKind> InvoiceSync::pullKinds(const SyncPullScope& scope) const
{
    if (!scope.invoices)
        return {};
    return { { QStringLiteral("invoices"), QStringLiteral("invoices"), outbox::entity::invoice } };
}

QCoro::Task<std::vector<RemoteDocument>> InvoiceSync::fetchSince(
    CloudDocuments cloud, SyncPullOptions options, PullKind, qint64 since) const
{
    co_return co_await RemoteInvoiceRepository(cloud, options.businessId)
        .fetchUpdatedSince(since, options.ownUid);
}

void InvoiceSync::writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
    const std::vector<RemoteDocument>& documents) const
{
    const LocalInvoiceRepository local(rows.db, rows.businessId);
    pulled::forEach(rows, kind, documents, [&](const RemoteDocument& d, qint64 remoteMs) {
        const auto row = local.getRawById(c, d.id);
        if (row && !pulled::mayReplace(row->syncStatus))
            return;
        local.upsert(c, InvoiceMapper::fromFirestore(d.data, d.id),
            row ? row->createdAt : rows.now, row ? row->localVersion : 1,
            outbox::rowStatus::synced, remoteMs, rows.now);
    });
}

} // namespace kivora

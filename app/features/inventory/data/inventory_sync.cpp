/*
 * Carries stock items between the local database and the cloud. push handles one outbox entry by
 * its operation (removal, stock change, price change or full save), and a full save that meets a
 * newer cloud document while stock is pending goes through resolveConflict instead. Pulling runs
 * from pullKinds and pullScopeMark through fetchSince to writePulled. Both directions hang on the
 * row's quantity_delta, the stock change not yet confirmed in the cloud: a push takes off what it
 * sent, and a pull leaves a row alone while it is not zero. Local writes after a push are returned
 * in the PushOutcome, not run here.
 */
#include "features/inventory/data/inventory_sync.h"

#include "core/database/app_database.h"
#include "core/database/daos/inventory_dao.h"
#include "features/inventory/data/local_inventory_repository.h"
#include "core/sync/engine_queue.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_markers.h"
#include "core/utils/ordered_json.h"
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/remote_inventory_repository.h"

#include <QSet>

#include <cmath>

namespace kivora {

namespace {

// The stock an item ends with after its conflict was settled, and the local writes that put it
// there. `completedEntries` are the item's queued stock entries pushed as part of it.
struct InventoryResolution {
    double quantity = 0;
    // Stays empty when the row is gone or has nothing pending, as there is then nothing to settle.
    LocalWrite localWrite;
    std::vector<qint64> completedEntries;
};

// Text that is not a JSON object, or has no such key, gives 0: {"quantityDelta": -3} gives -3 and
// [] gives 0. resolveConflict sends nothing for a 0 but still counts the entry as completed.
double quantityDeltaOf(const QString& payload)
{
    const QVariant parsed = OrderedJson::parse(payload.toUtf8());
    if (!parsed.canConvert<OrderedMap>()) {
        return 0;
    }
    const QVariant v = parsed.value<OrderedMap>().value(QStringLiteral("quantityDelta"));
    return v.isNull() ? 0 : v.toDouble();
}

// Pushes the item's queued stock changes (each with its marker), reads the cloud stock and
// gives the write that sets quantity = cloud stock + the changes made meanwhile.
QCoro::Task<InventoryResolution> resolveConflict(const PushContext& context, QString itemId)
{
    const InventoryDao* dao = &context.db().inventoryDao();
    const EngineQueue* queue = &context.queue();
    struct Local {
        std::optional<InventoryTableData> row;
        std::vector<SyncQueueTableData> deltas;
    };
    // Row and queue are read in one step, so the pending amount and the entries that make it up
    // belong to the same moment.
    auto read = [dao, queue, itemId](Connection& c) {
        return Local { dao->getById(c, itemId),
            queue->pendingEntries(
                c, outbox::entity::inventoryItem, itemId, outbox::op::quantityDelta) };
    };
    const Local local = co_await context.db().run(std::move(read));
    InventoryResolution result;
    if (!local.row) {
        co_return result;
    }
    result.quantity = local.row->quantity;
    // Nothing is pending, so the cloud is not asked and no local write is returned.
    if (local.row->quantityDelta == 0) {
        co_return result;
    }

    const CloudDocuments& cloud = context.cloud();
    const RemoteInventoryRepository remoteRepo(cloud, context.businessId());
    double pushed = 0;
    std::optional<qint64> serverMs;
    for (const SyncQueueTableData& entry : local.deltas) {
        const double delta = quantityDeltaOf(entry.payload);
        if (delta != 0) {
            // Each entry gets a batch of its own together with its marker. If the run breaks off
            // after the second of three entries, the next run meets the markers of the first two
            // and adds only the third.
            WriteBatch batch = cloud.batch();
            remoteRepo.applyQuantityDeltaInto(batch, itemId, delta);
            SyncMarkers::addTo(batch, cloud, context.businessId(), entry.operationId,
                outbox::entity::inventoryItem, itemId);
            try {
                const auto committed = co_await batch.commit();
                if (committed) {
                    serverMs = committed->toMillis();
                }
            } catch (const std::exception& e) {
                // An increment already in the cloud from an earlier try is as good as pushed. Any
                // other error ends the task before a local write is returned, so the entries stay
                // queued for another try.
                if (!SyncMarkers::isAlreadyApplied(e)) {
                    throw;
                }
            }
        }
        // Also counts entries found already applied, since the cloud stock read below includes
        // them too.
        pushed += delta;
        result.completedEntries.push_back(entry.id);
    }
    // Must come after the pushes, so that the stock read here contains them. Without a document
    // the local quantity stands in.
    const std::optional<QVariantMap> cloudData = co_await remoteRepo.fetchRaw(itemId);
    const double cloudStock = cloudData
        ? RemoteInventoryRepository::stockOf(*cloudData, local.row->quantity)
        : local.row->quantity;
    if (!serverMs) {
        serverMs = cloudData ? remote::serverTimeMs(*cloudData) : std::nullopt;
    }
    // Takes the commit time if there is one, else the time in the document, and the device's time
    // last.
    const qint64 syncedAt = serverMs.value_or(context.nowMs());
    // What stays pending is what was written here while the pushes ran.
    result.quantity = cloudStock + (local.row->quantityDelta - pushed);
    // The order matters: the pushed part is taken off first, so the UPDATE adds only what is still
    // pending when it runs. With cloud stock 7, -3 pushed and -5 pending in the row, -2 remains
    // and the quantity becomes 5. Reading quantity_delta inside the statement also counts changes
    // made after the read above.
    result.localWrite = [dao, itemId, pushed, cloudStock, syncedAt](Connection& c) {
        dao->consumeQuantityDelta(c, itemId, pushed);
        c.execute(QStringLiteral(
                      "UPDATE inventory_items SET quantity = ? + quantity_delta WHERE id = ?"),
            { cloudStock, itemId });
        dao->markSynced(c, itemId, syncedAt);
    };
    co_return result;
}

} // namespace

QStringList InventorySync::entityTypes() const
{
    return { outbox::entity::inventoryItem };
}

QCoro::Task<PushOutcome> InventorySync::push(
    const PushContext& context, SyncQueueTableData entry, QVariantMap payload) const
{
    // The context is used by reference across every co_await, so the caller has to keep it until
    // the task ends; entry and payload belong to the coroutine.
    const RemoteInventoryRepository remoteRepo(context.cloud(), context.businessId());
    const QString id = entry.entityId;
    const InventoryDao* dao = &context.db().inventoryDao();
    if (entry.operation == outbox::op::remove) {
        co_await remoteRepo.deleteDocument(id);
        co_return PushOutcome::completed();
    }
    if (entry.operation == outbox::op::quantityDelta) {
        const double delta = PushContext::numberOf(payload, QStringLiteral("quantityDelta"));
        if (delta == 0) {
            co_return PushOutcome::completed();
        }
        // NaN is not equal to 0 and so gets past the test above; it is stopped here, before an
        // increment could spoil the cloud stock.
        if (!std::isfinite(delta)) {
            co_return PushOutcome::failed(QStringLiteral("Invalid stock change"));
        }
        WriteBatch batch = context.cloud().batch();
        remoteRepo.applyQuantityDeltaInto(batch, id, delta);
        // An increment sent twice would count twice, so the commit is tied to the entry. The price
        // change below writes plain values, which a repeat leaves the same, and uses an ordinary
        // commit.
        const qint64 t = co_await context.commitOnce(batch, entry, remoteRepo.document(id));
        co_return PushOutcome::completed([dao, id, delta, t](Connection& c) {
            dao->consumeQuantityDelta(c, id, delta);
            dao->markSynced(c, id, t);
        });
    }
    if (entry.operation == outbox::op::priceUpdate) {
        const double cost = PushContext::numberOf(payload, QStringLiteral("costPrice"));
        const double unit = PushContext::numberOf(payload, QStringLiteral("unitPrice"));
        WriteBatch batch = context.cloud().batch();
        remoteRepo.updatePricingInto(batch, id, cost, unit);
        const qint64 t = co_await remote::commitAndGetTime(
            batch, remoteRepo.document(id), false, context.clock());
        co_return PushContext::syncedAt(dao, id, t);
    }
    auto read = [dao, id](Connection& c) { return dao->getById(c, id); };
    const auto row = co_await context.db().run(std::move(read));
    // Needed twice: to tell whether the cloud has moved on since the last sync, and whether the
    // save below creates the document.
    const std::optional<QVariantMap> cloud = co_await remoteRepo.fetchRaw(id);
    if (PushContext::isNewer(cloud, row ? row->serverUpdatedAt : std::nullopt) && row
        && row->quantityDelta != 0) {
        // This entry's own commit landed before and only its reply was lost.
        if (co_await context.markerExists(entry))
            co_return PushContext::syncedAt(dao, id,
                remote::serverTimeMs(*cloud).value_or(context.nowMs()),
                PushContext::savedVersion(entry));
        // The queued stock entries are pushed and completed along with this one. The payload's
        // other fields are not sent, so the newer cloud values stand.
        InventoryResolution folded = co_await resolveConflict(context, id);
        co_return PushOutcome { PushOutcome::Kind::completed, {}, std::move(folded.localWrite),
            std::move(folded.completedEntries) };
    }
    // Checks the kinds of the payload's values before anything is written.
    (void)InventoryItem::fromFirestore(payload, id);
    WriteBatch batch = context.cloud().batch();
    // The last argument is true when the cloud has no document for this item yet.
    remoteRepo.saveFieldsInto(batch, id, payload, !cloud.has_value());
    const qint64 t = co_await context.commitOnce(batch, entry, remoteRepo.document(id));
    co_return PushContext::syncedAt(dao, id, t, PushContext::savedVersion(entry));
}

std::vector<PullKind> InventorySync::pullKinds(const SyncPullScope& scope) const
{
    if (!scope.inventory)
        return {};
    return { { QStringLiteral("inventory"), QStringLiteral("inventory_items"),
        outbox::entity::inventoryItem } };
}

// Gives "member:u1" for a pull narrowed to member u1 and "all" when the member is null or empty.
// fetchSince makes the same distinction, and the two must stay in step, or the mark would name
// another set of documents than the one fetched.
std::optional<QString> InventorySync::pullScopeMark(
    const PullKind&, const SyncPullOptions& options) const
{
    return options.scopedMemberId && !options.scopedMemberId->isEmpty()
        ? QStringLiteral("member:") + *options.scopedMemberId
        : QStringLiteral("all");
}

QCoro::Task<std::vector<RemoteDocument>> InventorySync::fetchSince(
    CloudDocuments cloud, SyncPullOptions options, PullKind, qint64 since) const
{
    const RemoteInventoryRepository repo(cloud, options.businessId);
    const auto& member = options.scopedMemberId;
    if (!member || member->isEmpty()) {
        co_return co_await repo.fetchUpdatedSince(since);
    }
    std::vector<RemoteDocument> docs = co_await repo.fetchUpdatedSince(since, *member);
    // A narrowed pull also brings the user's own items, unless both ids are the same and the first
    // query already covered them.
    if (options.ownUid && !options.ownUid->isEmpty() && *options.ownUid != *member) {
        // A document can match both queries; the copy from the member's query is kept and the
        // second is dropped.
        QSet<QString> seen;
        for (const auto& d : docs) {
            seen.insert(d.id);
        }
        std::vector<RemoteDocument> own = co_await repo.fetchUpdatedSince(since, *options.ownUid);
        for (RemoteDocument& d : own) {
            if (!seen.contains(d.id)) {
                seen.insert(d.id);
                docs.push_back(std::move(d));
            }
        }
    }
    co_return docs;
}

void InventorySync::writePulled(Connection& c, const PulledRows& rows, const PullKind& kind,
    const std::vector<RemoteDocument>& documents) const
{
    const LocalInventoryRepository local(rows.db.inventoryDao(), rows.businessId);
    pulled::forEach(rows, kind, documents, [&](const RemoteDocument& d, qint64 remoteMs) {
        const auto row = local.getRawById(c, d.id);
        // The upsert below writes quantity_delta as 0, so a row with a pending change must not
        // reach it, or that change would vanish from the local stock.
        if (row && (!pulled::mayReplace(row->syncStatus) || row->quantityDelta != 0))
            return;
        // A known row keeps its creation time and version; a new one starts with the time of this
        // pull and version 1.
        local.upsert(c, InventoryMapper::fromFirestore(d.data, d.id),
            row ? row->createdAt : rows.now, row ? row->localVersion : 1,
            outbox::rowStatus::synced, remoteMs);
    });
}

} // namespace kivora

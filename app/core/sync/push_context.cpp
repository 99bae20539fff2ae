/*
 * Supplies the cloud comparison and the repeatable commit that pushes can share. commitOnce stores
 * a marker named by the entry's operation id along with the data, and markerExists later tells
 * from it whether a newer cloud copy is merely this entry's own earlier commit.
 */
#include "core/sync/push_context.h"

#include "core/sync/outbox_contract.h"
#include "core/sync/remote_documents.h"
#include "core/sync/sync_markers.h"

namespace kivora {

PushContext::PushContext(AppDatabase& db, CloudDocuments cloud, QString businessId,
    const EngineQueue& queue, MicrosClock clock)
    : db_(db)
    , cloud_(std::move(cloud))
    , businessId_(std::move(businessId))
    , queue_(queue)
    , clock_(std::move(clock))
{
}

bool PushContext::isNewer(
    const std::optional<QVariantMap>& cloud, std::optional<qint64> localServerTime)
{
    // With a local server time of 1500, a cloud time of 1501 is newer and 1500 is not. A row that
    // never synced counts as 0.
    return cloud
        && remote::timestampMs(cloud->value(QStringLiteral("updatedAt")))
        > localServerTime.value_or(0);
}

bool PushContext::cloudWins(qint64 localUpdatedAt, const QVariantMap& cloudData)
{
    // Equal times leave the local change the winner, as the comparison is strict.
    return localUpdatedAt < remote::timestampMs(cloudData.value(QStringLiteral("updatedAt")));
}

double PushContext::numberOf(const QVariantMap& payload, const QString& key)
{
    const QVariant v = payload.value(key);
    return v.isValid() && !v.isNull() ? v.toDouble() : 0.0;
}

std::optional<qint64> PushContext::savedVersion(const SyncQueueTableData& entry)
{
    // Delta, price and delete entries return none, so no version is handed to markSynced for them.
    if (entry.operation == outbox::op::create || entry.operation == outbox::op::update) {
        return entry.localVersion;
    }
    return std::nullopt;
}

QVariantMap PushContext::withoutKey(QVariantMap map, const QString& key)
{
    map.remove(key);
    return map;
}

QCoro::Task<bool> PushContext::markerExists(const SyncQueueTableData& entry) const
{
    const auto marker
        = co_await remote::fetchRaw(SyncMarkers::document(cloud_, businessId_, entry.operationId));
    co_return marker.has_value();
}

QCoro::Task<qint64> PushContext::commitOnce(
    WriteBatch batch, const SyncQueueTableData& entry, DocumentReference document) const
{
    // The marker must join the batch before the commit, so that data and marker land together or
    // not at all.
    SyncMarkers::addTo(
        batch, cloud_, businessId_, entry.operationId, entry.entityType, entry.entityId);
    try {
        const std::optional<CloudTimestamp> committed = co_await batch.commit();
        if (committed) {
            co_return committed->toMillis();
        }
    } catch (const std::exception& e) {
        // Only the already-applied error is absorbed; other errors reach the caller, so an unsent
        // entry is not reported as done.
        if (!SyncMarkers::isAlreadyApplied(e)) {
            throw;
        }
    }
    // Applied by an earlier try whose reply was lost, or a reply without a time.
    co_return co_await remote::readTime(document, false, clock_);
}

} // namespace kivora

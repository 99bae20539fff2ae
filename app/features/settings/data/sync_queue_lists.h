#pragma once

#include "core/database/tables/sync_queue_table.h"
#include "core/state/providers.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace kivora {

class ProviderContainer;

using QueueRows = std::vector<SyncQueueTableData>;

// The outbox as the owner's diagnostics page lists it. Each list is kept once read and read
// again only when invalidated or when the database changes.
// Due pending entries, oldest created first, at most 100 (also ones waiting behind an earlier
// entry of their record).
extern const FutureProvider<QueueRows> pendingQueueEntriesProvider;
// Failed entries, most recently updated first.
extern const FutureProvider<QueueRows> failedQueueEntriesProvider;
// Conflicting entries, most recently updated first.
extern const FutureProvider<QueueRows> conflictQueueEntriesProvider;

struct SyncQueueLists {
    static constexpr int pendingLimit = 100;
    // Deletes every completed entry; a database error is raised.
    static QCoro::Task<void> clearCompleted(ProviderContainer& container);
    // A failed entry back to pending with its attempts reset, pushed in write order among its
    // record's entries; whether it was still failed. A database error is raised.
    static QCoro::Task<bool> retry(ProviderContainer& container, qint64 id);
    // Every failed entry, as retry; how many.
    static QCoro::Task<int> retryAll(ProviderContainer& container);
    // Removes a failed entry; the record's present state is queued once as an update (see
    // SyncQueueDao::discardFailed). Whether it was still failed.
    static QCoro::Task<bool> discard(ProviderContainer& container, qint64 id);
};

} // namespace kivora

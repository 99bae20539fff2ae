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
};

} // namespace kivora

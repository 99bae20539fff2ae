#pragma once

#include "core/database/connection.h"
#include "core/database/tables/sync_queue_table.h"
#include "core/database/watch_stream.h"
#include "core/sync/outbox_status.h"

#include <vector>

namespace kivora {

class AppDatabase;

// The outbox. Status changes addressed by id apply only to an entry in a status the change
// can come from, and report whether they applied: an entry cancelled while the engine held it
// in a fetched batch is not taken and pushed anyway.
class SyncQueueDao {
public:
    explicit SyncQueueDao(AppDatabase& db);
    SyncQueueDao(const SyncQueueDao&) = delete;
    SyncQueueDao& operator=(const SyncQueueDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const SyncQueueTableTable& syncQueueTable() const { return queue_; }

    // Inserts the entry; an entry with the same operation id is overwritten in place.
    void enqueue(Connection& c, const SyncQueueTableCompanion& entry) const;
    // Due pending entries in write order (id). An entry is left out while an earlier entry
    // of the same record is pending (also waiting for its retry), processing or failed.
    std::vector<SyncQueueTableData> fetchPending(Connection& c, int limit) const;
    bool hasPendingForType(Connection& c, const QString& entityType) const;

    bool markProcessing(Connection& c, qint64 id) const;
    bool markCompleted(Connection& c, qint64 id) const;
    bool markFailed(Connection& c, qint64 id, const QString& message) const;
    bool markConflict(Connection& c, qint64 id) const;
    // Back to pending after a failed attempt; error_message keeps its text.
    bool scheduleRetry(Connection& c, qint64 id, qint64 attempts, qint64 delayMillis) const;
    // Pending and conflicting entries of the record; one being pushed is left alone.
    void cancelForEntity(Connection& c, const QString& entityId) const;
    void deleteCompleted(Connection& c) const;
    void recoverStaleProcessing(Connection& c) const;
    // Debt conflicts only, due at once.
    void requeueConflicts(Connection& c) const;

    // Entries still to reach the cloud: pending, processing or conflict.
    WatchStream<qint64> watchPendingCount() const;
    WatchStream<qint64> watchConflictCount() const;
    WatchStream<qint64> watchFailedCount() const;
    // Most recently changed first.
    std::vector<SyncQueueTableData> getConflictEntries(Connection& c) const;
    std::vector<SyncQueueTableData> getFailedEntries(Connection& c) const;

private:
    bool transition(
        Connection& c, qint64 id, OutboxEvent event, SyncQueueTableCompanion changes) const;
    WatchStream<qint64> watchCount(std::vector<OutboxStatus> statuses) const;
    std::vector<SyncQueueTableData> entriesIn(Connection& c, OutboxStatus status) const;

    AppDatabase& db_;
    const SyncQueueTableTable& queue_;
};

} // namespace kivora

#pragma once

#include "core/database/connection.h"
#include "core/database/tables/sync_queue_table.h"
#include "core/database/watch_stream.h"
#include "core/sync/outbox_status.h"

#include <atomic>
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
    // How many times the outbox was given work to push (an entry enqueued or retried); the
    // engine reads it after commits to ask for a cycle. Counted before the commit.
    quint64 writes() const { return writes_.load(); }
    // Due pending entries in write order (id). An entry is left out while an earlier entry
    // of the same record is pending (also waiting for its retry) or processing; a failed one
    // holds nothing back.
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
    // A failed entry back to pending, due now with no attempt counted: it goes in write order
    // among its record's open entries. Whether it was failed.
    bool retryFailed(Connection& c, qint64 id) const;
    // Every failed entry, as retryFailed; how many.
    int retryAllFailed(Connection& c) const;
    // Removes a failed entry. Unless a full save of the record is still to be pushed, the
    // record's present state is queued once as an update (the newest full save the outbox
    // holds of it, stock and balances travelling by their own changes), so that the cloud gets
    // it; its row is marked as waiting for that update. Whether it was failed.
    bool discardFailed(Connection& c, qint64 id) const;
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
    mutable std::atomic<quint64> writes_ { 0 };
};

} // namespace kivora

#pragma once

#include "core/database/connection.h"
#include "core/database/tables/sync_queue_table.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <vector>

namespace kivora {

class AppDatabase;

// Runs fn in a transaction whose commit waits for the disk (`flushed`: the log is flushed, with
// every commit before it) or not (written, not flushed: the engine's own bookkeeping). A power
// cut may take back unflushed commits, always the latest ones; what they recorded is then redone
// as after a crash. The connection's level is put back afterwards, so every other write keeps it.
template <class F>
auto transactionFlushed(Connection& c, bool flushed, F&& fn) -> std::invoke_result_t<F, Connection&>;
template <class F> auto unflushedTransaction(Connection& c, F&& fn)
{
    return transactionFlushed(c, false, std::forward<F>(fn));
}

// Due entries of one read: those to push now, in write order, and those set aside for the
// rest of the pass (an earlier entry of their record is still open, or their record belongs
// to another business or is not stored here).
struct DueBatch {
    std::vector<SyncQueueTableData> ready;
    // A ready entry that is a later change of a record pushed in this batch, and the entry
    // just before it: it goes only once that one completed.
    QHash<qint64, qint64> after;
    std::vector<qint64> setAside;
    bool full = false; // as many due entries as asked for: there may be more
};

// A ready entry of a batch that may be taken next, and the entry of its record that must have
// completed first (0 when none).
struct NextEntry {
    qint64 id = 0;
    qint64 after = 0;
};

// The entries a transaction of the engine takes with its own change: up to `count` of `next`,
// none after one waiting for `unsettled` (see EngineQueue::takeNext).
struct EntryTakes {
    std::vector<NextEntry> next;
    int count = 0;
    qint64 unsettled = 0;
};

// The outbox statements of the sync engine. Every one takes "now" from the engine's clock, so
// that tests step through the back-off, and guards its status change on the statuses the
// change may come from. Every value is bound.
class EngineQueue {
public:
    explicit EngineQueue(AppDatabase& db);

    // Up to `limit` due pending entries (through the (status, next_retry_at) index) that are
    // not in `skip`; the open entries of their records are read once for the whole batch.
    // A create entry stamped (createdBy, performedBy, recordedBy) for another user than
    // `pusherUid` is set aside with the later entries of its record: its own user pushes it
    // after signing in again here. An empty `pusherUid` sets nothing aside for this.
    DueBatch readDue(Connection& c, qint64 now, int limit, const QString& businessId,
        const QSet<qint64>& skip, const QString& pusherUid = {}) const;
    // Whether a create entry names another user than `uid` in its stamp.
    static bool stampedForAnother(const SyncQueueTableData& entry, const QString& uid);
    // The record's pending or processing entry just before this one; 0 when there is none.
    qint64 previousOpen(Connection& c, const SyncQueueTableData& entry) const;
    // The business an entry's record belongs to: its stored row's business id; for cash
    // accounts and reconciliations (whose ids repeat across businesses) the payload's
    // "businessId", else the one business that holds the id. None when that cannot be told.
    std::optional<QString> businessOf(Connection& c, const SyncQueueTableData& entry) const;

    bool markProcessing(Connection& c, qint64 id, qint64 now) const;
    // Marks processing, in order, up to `count` of `next` whose earlier entry is in `completed`
    // (or that have none) and that are still pending; those passed over (taken meanwhile, or
    // waiting for an entry that did not complete) are not retried. One waiting for `unsettled`
    // (an entry whose outcome is not known yet) or for one taken here ends the search, so that
    // nothing goes before it. Their indexes in `next`.
    std::vector<int> takeNext(Connection& c, const std::vector<NextEntry>& next,
        const QSet<qint64>& completed, qint64 now, int count = 1, qint64 unsettled = 0) const;
    bool markCompleted(Connection& c, qint64 id, qint64 now) const;
    // A full save (create or update) that reached the cloud carries the whole document: the
    // record's earlier saves that failed are done with, and are completed with it.
    void supersedeFailedSaves(Connection& c, const SyncQueueTableData& save, qint64 now) const;
    // A pending entry whose change was pushed as part of another entry's.
    bool completePending(Connection& c, qint64 id, qint64 now) const;
    // Also marks the record's row "failed" (its business's row where ids repeat across
    // businesses) until a later entry of it completes.
    bool markFailed(Connection& c, const SyncQueueTableData& entry, const QString& message,
        qint64 now) const;
    bool markConflict(Connection& c, qint64 id, qint64 now) const;
    // Keeps the failure's text, which the sync page shows beside the waiting entry.
    bool scheduleRetry(Connection& c, qint64 id, qint64 attempts, qint64 nextRetryAt,
        const QString& message, qint64 now) const;
    // The earliest retry time after `now` of a pending entry; none when no entry waits.
    std::optional<qint64> nextRetryAfter(Connection& c, qint64 now) const;
    // Back to pending as it was: the server gave no answer, so no attempt is counted.
    bool putBack(Connection& c, qint64 id, qint64 now) const;
    // Pending and conflicting entries of one record with one of `operations`.
    void cancelRecordEntries(Connection& c, const QString& entityType, const QString& entityId,
        const QStringList& operations, qint64 now) const;
    void deleteCompleted(Connection& c) const;
    // Completed entries whose record is this business's, or whose business cannot be told:
    // their commit-once markers are this engine's to delete.
    std::vector<SyncQueueTableData> completedOf(Connection& c, const QString& businessId) const;
    // Those of `ids` that are completed.
    void deleteCompleted(Connection& c, const std::vector<qint64>& ids) const;
    // Stamps the completed entries of `ids` with `now` in a commit that waits for the disk,
    // so that their completions, and every commit before, survive a power cut.
    void settleCompleted(Connection& c, const std::vector<qint64>& ids, qint64 now) const;
    void recoverStaleProcessing(Connection& c, qint64 now) const;
    void requeueConflicts(Connection& c, qint64 now) const;

    // Sum of a number in the payloads of a record's pending entries of one operation.
    double pendingSum(Connection& c, const QString& entityType, const QString& entityId,
        const QString& operation, const QString& jsonPath) const;
    std::vector<SyncQueueTableData> pendingEntries(Connection& c, const QString& entityType,
        const QString& entityId, const QString& operation) const;

    // Ids of the records of a type with an entry pending, processing or failed: the pull keeps
    // their rows.
    QSet<QString> openRecords(Connection& c, const QString& entityType) const;
    // Accounts named by open cash transaction entries: their balance already holds a movement
    // the cloud has not seen.
    QSet<QString> accountsOfOpenCashTransactions(Connection& c) const;

private:
    AppDatabase& db_;
};

template <class F>
auto transactionFlushed(Connection& c, bool flushed, F&& fn) -> std::invoke_result_t<F, Connection&>
{
    // The level cannot change inside a transaction; one already open decides alone.
    if (c.inTransaction()) {
        return c.transaction(std::forward<F>(fn));
    }
    constexpr qint64 normal = 1; // in WAL mode: commits are written, the log flushed at checkpoints
    constexpr qint64 full = 2; // each commit flushes the log
    const qint64 level = c.scalar(QStringLiteral("PRAGMA synchronous")).toInt();
    const qint64 wanted = flushed ? std::max(level, full) : std::min(level, normal);
    if (wanted == level) {
        return c.transaction(std::forward<F>(fn));
    }
    c.execute(QStringLiteral("PRAGMA synchronous = ") + QString::number(wanted));
    struct Restore {
        Connection& c;
        qint64 level;
        ~Restore()
        {
            try {
                c.execute(QStringLiteral("PRAGMA synchronous = ") + QString::number(level));
            } catch (...) {
            }
        }
    } restore { c, level };
    return c.transaction(std::forward<F>(fn));
}

} // namespace kivora

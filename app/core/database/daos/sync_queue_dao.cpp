/*
 * Moves outbox entries between statuses and picks the ones due for a push. An entry enters through
 * enqueue, is offered by fetchPending, is claimed with markProcessing, and then ends as completed,
 * failed or in conflict, or goes back through scheduleRetry. The outbox contract supplies the
 * statuses each event may start from and the one it leads to, and the SQL tests the former in the
 * same statement that writes the latter. Failed entries leave that state by being retried or
 * discarded, and discarding may queue a replacement.
 */
#include "core/database/daos/sync_queue_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"

#include "core/sync/outbox_contract.h"
#include "core/sync/sync_utils.h"

#include <QUuid>

#include <array>

namespace kivora {

namespace {

// Stored as the entry's error text by markConflict and cleared again by requeueConflicts.
const QString conflictMessage = QStringLiteral("Server version is newer");

// "status IN (?, ...)" over the statuses an event moves from, with their bound texts.
QString statusIn(std::span<const OutboxStatus> statuses, SqlValues& binds)
{
    for (OutboxStatus s : statuses) {
        binds.emplace_back(outboxStatusText(s));
    }
    return QStringLiteral("status IN (")
        + dao::placeholders(static_cast<qsizetype>(statuses.size())) + QLatin1Char(')');
}

// Gives the target status and the change time for an event. Callers pair it with
// outboxEventSources for the same event; mixing two events would let an entry make a move the
// contract does not allow.
SyncQueueTableCompanion statusChange(OutboxEvent event)
{
    SyncQueueTableCompanion changes;
    changes.status = outboxStatusText(outboxEventTarget(event));
    changes.updatedAt = dao::nowMillis();
    return changes;
}

} // namespace

SyncQueueDao::SyncQueueDao(AppDatabase& db)
    : db_(db)
    , queue_(db.syncQueueTable())
{
}

void SyncQueueDao::enqueue(Connection& c, const SyncQueueTableCompanion& entry) const
{
    // The conflict target is the operation id rather than the row id, so enqueueing one operation
    // twice leaves one entry.
    c.upsert(queue_, entry, { SyncQueueTableTable::col_operationId });
    // Raised for an overwrite as well as an insert, and not lowered if the caller's transaction
    // rolls back.
    ++writes_;
}

std::vector<SyncQueueTableData> SyncQueueDao::fetchPending(Connection& c, int limit) const
{
    // In write order (the id), which no change of the device clock disturbs. An entry waits
    // while an earlier one of the same record is still to be pushed or waiting for its retry:
    // a record's changes reach the cloud in the order they were made. A failed one waits on
    // the sync page and holds nothing back.
    SqlValues binds { outboxStatusText(OutboxStatus::Pending), dao::nowMillis() };
    // statusIn appends its values to binds, so it has to run after the status and time are in and
    // before the limit is added. The order then matches the placeholders: status, time, two
    // blocking statuses, limit.
    const QString earlier
        = statusIn(std::array { OutboxStatus::Pending, OutboxStatus::Processing }, binds);
    binds.emplace_back(limit);
    // A batch holds at most one entry per record. If entries 4 and 7 belong to one product and 4
    // waits for a retry, 7 is left out, while entry 5 of another product is returned. The text
    // from statusIn starts with the column name, which is why the literal before it ends in
    // "earlier." to qualify it.
    return c.select(queue_,
        QStringLiteral("WHERE status = ? AND next_retry_at <= ? AND NOT EXISTS (SELECT 1 FROM "
                       "sync_queue AS earlier WHERE earlier.id < sync_queue.id AND "
                       "earlier.entity_type = sync_queue.entity_type AND earlier.entity_id = "
                       "sync_queue.entity_id AND earlier.")
            + earlier + QStringLiteral(") ORDER BY id ASC LIMIT ?"),
        binds);
}

bool SyncQueueDao::hasPendingForType(Connection& c, const QString& entityType) const
{
    SqlValues binds { entityType };
    const QString where
        = statusIn(std::array { OutboxStatus::Pending, OutboxStatus::Processing }, binds);
    // A scalar is null when no row matches. The retry time is not tested, so an entry waiting for
    // a later retry counts; one in conflict does not.
    return !c.scalar(QStringLiteral("SELECT 1 FROM sync_queue WHERE entity_type = ? AND ") + where
                     + QStringLiteral(" LIMIT 1"),
                 binds)
                .isNull();
}

bool SyncQueueDao::transition(
    Connection& c, qint64 id, OutboxEvent event, SyncQueueTableCompanion changes) const
{
    // The id is bound first because its placeholder comes first. Testing the status inside the
    // update leaves no gap between check and change: if the entry was cancelled in the meantime,
    // no row matches and the result is false.
    SqlValues binds { id };
    const QString where
        = QStringLiteral("id = ? AND ") + statusIn(outboxEventSources(event), binds);
    return c.update(queue_, changes, where, binds) > 0;
}

bool SyncQueueDao::markProcessing(Connection& c, qint64 id) const
{
    return transition(c, id, OutboxEvent::Take, statusChange(OutboxEvent::Take));
}

bool SyncQueueDao::markCompleted(Connection& c, qint64 id) const
{
    return transition(c, id, OutboxEvent::Complete, statusChange(OutboxEvent::Complete));
}

bool SyncQueueDao::markFailed(Connection& c, qint64 id, const QString& message) const
{
    SyncQueueTableCompanion changes = statusChange(OutboxEvent::Fail);
    changes.errorMessage = message;
    return transition(c, id, OutboxEvent::Fail, changes);
}

bool SyncQueueDao::markConflict(Connection& c, qint64 id) const
{
    SyncQueueTableCompanion changes = statusChange(OutboxEvent::Conflict);
    changes.errorMessage = conflictMessage;
    return transition(c, id, OutboxEvent::Conflict, changes);
}

bool SyncQueueDao::scheduleRetry(
    Connection& c, qint64 id, qint64 attempts, qint64 delayMillis) const
{
    // The attempt count is stored as given, so the caller does the counting. The due time builds
    // on the same clock reading as the change time: changed at 10,000 with a delay of 2,000, the
    // entry is due from 12,000.
    SyncQueueTableCompanion changes = statusChange(OutboxEvent::Retry);
    changes.attempts = attempts;
    changes.nextRetryAt = changes.updatedAt.value() + delayMillis;
    return transition(c, id, OutboxEvent::Retry, changes);
}

void SyncQueueDao::cancelForEntity(Connection& c, const QString& entityId) const
{
    // Matches on the entity id alone, whatever the entity type.
    SqlValues binds { entityId };
    const QString where = QStringLiteral("entity_id = ? AND ")
        + statusIn(outboxEventSources(OutboxEvent::Cancel), binds);
    c.update(queue_, statusChange(OutboxEvent::Cancel), where, binds);
}

void SyncQueueDao::deleteCompleted(Connection& c) const
{
    c.deleteWhere(
        queue_, QStringLiteral("status = ?"), { outboxStatusText(OutboxStatus::Completed) });
}

bool SyncQueueDao::retryFailed(Connection& c, qint64 id) const
{
    // A retry time of 0 lies before any present time, so fetchPending sees the entry as due. The
    // status test in the WHERE keeps a completed or cancelled entry from being revived.
    const bool retried = c.execute(QStringLiteral("UPDATE sync_queue SET status = ?, attempts = 0, "
                                                  "next_retry_at = 0, error_message = '', "
                                                  "updated_at = ? WHERE id = ? AND status = ?"),
                             { outboxStatusText(OutboxStatus::Pending), dao::nowMillis(), id,
                                 outboxStatusText(OutboxStatus::Failed) })
        > 0;
    if (retried) {
        ++writes_;
    }
    return retried;
}

int SyncQueueDao::retryAllFailed(Connection& c) const
{
    const int retried = int(c.execute(QStringLiteral("UPDATE sync_queue SET status = ?, attempts = "
                                                     "0, next_retry_at = 0, error_message = '', "
                                                     "updated_at = ? WHERE status = ?"),
        { outboxStatusText(OutboxStatus::Pending), dao::nowMillis(),
            outboxStatusText(OutboxStatus::Failed) }));
    // Raised once however many entries were revived: the counter signals new work, not its amount.
    if (retried > 0) {
        ++writes_;
    }
    return retried;
}

bool SyncQueueDao::discardFailed(Connection& c, qint64 id) const
{
    // One transaction covers the removal, the replacement and the row's status, so a failure
    // midway cannot lose the entry without its replacement.
    return c.transaction([&](Connection& t) {
        const std::vector<SyncQueueTableData> found = t.select(queue_,
            QStringLiteral("WHERE id = ? AND status = ?"),
            { id, outboxStatusText(OutboxStatus::Failed) });
        if (found.empty()) {
            return false;
        }
        const SyncQueueTableData& entry = found.front();
        // The newest full save of the record whose text is intact, this entry included,
        // before it goes.
        const SqlValues full { entry.entityType, entry.entityId, outbox::op::create,
            outbox::op::update };
        std::optional<SyncQueueTableData> save;
        // Entries of any status are considered, newest first. If save 20 has a checksum that does
        // not match its payload and save 17 matches, 17 is taken.
        for (SyncQueueTableData& s : t.select(queue_,
                 QStringLiteral("WHERE entity_type = ? AND entity_id = ? AND operation IN (?, ?) "
                                "ORDER BY id DESC"),
                 full)) {
            if (SyncUtils::sha256(s.payload) == s.checksum) {
                save = std::move(s);
                break;
            }
        }
        // Deleted only after the search, since this entry may itself hold the newest intact save.
        // The copies read above stay usable.
        t.deleteWhere(queue_, QStringLiteral("id = ?"), { id });
        // A table name cannot be bound as a value, so it is joined into the SQL below; an empty
        // name skips the row update.
        const QString table = outbox::rowTable(entry.entityType);
        if (entry.operation == outbox::op::remove || !save) {
            // Nothing to send again: with nothing else of it to push, the row takes the
            // cloud's changes again.
            const bool open = !t.scalar(QStringLiteral("SELECT 1 FROM sync_queue WHERE entity_type "
                                                       "= ? AND entity_id = ? AND status IN (?, ?, "
                                                       "?) LIMIT 1"),
                                   { entry.entityType, entry.entityId,
                                       outboxStatusText(OutboxStatus::Pending),
                                       outboxStatusText(OutboxStatus::Processing),
                                       outboxStatusText(OutboxStatus::Failed) })
                                   .isNull();
            // Another failed entry of the record also counts as open and keeps the row marked
            // failed. The update itself touches the row only while it is still marked so.
            if (!open && !table.isEmpty()) {
                t.execute(QStringLiteral("UPDATE \"") + table
                        + QStringLiteral("\" SET sync_status = ? WHERE id = ? AND sync_status = ?"),
                    { outbox::rowStatus::synced, entry.entityId, outbox::rowStatus::failed });
            }
            return true;
        }
        // Extends the type, the id and the two save operations with the open statuses, in
        // placeholder order. If failed update 12 is discarded while update 15 is pending, nothing
        // is queued, because 15 already carries a full save.
        SqlValues waiting = full;
        waiting.emplace_back(outboxStatusText(OutboxStatus::Pending));
        waiting.emplace_back(outboxStatusText(OutboxStatus::Processing));
        const bool stillToGo = !t.scalar(QStringLiteral("SELECT 1 FROM sync_queue WHERE "
                                                        "entity_type = ? AND entity_id = ? AND "
                                                        "operation IN (?, ?) AND status IN (?, "
                                                        "?) LIMIT 1"),
                                    waiting)
                                    .isNull();
        if (stillToGo) {
            return true;
        }
        const qint64 now = dao::nowMillis();
        SyncQueueTableCompanion again;
        // A fresh operation id makes enqueue insert a new entry; reusing the id of the save would
        // overwrite that entry if it is still in the queue.
        again.operationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        again.entityType = entry.entityType;
        again.entityId = entry.entityId;
        again.operation = outbox::op::update;
        // Payload, checksum and version come from the same save, since the checksum matches only
        // that payload.
        again.payload = save->payload;
        again.checksum = save->checksum;
        again.localVersion = save->localVersion;
        again.createdAt = now;
        again.updatedAt = now;
        enqueue(t, again);
        if (!table.isEmpty()) {
            // The row is marked only if it belongs to the business named in the payload. The CASE
            // keeps json_extract, which raises an error on malformed text, away from invalid JSON.
            // When no business id is found, COALESCE compares the column with itself, so the test
            // passes. The payload is bound twice, once for each use.
            t.execute(QStringLiteral("UPDATE \"") + table
                    + QStringLiteral("\" SET sync_status = ? WHERE id = ? AND sync_status = ? AND "
                                     "business_id = COALESCE(CASE WHEN json_valid(?) THEN "
                                     "json_extract(?, '$.businessId') END, business_id)"),
                { outbox::rowStatus::pendingUpdate, entry.entityId, outbox::rowStatus::failed,
                    save->payload, save->payload });
        }
        return true;
    });
}

void SyncQueueDao::recoverStaleProcessing(Connection& c) const
{
    // No age is tested: every entry in a status this event starts from is moved, including one
    // whose push is still running.
    SqlValues binds;
    const QString where = statusIn(outboxEventSources(OutboxEvent::RecoverStale), binds);
    c.update(queue_, statusChange(OutboxEvent::RecoverStale), where, binds);
}

void SyncQueueDao::requeueConflicts(Connection& c) const
{
    SyncQueueTableCompanion changes = statusChange(OutboxEvent::RequeueConflict);
    // Uses the change time itself, so the entry is due at once whatever retry time it had.
    changes.nextRetryAt = changes.updatedAt.value();
    changes.errorMessage = QString();
    SqlValues binds { QStringLiteral("debt") };
    const QString where = QStringLiteral("entity_type = ? AND ")
        + statusIn(outboxEventSources(OutboxEvent::RequeueConflict), binds);
    c.update(queue_, changes, where, binds);
}

WatchStream<qint64> SyncQueueDao::watchCount(std::vector<OutboxStatus> statuses) const
{
    // The text and its values are built once and captured by value, so the query does not depend
    // on the status list or on this object.
    SqlValues binds;
    const QString sql
        = QStringLiteral("SELECT COUNT(id) FROM sync_queue WHERE ") + statusIn(statuses, binds);
    return db_.watch([sql, binds](Connection& c) { return c.scalar(sql, binds).toInt(); });
}

WatchStream<qint64> SyncQueueDao::watchPendingCount() const
{
    // Conflicts appear here and in watchConflictCount, so the two must not be added: two pending,
    // one processing and one conflicting entry give 4 here and 1 there.
    return watchCount({ OutboxStatus::Pending, OutboxStatus::Processing, OutboxStatus::Conflict });
}

WatchStream<qint64> SyncQueueDao::watchConflictCount() const
{
    return watchCount({ OutboxStatus::Conflict });
}

WatchStream<qint64> SyncQueueDao::watchFailedCount() const
{
    return watchCount({ OutboxStatus::Failed });
}

std::vector<SyncQueueTableData> SyncQueueDao::entriesIn(Connection& c, OutboxStatus status) const
{
    return c.select(queue_, QStringLiteral("WHERE status = ? ORDER BY updated_at DESC"),
        { outboxStatusText(status) });
}

std::vector<SyncQueueTableData> SyncQueueDao::getConflictEntries(Connection& c) const
{
    return entriesIn(c, OutboxStatus::Conflict);
}

std::vector<SyncQueueTableData> SyncQueueDao::getFailedEntries(Connection& c) const
{
    return entriesIn(c, OutboxStatus::Failed);
}

} // namespace kivora

#include "core/database/daos/sync_queue_dao.h"

#include "core/database/app_database.h"
#include "core/database/daos/dao_support.h"

#include <array>

namespace kivora {

namespace {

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
    c.upsert(queue_, entry, { SyncQueueTableTable::col_operationId });
}

std::vector<SyncQueueTableData> SyncQueueDao::fetchPending(Connection& c, int limit) const
{
    // In write order (the id), which no change of the device clock disturbs. An entry waits
    // while an earlier one of the same record is still to be pushed, failed, or waiting for
    // its retry: a record's changes reach the cloud in the order they were made.
    SqlValues binds { outboxStatusText(OutboxStatus::Pending), dao::nowMillis() };
    const QString earlier = statusIn(
        std::array { OutboxStatus::Pending, OutboxStatus::Processing, OutboxStatus::Failed },
        binds);
    binds.emplace_back(limit);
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
    return !c.scalar(QStringLiteral("SELECT 1 FROM sync_queue WHERE entity_type = ? AND ") + where
                     + QStringLiteral(" LIMIT 1"),
                 binds)
                .isNull();
}

bool SyncQueueDao::transition(
    Connection& c, qint64 id, OutboxEvent event, SyncQueueTableCompanion changes) const
{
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
    SyncQueueTableCompanion changes = statusChange(OutboxEvent::Retry);
    changes.attempts = attempts;
    changes.nextRetryAt = changes.updatedAt.value() + delayMillis;
    return transition(c, id, OutboxEvent::Retry, changes);
}

void SyncQueueDao::cancelForEntity(Connection& c, const QString& entityId) const
{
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

void SyncQueueDao::recoverStaleProcessing(Connection& c) const
{
    SqlValues binds;
    const QString where = statusIn(outboxEventSources(OutboxEvent::RecoverStale), binds);
    c.update(queue_, statusChange(OutboxEvent::RecoverStale), where, binds);
}

void SyncQueueDao::requeueConflicts(Connection& c) const
{
    SyncQueueTableCompanion changes = statusChange(OutboxEvent::RequeueConflict);
    changes.nextRetryAt = changes.updatedAt.value();
    changes.errorMessage = QString();
    SqlValues binds { QStringLiteral("debt") };
    const QString where = QStringLiteral("entity_type = ? AND ")
        + statusIn(outboxEventSources(OutboxEvent::RequeueConflict), binds);
    c.update(queue_, changes, where, binds);
}

WatchStream<qint64> SyncQueueDao::watchCount(std::vector<OutboxStatus> statuses) const
{
    SqlValues binds;
    const QString sql
        = QStringLiteral("SELECT COUNT(id) FROM sync_queue WHERE ") + statusIn(statuses, binds);
    return db_.watch([sql, binds](Connection& c) { return c.scalar(sql, binds).toInt(); });
}

WatchStream<qint64> SyncQueueDao::watchPendingCount() const
{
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

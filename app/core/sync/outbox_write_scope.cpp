/*
 * Gives the writes of one business operation a common time and queues their outbox entries on the
 * caller's connection. A save takes its stamp first, then uses the same id, operation and version
 * for its row and for enqueue. No transaction is opened or committed here; that is the caller's
 * part.
 */
#include "core/sync/outbox_write_scope.h"

#include "core/database/daos/sync_queue_dao.h"
#include "core/sync/outbox_contract.h"
#include "core/sync/sync_utils.h"

#include <QUuid>

namespace kivora {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

OutboxWriteScope::OutboxWriteScope(Connection& c, const SyncQueueDao& queue, qint64 nowMillis)
    : c_(c)
    , queue_(queue)
    , now_(nowMillis)
{
}

SaveStamp OutboxWriteScope::stampSave(
    const QString& id, const std::optional<StoredVersion>& stored) const
{
    SaveStamp stamp;
    stamp.now = now_;
    if (id.isEmpty()) {
        stamp.id = newUuid();
        stamp.isCreate = true;
        stamp.operation = outbox::op::create;
        stamp.syncStatus = outbox::rowStatus::pendingCreate;
        stamp.localVersion = 1;
        stamp.createdAt = now_;
        return stamp;
    }
    stamp.id = id;
    stamp.operation = outbox::op::update;
    stamp.syncStatus = outbox::rowStatus::pendingUpdate;
    // Stored version 4 becomes 5, so a push that carried 4 can be told from this later edit.
    stamp.localVersion = stored ? stored->localVersion + 1 : 1;
    stamp.createdAt = stored ? stored->createdAt : now_;
    return stamp;
}

QString OutboxWriteScope::enqueue(const QString& entityType, const QString& entityId,
    const QString& operation, const QString& payload, qint64 localVersion) const
{
    SyncQueueTableCompanion entry;
    // The sync marker is looked up by this id, so it must differ for each entry, even for two
    // changes of one record.
    entry.operationId = newUuid();
    entry.entityType = entityType;
    entry.entityId = entityId;
    entry.operation = operation;
    entry.payload = payload;
    entry.createdAt = now_;
    entry.updatedAt = now_;
    entry.checksum = SyncUtils::sha256(payload);
    entry.localVersion = localVersion;
    queue_.enqueue(c_, entry);
    return entry.operationId.value();
}

} // namespace kivora

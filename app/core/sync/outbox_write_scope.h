#pragma once

#include "core/database/connection.h"

#include <QString>

#include <optional>

namespace kivora {

class SyncQueueDao;

// What a save finds of the record's stored row.
struct StoredVersion {
    qint64 localVersion = 0;
    qint64 createdAt = 0;
};

// The id, operation and version that a save of one record writes, decided once so that its
// row and its outbox entry agree.
struct SaveStamp {
    QString id;
    bool isCreate = false;
    QString operation; // "create" or "update"
    QString syncStatus; // "pending_create" or "pending_update"
    qint64 localVersion = 1;
    qint64 createdAt = 0;
    qint64 now = 0;
};

// One business operation inside its transaction, on the database thread: the local row writes
// go through connection(), and every outbox entry through enqueue(). Everything done through
// one scope commits together or not at all.
class OutboxWriteScope {
public:
    OutboxWriteScope(Connection& c, const SyncQueueDao& queue, qint64 nowMillis);

    Connection& connection() const { return c_; }
    // The operation's one reading of the clock, in epoch milliseconds.
    qint64 now() const { return now_; }

    // An empty id is a create with a fresh id at version 1. An id is an update: the stored
    // version plus one and the stored creation time, or version 1 created now when no row is
    // stored (still an update: the record may exist in the cloud).
    SaveStamp stampSave(const QString& id, const std::optional<StoredVersion>& stored) const;

    // Queues one entry with a fresh operation id and the payload's checksum; returns the
    // operation id.
    QString enqueue(const QString& entityType, const QString& entityId, const QString& operation,
        const QString& payload, qint64 localVersion) const;

private:
    Connection& c_;
    const SyncQueueDao& queue_;
    qint64 now_;
};

// A new version 4 UUID without braces, for record ids and operation ids.
QString newUuid();

} // namespace kivora

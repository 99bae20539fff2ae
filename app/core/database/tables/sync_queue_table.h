#pragma once

#include "core/database/table_support.h"

namespace kivora {

// The outbox: one row per local change still to be pushed.

// clang-format off
#define KIVORA_SYNC_QUEUE_TABLE_COLUMNS(X) \
    X(id, "id", Integer, NotNull, NoDefault, Optional, "PRIMARY KEY AUTOINCREMENT", 1) \
    X(operationId, "operation_id", Text, NotNull, NoDefault, Required, "UNIQUE", 1) \
    X(entityType, "entity_type", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(entityId, "entity_id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(operation, "operation", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(payload, "payload", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(status, "status", Text, NotNull, "'pending'", Optional, NoConstraint, 1) \
    X(attempts, "attempts", Integer, NotNull, "0", Optional, NoConstraint, 1) \
    X(maxAttempts, "max_attempts", Integer, NotNull, "5", Optional, NoConstraint, 1) \
    X(nextRetryAt, "next_retry_at", Integer, NotNull, "0", Optional, NoConstraint, 1) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(errorMessage, "error_message", Text, NotNull, "''", Optional, NoConstraint, 1) \
    X(checksum, "checksum", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(localVersion, "local_version", Integer, NotNull, NoDefault, Required, NoConstraint, 1)
// clang-format on

KIVORA_TABLE_SCHEMA(SyncQueueTable, "sync_queue", 1, KIVORA_SYNC_QUEUE_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(SyncQueueTable, KIVORA_SYNC_QUEUE_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(SyncQueueTable, KIVORA_SYNC_QUEUE_TABLE_COLUMNS, KIVORA_NO_ROWID)
KIVORA_TABLE_CLASS(
    SyncQueueTable, KIVORA_SYNC_QUEUE_TABLE_COLUMNS, KIVORA_TABLE_WRITE_MEMBERS(SyncQueueTable))

} // namespace kivora

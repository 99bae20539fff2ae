/*
 * Describes the notification_log table as one column list that the schema, row data, write holder
 * and table class macros each expand, so a column is changed in a single place. The list marks
 * seven columns Required, and insert() takes exactly those seven as arguments, so a change to what
 * is required must also be carried into its signature by hand.
 */
#pragma once

#include "core/database/table_support.h"

namespace kivora {

// In-app notices, at most one per business, kind and record.

// clang-format off
#define KIVORA_NOTIFICATION_LOG_TABLE_COLUMNS(X) \
    X(id, "id", Text, NotNull, NoDefault, Required, NoConstraint, 11) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 11) \
    X(type, "type", Text, NotNull, NoDefault, Required, NoConstraint, 11) \
    X(entityId, "entity_id", Text, Nullable, NoDefault, Optional, NoConstraint, 11) \
    X(title, "title", Text, NotNull, NoDefault, Required, NoConstraint, 11) \
    X(body, "body", Text, NotNull, NoDefault, Required, NoConstraint, 11) \
    X(isRead, "is_read", Integer, NotNull, "0", Optional, NoConstraint, 11) \
    X(createdAt, "created_at", Integer, NotNull, NoDefault, Required, NoConstraint, 11) \
    X(updatedAt, "updated_at", Integer, NotNull, NoDefault, Required, NoConstraint, 11)
// clang-format on

KIVORA_TABLE_SCHEMA(
    NotificationLogTable, "notification_log", 11, KIVORA_NOTIFICATION_LOG_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(NotificationLogTable, KIVORA_NOTIFICATION_LOG_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(
    NotificationLogTable, KIVORA_NOTIFICATION_LOG_TABLE_COLUMNS, KIVORA_ROWID,
    // A holder for a new notice: every required column, and entityId and isRead when given.
    static NotificationLogTableCompanion insert(QString idValue, QString businessIdValue,
        QString typeValue, QString titleValue, QString bodyValue, qint64 createdAtValue,
        qint64 updatedAtValue, NotificationLogTableCompanion others = {}) {
        // Overwrites whatever others already holds for the required columns, while entityId and
        // isRead keep what the caller set there. Left absent, they fall to the column defaults,
        // NULL and 0.
        others.id = std::move(idValue);
        others.businessId = std::move(businessIdValue);
        others.type = std::move(typeValue);
        others.title = std::move(titleValue);
        others.body = std::move(bodyValue);
        others.createdAt = createdAtValue;
        others.updatedAt = updatedAtValue;
        return others;
    })
KIVORA_TABLE_CLASS(NotificationLogTable, KIVORA_NOTIFICATION_LOG_TABLE_COLUMNS,
    KIVORA_TABLE_WRITE_MEMBERS(NotificationLogTable))

} // namespace kivora

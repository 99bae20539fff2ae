#pragma once

#include "core/database/table_support.h"

namespace kivora {

// The device's settings and sync bookmarks, in row 1.

// clang-format off
#define KIVORA_USER_SETTINGS_TABLE_COLUMNS(X) \
    X(id, "id", Integer, NotNull, NoDefault, Optional, NoConstraint, 1) \
    X(userId, "user_id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(businessId, "business_id", Text, NotNull, NoDefault, Required, NoConstraint, 1) \
    X(lastSyncAt, "last_sync_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 1) \
    X(lastOnlineAt, "last_online_at", Integer, Nullable, NoDefault, Optional, NoConstraint, 1) \
    X(offlineSince, "offline_since", Integer, Nullable, NoDefault, Optional, NoConstraint, 1) \
    X(syncOnWifiOnly, "sync_on_wifi_only", Integer, NotNull, "0", Optional, NoConstraint, 1) \
    X(autoSyncInterval, "auto_sync_interval", Integer, NotNull, "30", Optional, NoConstraint, 1) \
    X(language, "language", Text, NotNull, "'sw'", Optional, NoConstraint, 1) \
    X(notificationSettings, "notification_settings", Text, NotNull, "'{}'", Optional, NoConstraint, 1)
// clang-format on

KIVORA_TABLE_SCHEMA(UserSettingsTable, "user_settings", 1, KIVORA_USER_SETTINGS_TABLE_COLUMNS, "id")
KIVORA_TABLE_DATA(UserSettingsTable, KIVORA_USER_SETTINGS_TABLE_COLUMNS)
KIVORA_TABLE_COMPANION(
    UserSettingsTable, KIVORA_USER_SETTINGS_TABLE_COLUMNS, KIVORA_NO_ROWID,
    // A holder for the first save of the row: the two required columns and any others given.
    static UserSettingsTableCompanion insert(
        QString userIdValue, QString businessIdValue, UserSettingsTableCompanion others = {}) {
        others.userId = std::move(userIdValue);
        others.businessId = std::move(businessIdValue);
        return others;
    }
    // A copy with every member present in changes replaced.
    UserSettingsTableCompanion copyWith(const UserSettingsTableCompanion& changes)
        const { return ::kivora::detail::overlay(*this, changes); })
KIVORA_TABLE_CLASS(UserSettingsTable, KIVORA_USER_SETTINGS_TABLE_COLUMNS,
    KIVORA_TABLE_WRITE_MEMBERS(UserSettingsTable))

} // namespace kivora

#pragma once

#include "core/database/connection.h"
#include "core/database/tables/user_settings_table.h"
#include "core/database/watch_stream.h"

#include <optional>

namespace kivora {

class AppDatabase;

// The device's settings row (id 1): sync bookmarks, the offline clock and the notification
// switches.
class SettingsDao {
public:
    explicit SettingsDao(AppDatabase& db);
    SettingsDao(const SettingsDao&) = delete;
    SettingsDao& operator=(const SettingsDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const UserSettingsTableTable& userSettingsTable() const { return settings_; }

    std::optional<UserSettingsTableData> getUserSettings(Connection& c) const;
    WatchStream<std::optional<UserSettingsTableData>> watchUserSettings() const;
    // Writes row 1 with the holder's user and business ids, sync times and notification
    // switches; other members are ignored. Inserting needs both ids.
    void upsertUserSettings(Connection& c, const UserSettingsTableCompanion& values) const;

    // These create row 1 (with empty user and business ids) when it is absent, so the sync
    // bookmark and the offline clock survive a restart.
    void updateLastSyncAt(Connection& c, qint64 millis) const;
    // The connection came back: also clears the stored offline time.
    void updateLastOnlineAt(Connection& c, qint64 millis) const;
    void setOfflineSince(Connection& c, qint64 millis) const;
    // Stores `millis` as the offline moment unless one is stored already, which stays (a
    // restart must not start the clock afresh); returns the stored moment.
    qint64 startOfflineSince(Connection& c, qint64 millis) const;
    void clearOfflineSince(Connection& c) const;

private:
    void writeRowOne(Connection& c, const UserSettingsTableCompanion& changes) const;

    AppDatabase& db_;
    const UserSettingsTableTable& settings_;
};

} // namespace kivora

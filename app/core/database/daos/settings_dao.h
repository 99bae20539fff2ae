#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for the device settings row. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class SettingsDao {
public:
    // Keeps the database; runs no statement.
    explicit SettingsDao(AppDatabase& db) : db_(db) { }
    SettingsDao(const SettingsDao&) = delete;
    SettingsDao& operator=(const SettingsDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const UserSettingsTableTable& userSettingsTable() const { return db_.userSettingsTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora

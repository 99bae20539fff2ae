#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for in-app notices. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class NotificationLogDao {
public:
    // Keeps the database; runs no statement.
    explicit NotificationLogDao(AppDatabase& db) : db_(db) { }
    NotificationLogDao(const NotificationLogDao&) = delete;
    NotificationLogDao& operator=(const NotificationLogDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const NotificationLogTableTable& notificationLogTable() const { return db_.notificationLogTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora

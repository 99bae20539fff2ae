#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for the outbox. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class SyncQueueDao {
public:
    // Keeps the database; runs no statement.
    explicit SyncQueueDao(AppDatabase& db) : db_(db) { }
    SyncQueueDao(const SyncQueueDao&) = delete;
    SyncQueueDao& operator=(const SyncQueueDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const SyncQueueTableTable& syncQueueTable() const { return db_.syncQueueTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora

#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for stock records. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class InventoryDao {
public:
    // Keeps the database; runs no statement.
    explicit InventoryDao(AppDatabase& db) : db_(db) { }
    InventoryDao(const InventoryDao&) = delete;
    InventoryDao& operator=(const InventoryDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const InventoryTableTable& inventoryTable() const { return db_.inventoryTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora

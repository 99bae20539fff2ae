#pragma once

#include "core/database/app_database.h"

namespace kivora {

// Data access for the master catalog cache. Its statements run on the database's connection (on the worker),
// so they join an open transaction and notify the database's watchers.
class MasterCatalogDao {
public:
    // Keeps the database; runs no statement.
    explicit MasterCatalogDao(AppDatabase& db) : db_(db) { }
    MasterCatalogDao(const MasterCatalogDao&) = delete;
    MasterCatalogDao& operator=(const MasterCatalogDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const MasterCategoriesTableTable& masterCategoriesTable() const { return db_.masterCategoriesTable(); }
    const MasterProductsTableTable& masterProductsTable() const { return db_.masterProductsTable(); }

private:
    AppDatabase& db_;
};

} // namespace kivora

#pragma once

#include "core/database/connection.h"
#include "core/database/schema_catalog.h"

namespace kivora {

// Creation, upgrade and the before-open pragmas of the schema, run on a fresh connection.
class SchemaMigrator {
public:
    static constexpr int kSchemaVersion = 21;

    explicit SchemaMigrator(Connection& connection)
        : c_(connection)
    {
    }

    // The opening sequence: create or upgrade with the new user version in one transaction,
    // then the pragmas. When a step fails, its exception leaves the file as it was.
    void open();

    int userVersion();
    void createAll();
    void upgrade(int from, int to);
    void createIndexes();
    void createIndexSet(IndexSet set);
    void beforeOpen();

    // Re-creates a table under its current definition, keeping every row and its indexes.
    void rebuildTable(const TableSchema& schema);

private:
    void createTable(const TableSchema& schema);
    bool hasColumn(const QString& table, const QString& column);
    void addColumnIfMissing(const char* table, const char* column, const char* sql);
    void recreateCatalogTables();

    Connection& c_;
};

} // namespace kivora

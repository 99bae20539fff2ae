#pragma once

#include "core/database/schema_catalog.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace kivora::testing {

// Writes database files as earlier versions of the application left them, from the version
// notes of the table declarations: a table exists from its first version, a column from the
// version that added it, the two cash tables keyed by id alone before version 17.
class OldSchemaWriter {
public:
    struct Options {
        // Some version-17 files already carry master_products.image_url.
        bool productsHaveImageUrl = false;
    };

    explicit OldSchemaWriter(int version)
        : version_(version)
    {
    }
    OldSchemaWriter(int version, Options options)
        : version_(version)
        , options_(options)
    {
    }

    int version() const { return version_; }
    bool hasTable(const TableSchema& schema) const;
    QStringList columns(const TableSchema& schema) const;
    QString createSql(const TableSchema& schema) const;

    // Creates the tables and index sets of the version and sets the user version.
    void write(const QString& path) const;
    // Inserts a row with a value for every column of the version: `values` first, then text
    // "<column>-<seed>", integer seed and real seed + 0.5 for the rest (NULL where nullable).
    void insertRow(const QString& path, const TableSchema& schema, int seed,
        const QMap<QString, SqlValue>& values = {}) const;

private:
    bool hasColumn(const TableSchema& schema, const ColumnDef& column) const;

    int version_;
    Options options_ {};
};

} // namespace kivora::testing

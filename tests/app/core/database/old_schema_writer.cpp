/*
 * Builds a database file in the shape a chosen schema version had, by filtering the current table
 * declarations through the version each table and column came with. write creates the tables, then
 * the index sets up to that version, and sets the user version last. insertRow afterwards fills
 * one table with values that can be predicted from a seed.
 */
#include "old_schema_writer.h"

#include "core/database/connection.h"
#include "core/database/schema_migrator.h"

namespace kivora::testing {

namespace {
bool isCashTableRekeyedAt17(const TableSchema& schema)
{
    return schema.sqlName() == QLatin1String("cash_accounts")
        || schema.sqlName() == QLatin1String("daily_reconciliations");
}
} // namespace

bool OldSchemaWriter::hasTable(const TableSchema& schema) const
{
    return schema.since() <= version_;
}

bool OldSchemaWriter::hasColumn(const TableSchema& schema, const ColumnDef& column) const
{
    // The version alone does not settle this column: files from 18 have it, version 17 files have
    // it by option, and below 17 the option has no effect.
    if (schema.sqlName() == QLatin1String("master_products")
        && QLatin1String(column.sqlName) == QLatin1String("image_url")) {
        return version_ >= 18 || (version_ == 17 && options_.productsHaveImageUrl);
    }
    return column.since <= version_;
}

QStringList OldSchemaWriter::columns(const TableSchema& schema) const
{
    QStringList names;
    for (const ColumnDef& c : schema.columns()) {
        if (hasColumn(schema, c)) {
            names << QString::fromLatin1(c.sqlName);
        }
    }
    return names;
}

QString OldSchemaWriter::createSql(const TableSchema& schema) const
{
    // From 18 on the declaration's own statement serves unchanged and hasColumn is not asked;
    // below that the statement is put together column by column.
    if (version_ >= 18) {
        return schema.createSql();
    }
    QString sql = QLatin1String("CREATE TABLE \"") + schema.sqlName() + QLatin1String("\" (");
    QStringList parts;
    for (const ColumnDef& c : schema.columns()) {
        if (hasColumn(schema, c)) {
            parts << c.definitionSql();
        }
    }
    sql += parts.join(QLatin1String(", "));
    // SQLite allows AUTOINCREMENT only on a column that is itself the INTEGER PRIMARY KEY, so a
    // key clause here would be a second primary key, which it rejects.
    if (!schema.hasAutoIncrement()) {
        QStringList key;
        // For cash_accounts, version 16 gives PRIMARY KEY ("id") and version 17 gives PRIMARY KEY
        // ("business_id", "id").
        if (isCashTableRekeyedAt17(schema) && version_ < 17) {
            key << QStringLiteral("\"id\"");
        } else {
            for (int index : schema.primaryKey()) {
                key << QLatin1Char('"') + QLatin1String(schema.column(index).sqlName)
                        + QLatin1Char('"');
            }
        }
        sql += QLatin1String(", PRIMARY KEY (") + key.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    return sql + QLatin1String(");");
}

void OldSchemaWriter::write(const QString& path) const
{
    Connection c(path);
    for (const TableSchema* schema : allTableSchemas()) {
        if (hasTable(*schema)) {
            c.execute(createSql(*schema));
        }
    }
    // Indexes need their tables, so this follows the loop. The sets add up: version 9 gets Base,
    // V3, V5 and V8.
    SchemaMigrator migrator(c);
    migrator.createIndexSet(IndexSet::Base);
    if (version_ >= 3) {
        migrator.createIndexSet(IndexSet::V3);
    }
    if (version_ >= 5) {
        migrator.createIndexSet(IndexSet::V5);
    }
    if (version_ >= 8) {
        migrator.createIndexSet(IndexSet::V8);
    }
    if (version_ >= 11) {
        migrator.createIndexSet(IndexSet::V11);
    }
    if (version_ >= 19) {
        migrator.createIndexSet(IndexSet::V19);
    }
    if (version_ >= 20) {
        migrator.createIndexSet(IndexSet::V20);
    }
    c.execute(QStringLiteral("PRAGMA user_version = %1").arg(version_));
}

void OldSchemaWriter::insertRow(const QString& path, const TableSchema& schema, int seed,
    const QMap<QString, SqlValue>& values) const
{
    Connection c(path);
    QStringList names;
    QStringList marks;
    SqlValues binds;
    // The three lists grow together, so each placeholder meets its own value. An auto-increment
    // column is left to SQLite, even if `values` names it.
    for (const ColumnDef& col : schema.columns()) {
        const QString name = QString::fromLatin1(col.sqlName);
        if (!hasColumn(schema, col) || col.autoIncrement()) {
            continue;
        }
        names << QLatin1Char('"') + name + QLatin1Char('"');
        marks << QStringLiteral("?");
        // Given values are looked up before nullability, or a caller could not fill a nullable
        // column.
        if (values.contains(name)) {
            binds.push_back(values.value(name));
        } else if (col.nullable) {
            binds.emplace_back();
        } else if (col.type == SqlType::Text) {
            binds.emplace_back(name + QLatin1Char('-') + QString::number(seed));
        } else if (col.type == SqlType::Integer) {
            binds.emplace_back(seed);
        } else {
            binds.emplace_back(seed + 0.5);
        }
    }
    c.execute(QLatin1String("INSERT INTO \"") + schema.sqlName() + QLatin1String("\" (")
            + names.join(QLatin1String(", ")) + QLatin1String(") VALUES (")
            + marks.join(QLatin1String(", ")) + QLatin1Char(')'),
        binds);
}

} // namespace kivora::testing

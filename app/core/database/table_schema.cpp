/*
 * Turns table declarations into CREATE TABLE statements, checks column values against the declared
 * rules and extends reported changes by the deletes they cause. The TableSchema constructor
 * resolves key names to column indexes once, and createSql() builds the key clause from those
 * indexes. In the integrity part, check() collects failures without throwing, and enforce() turns
 * a result that has some into a single exception listing them.
 */
#include "core/database/table_schema.h"

#include "core/database/database_errors.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace kivora {

namespace {

const char* typeName(SqlType type)
{
    switch (type) {
    case SqlType::Text:
        return "TEXT";
    case SqlType::Integer:
        return "INTEGER";
    case SqlType::Real:
        return "REAL";
    }
    return "TEXT";
}

QString quoted(const QString& name)
{
    QString copy = name;
    // SQL escapes a quote inside a quoted name by doubling it, so a"b becomes "a""b".
    copy.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + copy + QLatin1Char('"');
}

} // namespace

bool ColumnDef::autoIncrement() const
{
    return constraint != nullptr && std::strstr(constraint, "AUTOINCREMENT") != nullptr;
}

QString ColumnDef::definitionSql() const
{
    QString sql = quoted(QString::fromLatin1(sqlName)) + QLatin1Char(' ')
        + QLatin1String(typeName(type))
        + (nullable ? QLatin1String(" NULL") : QLatin1String(" NOT NULL"));
    if (defaultSql != nullptr) {
        sql += QLatin1String(" DEFAULT ") + QString::fromUtf8(defaultSql);
    }
    if (constraint != nullptr) {
        sql += QLatin1Char(' ') + QString::fromUtf8(constraint);
    }
    return sql;
}

TableSchema::TableSchema(const char* declaredName, const char* sqlName, int since,
    std::initializer_list<ColumnDef> columns, std::initializer_list<const char*> primaryKey)
    : declaredName_(declaredName)
    , sqlName_(QString::fromLatin1(sqlName))
    , since_(since)
    , columns_(columns)
{
    // columns_ is already filled here, which indexOf() needs. A misspelled key column fails as
    // soon as the schema is built instead of surfacing later as an SQL error.
    for (const char* key : primaryKey) {
        const int index = indexOf(key);
        if (index < 0) {
            throw std::logic_error(std::string("unknown key column ") + key);
        }
        primaryKey_.push_back(index);
    }
}

int TableSchema::indexOf(std::string_view sqlName) const
{
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (sqlName == columns_[i].sqlName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool TableSchema::hasAutoIncrement() const
{
    for (const ColumnDef& c : columns_) {
        if (c.autoIncrement()) {
            return true;
        }
    }
    return false;
}

QString TableSchema::createSql(const QString& tableName) const
{
    QString sql = QLatin1String("CREATE TABLE IF NOT EXISTS ")
        + quoted(tableName.isEmpty() ? sqlName_ : tableName) + QLatin1String(" (");
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0) {
            sql += QLatin1String(", ");
        }
        sql += columns_[i].definitionSql();
    }
    // SQLite accepts AUTOINCREMENT only within a column's own PRIMARY KEY constraint. Such a table
    // already has its key in the column definition, and a second key clause would make the
    // statement invalid.
    if (!hasAutoIncrement()) {
        sql += QLatin1String(", PRIMARY KEY (");
        for (size_t i = 0; i < primaryKey_.size(); ++i) {
            if (i > 0) {
                sql += QLatin1String(", ");
            }
            sql += quoted(
                QString::fromLatin1(columns_[static_cast<size_t>(primaryKey_[i])].sqlName));
        }
        sql += QLatin1Char(')');
    }
    sql += QLatin1String(");");
    return sql;
}

TableUpdates propagateUpdates(const TableUpdates& reported)
{
    // The list serves as a stack, so it is reversed to take the changes from the back in the order
    // they were reported.
    TableUpdates work(reported.rbegin(), reported.rend());
    TableUpdates result;
    auto contains = [](const TableUpdates& list, const TableUpdate& u) {
        for (const TableUpdate& x : list) {
            if (x == u) {
                return true;
            }
        }
        return false;
    };
    while (!work.empty()) {
        TableUpdate next = work.back();
        work.pop_back();
        // Skipping pairs already in the result removes duplicates and guarantees that the loop
        // ends.
        if (contains(result, next)) {
            continue;
        }
        result.push_back(next);
        if (next.table == QLatin1String("invoices")
            && (next.kind == UpdateKind::Delete || next.kind == UpdateKind::Unknown)) {
            TableUpdate lines { QStringLiteral("invoice_items"), UpdateKind::Delete };
            if (!contains(result, lines)) {
                // Pushed last, the lines are handled next: a delete on invoices followed by an
                // update of another table comes out as invoices, invoice_items, then the other
                // table.
                work.push_back(lines);
            }
        }
    }
    return result;
}

namespace integrity {

namespace {
bool isNullForColumn(const ColumnDef& def, const SqlValue& value)
{
    // SQLite stores a NaN real as NULL, so it counts as one here.
    return value.isNull()
        || (def.type == SqlType::Real && value.isReal() && std::isnan(value.toReal()));
}
} // namespace

VerificationResult check(const TableSchema& schema, const ColumnMap& item, bool isInserting)
{
    VerificationResult result;
    size_t next = 0;
    for (int i = 0; i < schema.columnCount(); ++i) {
        const ColumnDef& def = schema.column(i);
        const SqlValue* value = nullptr;
        // One cursor moves forward through item, so item must be in ascending column order; an
        // entry that follows a higher index would be passed over. With entries for columns 0 and 2
        // of three, column 1 finds no value.
        while (next < item.size() && item[next].index < i) {
            ++next;
        }
        if (next < item.size() && item[next].index == i) {
            value = &item[next].value;
        }
        // A value that is there is tested for NULL; one that is missing matters only on insert,
        // because an update may leave columns out.
        if (value != nullptr) {
            if (!def.nullable && isNullForColumn(def, *value)) {
                result.add(QString::fromLatin1(def.fieldName), QString::fromLatin1(kNotNullable));
            }
        } else if (isInserting && def.requiredOnInsert) {
            result.add(QString::fromLatin1(def.fieldName), QString::fromLatin1(kRequired));
        }
    }
    return result;
}

void enforce(const VerificationResult& result, const QString& itemText)
{
    if (result.isValid()) {
        return;
    }
    QString message = QLatin1String("Sorry, ") + itemText
        + QLatin1String(" cannot be used for that because: \n");
    for (const IntegrityFailure& f : result.failures()) {
        message += QString::fromUtf8("\u2022 ") + f.field + QLatin1String(": ") + f.reason
            + QLatin1Char('\n');
    }
    throw InvalidDataException(message);
}

} // namespace integrity

} // namespace kivora

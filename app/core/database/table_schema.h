#pragma once

#include "core/database/sql_value.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string_view>
#include <vector>

namespace kivora {

enum class SqlType { Text, Integer, Real };

// Spellings used by the table declarations in tables/.
namespace col {
inline constexpr SqlType Text = SqlType::Text;
inline constexpr SqlType Integer = SqlType::Integer;
inline constexpr SqlType Real = SqlType::Real;
inline constexpr bool NotNull = false;
inline constexpr bool Nullable = true;
inline constexpr bool Required = true;
inline constexpr bool Optional = false;
inline constexpr const char* NoDefault = nullptr;
inline constexpr const char* NoConstraint = nullptr;
} // namespace col

// One column as declared: everything the statement builders, the row reader and the integrity
// check need. `since` is the schema version that first had the column.
struct ColumnDef {
    const char* sqlName;
    const char* fieldName;
    SqlType type;
    bool nullable;
    const char* defaultSql;
    bool requiredOnInsert;
    const char* constraint;
    int since;

    bool autoIncrement() const;
    QString definitionSql() const;
};

// The declaration of one table, shared by every table object of its class.
class TableSchema {
public:
    TableSchema(const char* declaredName, const char* sqlName, int since,
        std::initializer_list<ColumnDef> columns, std::initializer_list<const char*> primaryKey);

    const char* declaredName() const { return declaredName_; }
    QString sqlName() const { return sqlName_; }
    int since() const { return since_; }
    const std::vector<ColumnDef>& columns() const { return columns_; }
    const ColumnDef& column(int index) const { return columns_[static_cast<size_t>(index)]; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    // Column indexes of the primary key, in key order.
    const std::vector<int>& primaryKey() const { return primaryKey_; }
    int indexOf(std::string_view sqlName) const;
    bool hasAutoIncrement() const;

    // "CREATE TABLE IF NOT EXISTS ..." of the current definition, optionally under another name.
    QString createSql(const QString& tableName = {}) const;

private:
    const char* declaredName_;
    QString sqlName_;
    int since_;
    std::vector<ColumnDef> columns_;
    std::vector<int> primaryKey_;
};

enum class UpdateKind { Unknown, Insert, Update, Delete };

// One (table, kind of change) pair reported after a write.
struct TableUpdate {
    QString table;
    UpdateKind kind = UpdateKind::Unknown;
    bool operator==(const TableUpdate&) const = default;
};
using TableUpdates = std::vector<TableUpdate>;

// Applies the schema's propagation rule: a delete on invoices (or a change of unknown kind)
// also deletes its lines.
TableUpdates propagateUpdates(const TableUpdates& reported);

// Column values of a row or a write holder, in column order.
struct ColumnValue {
    int index;
    const char* name;
    SqlValue value;
};
using ColumnMap = std::vector<ColumnValue>;

struct IntegrityFailure {
    QString field;
    QString reason;
    bool operator==(const IntegrityFailure&) const = default;
};

class VerificationResult {
public:
    bool isValid() const { return failures_.empty(); }
    const std::vector<IntegrityFailure>& failures() const { return failures_; }
    void add(QString field, QString reason)
    {
        failures_.push_back({ std::move(field), std::move(reason) });
    }

private:
    std::vector<IntegrityFailure> failures_;
};

namespace integrity {
inline constexpr const char* kNotNullable
    = "This column is not nullable and doesn't have a default "
      "value. Null fields thus can't be inserted.";
inline constexpr const char* kRequired = "This value was required, but isn't present";

VerificationResult check(const TableSchema& schema, const ColumnMap& item, bool isInserting);
// Throws InvalidDataException with the user-facing message when the result has failures.
void enforce(const VerificationResult& result, const QString& itemText);
} // namespace integrity

} // namespace kivora

#pragma once

#include "core/database/table_schema.h"

#include <QString>

#include <vector>

namespace kivora {

class AppDatabase;

// One column of a table object; names the table object's aliased name as its owner.
class GeneratedColumn {
public:
    GeneratedColumn(const ColumnDef& def, QString tableName)
        : def_(&def)
        , tableName_(std::move(tableName))
    {
    }
    const ColumnDef& definition() const { return *def_; }
    QString name() const { return QString::fromLatin1(def_->sqlName); }
    QString tableName() const { return tableName_; }
    // "table"."column", for joins and for the excluded row of an upsert.
    QString qualifiedName() const;

private:
    const ColumnDef* def_;
    QString tableName_;
};

// What every table object shares: its declaration, its owner and its alias.
class TableBase {
public:
    TableBase(const TableSchema& schema, const AppDatabase* owner, QString alias);
    virtual ~TableBase() = default;
    TableBase(const TableBase&) = delete;
    TableBase& operator=(const TableBase&) = delete;

    const TableSchema& schema() const { return *schema_; }
    const AppDatabase* attachedDatabase() const { return owner_; }
    bool hasAlias() const { return !alias_.isEmpty(); }
    QString aliasedName() const { return alias_.isEmpty() ? schema_->sqlName() : alias_; }
    QString entityName() const { return schema_->sqlName(); }
    const std::vector<GeneratedColumn>& columnList() const { return columns_; }
    const GeneratedColumn& columnAt(int index) const
    {
        return columns_[static_cast<size_t>(index)];
    }
    std::vector<const GeneratedColumn*> primaryKey() const;
    QString createSql() const { return schema_->createSql(); }

    bool operator==(const TableBase& other) const;

private:
    const TableSchema* schema_;
    const AppDatabase* owner_;
    QString alias_;
    std::vector<GeneratedColumn> columns_;
};

size_t qHash(const TableBase& table, size_t seed = 0);

} // namespace kivora

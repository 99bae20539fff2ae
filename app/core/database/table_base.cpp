/*
 * Gives a table object its column objects, each carrying the alias or else the SQL name, so that
 * qualified names in a query refer to the right instance of the table.
 */
#include "core/database/table_base.h"

#include <QHashFunctions>

namespace kivora {

QString GeneratedColumn::qualifiedName() const
{
    return QLatin1Char('"') + tableName_ + QLatin1String("\".\"") + name() + QLatin1Char('"');
}

TableBase::TableBase(const TableSchema& schema, const AppDatabase* owner, QString alias)
    : schema_(&schema)
    , owner_(owner)
    , alias_(std::move(alias))
{
    const QString owning = aliasedName();
    columns_.reserve(schema.columns().size());
    for (const ColumnDef& def : schema.columns()) {
        columns_.emplace_back(def, owning);
    }
}

std::vector<const GeneratedColumn*> TableBase::primaryKey() const
{
    std::vector<const GeneratedColumn*> key;
    for (int index : schema_->primaryKey()) {
        // The pointers lead into columns_, so they last only as long as this table object.
        key.push_back(&columnAt(index));
    }
    return key;
}

bool TableBase::operator==(const TableBase& other) const
{
    return schema_ == other.schema_ && owner_ == other.owner_
        && aliasedName() == other.aliasedName();
}

size_t qHash(const TableBase& table, size_t seed)
{
    // Equal tables share a schema and therefore an entity name, so they hash alike.
    return qHashMulti(seed, table.aliasedName(), table.entityName(),
        reinterpret_cast<quintptr>(table.attachedDatabase()));
}

} // namespace kivora

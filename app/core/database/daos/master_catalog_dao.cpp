/*
 * Holds the catalog of categories and products per business type: reads return one type's rows
 * already sorted, and writes take whole batches.
 */
#include "core/database/daos/master_catalog_dao.h"

#include "core/database/app_database.h"

namespace kivora {

MasterCatalogDao::MasterCatalogDao(AppDatabase& db)
    : db_(db)
    , categories_(db.masterCategoriesTable())
    , products_(db.masterProductsTable())
{
}

std::vector<MasterCategoriesTableData> MasterCatalogDao::getCategoriesForType(
    Connection& c, const QString& businessType) const
{
    return c.select(categories_,
        QStringLiteral("WHERE business_type = ? ORDER BY display_order ASC, category_name ASC"),
        { businessType });
}

std::vector<MasterProductsTableData> MasterCatalogDao::getProductsForType(
    Connection& c, const QString& businessType) const
{
    return c.select(products_, QStringLiteral("WHERE business_type = ? ORDER BY product_name ASC"),
        { businessType });
}

qint64 MasterCatalogDao::categoryCount(Connection& c, const QString& businessType) const
{
    // COUNT(*) yields a row even when nothing matches, so an unknown type gives 0.
    return c
        .scalar(QStringLiteral("SELECT COUNT(*) FROM master_categories WHERE business_type = ?"),
            { businessType })
        .toInt();
}

void MasterCatalogDao::upsertCategories(
    Connection& c, const std::vector<MasterCategoriesTableCompanion>& rows) const
{
    // One transaction covers the batch, so readers do not see part of it. Stored categories absent
    // from `rows` are kept, as nothing is deleted here.
    c.transaction([&](Connection& tx) {
        for (const auto& row : rows) {
            tx.upsert(categories_, row);
        }
    });
}

void MasterCatalogDao::upsertProducts(
    Connection& c, const std::vector<MasterProductsTableCompanion>& rows) const
{
    c.transaction([&](Connection& tx) {
        for (const auto& row : rows) {
            // Written through tx, the connection the transaction hands over, so that each product
            // belongs to it.
            tx.upsert(products_, row);
        }
    });
}

} // namespace kivora

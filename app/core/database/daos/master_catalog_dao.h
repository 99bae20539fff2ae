#pragma once

#include "core/database/connection.h"
#include "core/database/tables/master_catalog_tables.h"

#include <vector>

namespace kivora {

class AppDatabase;

// The local cache of the shared product catalog, by business type. Never pushed: no business
// id, no sync columns, no soft delete.
class MasterCatalogDao {
public:
    explicit MasterCatalogDao(AppDatabase& db);
    MasterCatalogDao(const MasterCatalogDao&) = delete;
    MasterCatalogDao& operator=(const MasterCatalogDao&) = delete;

    AppDatabase& attachedDatabase() const { return db_; }
    const MasterCategoriesTableTable& masterCategoriesTable() const { return categories_; }
    const MasterProductsTableTable& masterProductsTable() const { return products_; }

    // By display order, then name.
    std::vector<MasterCategoriesTableData> getCategoriesForType(
        Connection& c, const QString& businessType) const;
    std::vector<MasterProductsTableData> getProductsForType(
        Connection& c, const QString& businessType) const;
    qint64 categoryCount(Connection& c, const QString& businessType) const;
    // All rows in one transaction (joining the caller's when there is one); rows not listed
    // stay cached.
    void upsertCategories(
        Connection& c, const std::vector<MasterCategoriesTableCompanion>& rows) const;
    void upsertProducts(Connection& c, const std::vector<MasterProductsTableCompanion>& rows) const;

private:
    AppDatabase& db_;
    const MasterCategoriesTableTable& categories_;
    const MasterProductsTableTable& products_;
};

} // namespace kivora

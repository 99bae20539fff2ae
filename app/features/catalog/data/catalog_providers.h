#pragma once

#include "core/state/providers.h"
#include "features/catalog/data/master_catalog_repository.h"
#include "features/catalog/domain/master_category.h"
#include "features/catalog/domain/master_product.h"

#include <QList>

#include <memory>

namespace kivora {

// The one catalog repository, rebuilt when the database or the cloud client changes.
extern const Provider<std::shared_ptr<MasterCatalogRepository>> masterCatalogRepositoryProvider;
// The catalog of the current business type; the empty list when the business has none. A
// failed load is the provider's error value, with no list: readers take `valueOr({})`.
extern const FutureProvider<QList<MasterCategory>> masterCategoriesProvider;
extern const FutureProvider<QList<MasterProduct>> masterProductsProvider;

} // namespace kivora

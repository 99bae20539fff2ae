#pragma once

#include "core/state/providers.h"
#include "features/inventory/data/product_actions.h"
#include "features/inventory/data/product_save.h"
#include "features/inventory/data/production_run.h"
#include "features/inventory/data/sync_inventory_repository.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace kivora {

// The stock writer of the current business; every write asks for a sync. Rebuilt when the
// database, the tenant owner, the business or the offline policy changes.
extern const Provider<std::shared_ptr<SyncInventoryRepository>> inventoryRepositoryProvider;
// The business's active, live items by name; empty without a business.
extern const StreamProvider<std::vector<InventoryItem>> inventoryProvider;
// Those at or below their reorder point, services left out.
extern const StreamProvider<std::vector<InventoryItem>> lowStockItemsProvider;
// The items of inventoryProvider as product maps, in its order; loading and errors pass
// through. Maps of unchanged items are reused from the previous list.
extern const Provider<AsyncValue<QList<QVariantMap>>> inventoryItemListProvider;

// What the product form's save and a production run are given: the writer, the rights, the
// user, the business and its type, the live list and the catalog, the device clock.
extern const Provider<ProductSaveContext> productSaveContextProvider;
extern const Provider<ProductionContext> productionContextProvider;
// Delete and the other single-product actions of the stock screens, with the user's rights.
extern const Provider<ProductActions> productActionsProvider;

} // namespace kivora

#pragma once

#include "core/state/providers.h"
#include "features/inventory/data/sync_inventory_repository.h"

#include <memory>
#include <vector>

namespace kivora {

// The stock writer of the current business; every write asks for a sync.
extern const Provider<std::shared_ptr<SyncInventoryRepository>> inventoryRepositoryProvider;
// The business's active, live items by name; empty without a business.
extern const StreamProvider<std::vector<InventoryItem>> inventoryProvider;
// Those at or below their reorder point, services left out.
extern const StreamProvider<std::vector<InventoryItem>> lowStockItemsProvider;

} // namespace kivora

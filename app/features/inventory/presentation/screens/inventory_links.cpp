/*
 * Holds the one shared set of links, created empty on first use.
 */
#include "features/inventory/presentation/screens/inventory_links.h"

namespace kivora {

InventoryLinks& InventoryLinks::installed()
{
    static InventoryLinks links;
    return links;
}

} // namespace kivora

#pragma once

#include "features/inventory/data/list_pass_cache.h"
#include "features/inventory/domain/models/inventory_item.h"

#include <QList>
#include <QVariant>
#include <QVariantMap>

#include <vector>

namespace kivora {

// An item as the key-value map in which sales, invoices, reports and the stock screens read
// it: its cloud document plus "id" and "quantity" (the stock again).
struct ProductMap {
    static QVariantMap fromItem(const InventoryItem& item);
    // The keys in their documented order.
    static const QStringList& keys();
};

// The stock number of a product map value: a number cut toward zero; a text only when it is a
// whole number ("12.5" gives 0); anything else 0.
int parseStock(const QVariant& value);
// The quantity on hand as stored, fractions kept (9.5 litres): a finite number, or a text
// that reads as one; anything else 0.
double parseStockQuantity(const QVariant& value);

// Items to product maps, reusing the map of an item converted before when the item is
// unchanged: the list re-emitted after a sale converts one item, not all of them.
class ProductMapCache {
public:
    QList<QVariantMap> toMaps(const std::vector<InventoryItem>& items);

private:
    struct Entry {
        InventoryItem item;
        QVariantMap map;
        const QString& id() const { return item.id(); }
    };
    ListPassCache<Entry> entries_;
};

} // namespace kivora

/*
 * Values the active stock items at cost and lists them from the highest value down. Each map
 * passes the active check, is parsed into an InventoryItem and valued, and then feeds the category
 * sums, the totals and the item list together, so a skipped map is missing from all of them.
 */
#include "features/reports/domain/inventory_valuation_report.h"

#include "core/utils/cloud_value.h"
#include "core/utils/document_format_error.h"
#include "features/inventory/domain/models/inventory_item.h"
#include "features/reports/domain/report_readers.h"

#include <algorithm>

namespace kivora {

InventoryValuationReport computeInventoryValuation(const ItemMapList& items)
{
    InventoryValuationReport report;
    for (const QVariantMap& map : items) {
        // An item without the flag, or with an empty one, counts as active; a flag that is present
        // must be a boolean true to pass.
        const auto active = map.constFind(QStringLiteral("isActive"));
        if (active != map.constEnd() && CloudValue::isPresent(*active)
            && !(CloudValue::isBool(*active) && active->toBool())) {
            continue;
        }
        const QString id = CloudValue::text(map.value(QStringLiteral("id")));
        std::optional<InventoryItem> item;
        try {
            item = InventoryItem::fromFirestore(map, id);
        } catch (const DocumentFormatError&) {
            // A malformed map is left out rather than failing the whole report.
            continue;
        }
        const StockValuation valuation
            = valueStockAtCost(item->currentStock(), item->unitPrice(), item->costPrice());
        report.valueByCategory.add(item->category(), valuation.value);
        report.totalValue += valuation.value;
        report.totalUnits += item->currentStock();
        if (valuation.atSellingPrice) {
            ++report.itemsAtSellingPrice;
        }
        report.items.append({ id, item->name(), item->category(), item->sku(),
            item->currentStock(), item->unitPrice(), valuation.value, item->unit(),
            valuation.unitCost, valuation.atSellingPrice });
    }
    // Stable, so items of equal value keep their input order: values 500, 900, 500 become 900,
    // then the two 500s as they came.
    std::stable_sort(report.items.begin(), report.items.end(),
        [](const InventoryValuationItem& a, const InventoryValuationItem& b) {
            return a.totalValue > b.totalValue;
        });
    report.itemCount = static_cast<int>(report.items.size());
    return report;
}

} // namespace kivora

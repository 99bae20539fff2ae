/*
 * Converts inventory items to key-value maps, reads stock numbers back out of such values, and
 * keeps converted maps for the next pass over a list. One shared set of key texts feeds both the
 * map builder and the ordered key list, so the two must be changed together. The cache walks the
 * items in list order and looks for the entry of each from the pass before. It converts again only
 * when the item is new or differs, then hands its entries back for the next pass. The two number
 * readers stand apart: one gives a clamped whole number, the other keeps fractions.
 */
#include "features/inventory/data/product_map.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"

#include <cmath>
#include <limits>

namespace kivora {

namespace {

// The key texts, shared by every map.
struct Keys {
    // The member name and the text of a key are the same here. A new key also needs an insert in
    // fromItem and a place in the list of keys(), as nothing ties the three together at compile
    // time.
    QString id = QStringLiteral("id"), name = QStringLiteral("name"),
            description = QStringLiteral("description"), category = QStringLiteral("category"),
            categoryId = QStringLiteral("categoryId"),
            categoryName = QStringLiteral("categoryName"), sku = QStringLiteral("sku"),
            currentStock = QStringLiteral("currentStock"), stock = QStringLiteral("stock"),
            quantity = QStringLiteral("quantity"), reorderPoint = QStringLiteral("reorderPoint"),
            unitPrice = QStringLiteral("unitPrice"), sellingPrice = QStringLiteral("sellingPrice"),
            costPrice = QStringLiteral("costPrice"), buyingPrice = QStringLiteral("buyingPrice"),
            productType = QStringLiteral("productType"),
            billingCycle = QStringLiteral("billingCycle"), unit = QStringLiteral("unit"),
            supplier = QStringLiteral("supplier"), lastRestocked = QStringLiteral("lastRestocked"),
            createdAt = QStringLiteral("createdAt"), updatedAt = QStringLiteral("updatedAt"),
            isActive = QStringLiteral("isActive"), expiryDate = QStringLiteral("expiryDate"),
            batchNumber = QStringLiteral("batchNumber"),
            warrantyPeriod = QStringLiteral("warrantyPeriod"), brand = QStringLiteral("brand"),
            sellingUnits = QStringLiteral("sellingUnits"),
            returnReason = QStringLiteral("returnReason"),
            bomIngredients = QStringLiteral("bomIngredients"),
            bomOverheads = QStringLiteral("bomOverheads"),
            bomBatchYield = QStringLiteral("bomBatchYield"),
            assignedToUserId = QStringLiteral("assignedToUserId"),
            imageUrl = QStringLiteral("imageUrl");
};

const Keys& k()
{
    // Built on the first call and kept for the life of the program; C++ makes this first build
    // thread-safe. Maps that insert these keys share the text data instead of copying the
    // characters.
    static const Keys keys;
    return keys;
}

template <typename T> QVariantList plainList(const QList<T>& items)
{
    QVariantList out;
    out.reserve(items.size());
    // Each element passes through its own JSON form, so the map holds plain nested maps and a
    // reader does not need the model types.
    for (const T& item : items)
        out.append(item.toJson().toVariantMap());
    return out;
}

} // namespace

QVariantMap ProductMap::fromItem(const InventoryItem& item)
{
    const Keys& key = k();
    // An item without a category name falls back to its plain category. The result goes under both
    // "category" and "categoryName", so both keys read the same even when the item's two fields
    // differ.
    const QString category = item.categoryName().isEmpty() ? item.category() : item.categoryName();
    // The stock is put under three keys, and each price under two, from one value each, so the
    // alternative names cannot drift apart within a map.
    const QVariant stock(item.currentStock());
    const QVariant price(item.unitPrice());
    const QVariant cost(item.costPrice());
    QVariantMap m;
    m.insert(key.id, item.id());
    m.insert(key.name, item.name());
    m.insert(key.description, item.description());
    m.insert(key.category, category);
    m.insert(key.categoryId, item.categoryId());
    m.insert(key.categoryName, category);
    m.insert(key.sku, item.sku());
    m.insert(key.currentStock, stock);
    m.insert(key.stock, stock);
    m.insert(key.quantity, stock);
    m.insert(key.reorderPoint, item.reorderPoint());
    m.insert(key.unitPrice, price);
    m.insert(key.sellingPrice, price);
    m.insert(key.costPrice, cost);
    m.insert(key.buyingPrice, cost);
    m.insert(key.productType, item.productType());
    m.insert(key.billingCycle, item.billingCycle());
    m.insert(key.unit, item.unit());
    m.insert(key.supplier, item.supplier());
    m.insert(key.lastRestocked, item.lastRestocked());
    m.insert(key.createdAt, item.createdAt());
    m.insert(key.updatedAt, item.updatedAt());
    m.insert(key.isActive, item.isActive());
    m.insert(key.expiryDate, item.expiryDate());
    m.insert(key.batchNumber, item.batchNumber());
    m.insert(key.warrantyPeriod, item.warrantyPeriod());
    m.insert(key.brand, item.brand());
    m.insert(key.sellingUnits, plainList(item.sellingUnits()));
    m.insert(key.returnReason, item.returnReason());
    m.insert(key.bomIngredients, plainList(item.bomIngredients()));
    m.insert(key.bomOverheads, plainList(item.bomOverheads()));
    m.insert(key.bomBatchYield, item.bomBatchYield());
    m.insert(key.assignedToUserId, item.assignedToUserId());
    m.insert(key.imageUrl, item.imageUrl());
    return m;
}

const QStringList& ProductMap::keys()
{
    // A QVariantMap iterates in sorted key order, so this list is what keeps the intended order.
    // It is built once and returned by reference.
    static const QStringList list = [] {
        const Keys& key = k();
        return QStringList { key.id, key.name, key.description, key.category, key.categoryId,
            key.categoryName, key.sku, key.currentStock, key.stock, key.quantity, key.reorderPoint,
            key.unitPrice, key.sellingPrice, key.costPrice, key.buyingPrice, key.productType,
            key.billingCycle, key.unit, key.supplier, key.lastRestocked, key.createdAt,
            key.updatedAt, key.isActive, key.expiryDate, key.batchNumber, key.warrantyPeriod,
            key.brand, key.sellingUnits, key.returnReason, key.bomIngredients, key.bomOverheads,
            key.bomBatchYield, key.assignedToUserId, key.imageUrl };
    }();
    return list;
}

double parseStockQuantity(const QVariant& value)
{
    // Booleans are refused before any number is read, so that true does not count as a stock of 1.
    if (!CloudValue::isPresent(value) || CloudValue::isBool(value))
        return 0;
    if (CloudValue::isNumber(value)) {
        const double v = value.toDouble();
        // NaN and infinity become 0 here, so they cannot spread into later sums.
        return std::isfinite(v) ? v : 0;
    }
    return Money::parseFinite(CloudValue::text(value).trimmed()).value_or(0);
}

int parseStock(const QVariant& value)
{
    // Both int limits are exact as doubles, so the comparison below is exact too. It has to come
    // before the cast, since casting a double outside the int range is undefined behaviour.
    constexpr double kMax = std::numeric_limits<int>::max();
    constexpr double kMin = std::numeric_limits<int>::min();
    if (!CloudValue::isPresent(value))
        return 0;
    if (CloudValue::isNumber(value)) {
        const double v = value.toDouble();
        if (!std::isfinite(v))
            return 0;
        const double t = std::trunc(v);
        // For example, 12.9 gives 12, -2.7 gives -2, and 3000000000.0 is held at 2147483647.
        return static_cast<int>(t > kMax ? kMax : (t < kMin ? kMin : t));
    }
    if (CloudValue::isBool(value))
        return 0;
    bool ok = false;
    // Texts are treated more strictly than numbers: one outside the int range gives 0 and is not
    // clamped, so "3000000000" gives 0. Reading as 64 bits first lets the range check see the real
    // value.
    const qlonglong whole = CloudValue::text(value).trimmed().toLongLong(&ok);
    if (!ok || whole > qlonglong(kMax) || whole < qlonglong(kMin))
        return 0;
    return static_cast<int>(whole);
}

namespace {

// Entries are read a few elements ahead, so that their scattered reads overlap.
constexpr size_t kReadAhead = 8;

} // namespace

QList<QVariantMap> ProductMapCache::toMaps(const std::vector<InventoryItem>& items)
{
    QList<QVariantMap> maps;
    maps.reserve(qsizetype(items.size()));
    // The slots used in this pass collect here in item order. Its size is therefore also the
    // position of the current item, which both lookups below rely on.
    std::vector<ListPassCache<Entry>::Slot> next = entries_.startPass(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const InventoryItem& item = items[i];
        // The prefetch is only a hint to the processor and does not change the result. Near the
        // end of the old entries peek may give null, and the hint is left out.
        if (const Entry* ahead = entries_.peek(qsizetype(next.size() + kReadAhead)))
            __builtin_prefetch(ahead);
        // The row cache hands out the same copy of an unchanged item: no id to compare.
        auto entry = entries_.take(qsizetype(next.size()), item.id(), [&item](const Entry& e) {
            // The cheap test for shared fields comes first, and the ids are compared only when it
            // fails. An item edited since the last pass still finds its old entry by id and is
            // refreshed below.
            return e.item.sharesFieldsWith(item) || e.id() == item.id();
        });
        if (!entry) {
            entry.reset(new Entry { item, ProductMap::fromItem(item) });
        } else if (!(entry->item == item)) {
            // Item and map are replaced together: the entry must hold the item its map was made
            // from, or the next comparison would accept a stale map.
            entry->item = item;
            entry->map = ProductMap::fromItem(item);
        }
        // Appending shares the map's data with the entry, so an unchanged item costs no deep copy.
        // Qt detaches the data if a receiver changes its map.
        maps.append(entry->map);
        next.push_back(std::move(entry));
    }
    // This gives the slots back to the cache; without it the next pass would not find the entries
    // moved out in this one.
    entries_.finish(std::move(next));
    return maps;
}

} // namespace kivora

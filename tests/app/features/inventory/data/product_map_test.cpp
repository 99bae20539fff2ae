/*
 * Covers the conversion of items to key and value maps, the reading of a stock figure from such a
 * map, and the caches that avoid converting unchanged rows again. The maps repeat some values
 * under several keys, which must agree. The cache tests pass successive lists through the same
 * cache objects and compare the results with a fresh conversion, so reuse may save work but not
 * change the outcome.
 */
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/local_inventory_repository.h"
#include "features/inventory/data/product_map.h"

#include <gtest/gtest.h>

using namespace kivora;

TEST(ProductMap, PairedKeysAgreeAndReadBack)
{
    InventoryItem::Fields f;
    f.id = "i1";
    f.name = "Soda";
    f.category = "General";
    f.categoryName = "Drinks";
    f.currentStock = 7.5;
    f.unitPrice = 1000;
    f.costPrice = 600;
    f.sellingUnits = { SellingUnit({ .name = "crate", .qty = 24, .price = 22000 }) };
    const InventoryItem item(f);
    const QVariantMap m = ProductMap::fromItem(item);
    // The map holds as many entries as the published key list, so a key added to one place alone
    // is noticed.
    EXPECT_EQ(m.size(), ProductMap::keys().size());
    for (const char* key : { "currentStock", "stock", "quantity" })
        EXPECT_EQ(m.value(key).toDouble(), 7.5) << key;
    // The category name "Drinks" wins over the item's category "General" under both keys.
    EXPECT_EQ(m.value("category"), "Drinks");
    EXPECT_EQ(m.value("categoryName"), "Drinks");
    EXPECT_EQ(m.value("sellingPrice"), m.value("unitPrice"));
    EXPECT_EQ(m.value("buyingPrice"), m.value("costPrice"));
    const InventoryItem back = InventoryItem::fromFirestore(m, "other-id");
    // The id given to the reader takes precedence over the "i1" inside the map.
    EXPECT_EQ(back.id(), "other-id");
    EXPECT_EQ(back.currentStock(), 7.5);
    EXPECT_EQ(back.sellingUnits(), item.sellingUnits());
}

TEST(ProductMap, ParseStock)
{
    // Fractions are cut toward zero, so -3.7 gives -3. Text counts only as a whole number, with
    // spaces and a plus sign allowed, so "12.5" gives 0 while the number 12.9 gives 12. Values
    // beyond the int range stop at its limit.
    const std::pair<QVariant, int> cases[] = {
        { QVariant(), 0 },
        { QVariant(12.9), 12 },
        { QVariant(-0.5), 0 },
        { QVariant(-3.7), -3 },
        { QVariant(qint64(40)), 40 },
        { QVariant("12"), 12 },
        { QVariant(" +7 "), 7 },
        { QVariant("12.5"), 0 },
        { QVariant("abc"), 0 },
        { QVariant(true), 0 },
        { QVariant(1e12), 2147483647 },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(parseStock(value), expected) << value.toString().toStdString();
}

TEST(ProductMap, CacheReusesMapsOfUnchangedItems)
{
    ProductMapCache cache;
    InventoryItem::Fields f;
    f.id = "a";
    f.name = "A";
    const InventoryItem a(f);
    f.id = "b";
    f.name = "B";
    const InventoryItem b(f);
    const auto first = cache.toMaps({ a, b });
    f.currentStock = 3;
    // Same id with a new stock: finding the id alone is not enough to reuse the entry.
    const auto second = cache.toMaps({ a, InventoryItem(f) });
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[1].value("currentStock").toDouble(), 3);
    EXPECT_EQ(cache.toMaps({}).size(), 0);
}

// Lists re-read in another order, with rows added, removed or changed, convert as if nothing
// had been cached: both caches look rows up by position first, so a shift must not pair a
// row with its neighbour's entry.
TEST(ProductMap, CachesFollowInsertionsRemovalsAndReordering)
{
    const auto rowOf = [](const QString& id, double stock, const char* name) {
        InventoryItem::Fields f;
        f.id = id;
        f.name = name ? QString::fromUtf8(name) : id.toUpper();
        // The name goes into the metadata as well, so a rename changes both a column and the JSON
        // text.
        f.brand = f.name; // a metadata text
        f.currentStock = stock;
        const auto c
            = InventoryMapper::toCompanion(InventoryItem(f), "biz", 1000, 1, std::nullopt, "synced");
        InventoryTableData r;
        r.id = c.id.value();
        r.businessId = c.businessId.value();
        r.name = c.name.value();
        r.quantity = c.quantity.value();
        r.metadata = c.metadata.value();
        r.createdAt = 1000;
        // Every row has the same times, so a changed row cannot be recognised by its update time
        // and its contents must be compared.
        r.updatedAt = 2000;
        r.syncStatus = c.syncStatus.value();
        return r;
    };
    struct Pass {
        const char* what;
        struct Row {
            const char* id;
            double stock;
            const char* name = nullptr;
        };
        std::vector<Row> rows;
    };
    // Each pass differs from the one before by one kind of change. "Chai" to "Chay" keeps the text
    // length, so comparing sizes would miss it; "swapped ids" puts other products at places that
    // are already cached.
    const Pass passes[] = {
        { "first", { { "a", 1 }, { "b", 2 }, { "c", 3 }, { "d", 4 } } },
        { "unchanged", { { "a", 1 }, { "b", 2 }, { "c", 3 }, { "d", 4 } } },
        { "one sold", { { "a", 1 }, { "b", 1 }, { "c", 3 }, { "d", 4 } } },
        { "inserted at the front", { { "0", 9 }, { "a", 1 }, { "b", 1 }, { "c", 3 }, { "d", 4 } } },
        { "removed in the middle", { { "0", 9 }, { "a", 1 }, { "c", 3 }, { "d", 4 } } },
        { "reversed", { { "d", 4 }, { "c", 3 }, { "a", 1 }, { "0", 9 } } },
        { "swapped ids at fixed places", { { "c", 3 }, { "d", 5 }, { "a", 1 }, { "0", 9 } } },
        { "renamed", { { "c", 3, "Chai" }, { "d", 5 }, { "a", 1 }, { "0", 9 } } },
        { "renamed, same length", { { "c", 3, "Chay" }, { "d", 5 }, { "a", 1 }, { "0", 9 } } },
        { "renamed to a longer name", { { "c", 3, "Chai ya" }, { "d", 5 }, { "a", 1 }, { "0", 9 } } },
        { "empty", {} },
        { "back again", { { "a", 1 }, { "b", 2 } } },
    };
    // Declared outside the loop so that each pass meets the entries left by the one before.
    InventoryRowCache items;
    ProductMapCache maps;
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.what);
        std::vector<InventoryTableData> rows;
        for (const auto& r : pass.rows)
            rows.push_back(rowOf(QString::fromLatin1(r.id), r.stock, r.name));
        const std::vector<InventoryItem> got = items.toItems(rows);
        // Fed with the first cache's output, so a wrong item from there would show in the maps
        // too.
        const QList<QVariantMap> gotMaps = maps.toMaps(got);
        ASSERT_EQ(got.size(), rows.size());
        ASSERT_EQ(size_t(gotMaps.size()), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // The expected values are converted directly from the row without a cache.
            EXPECT_EQ(got[i], InventoryMapper::fromRow(rows[i]));
            EXPECT_EQ(gotMaps[qsizetype(i)], ProductMap::fromItem(InventoryMapper::fromRow(rows[i])));
        }
    }
}

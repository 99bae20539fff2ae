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
    EXPECT_EQ(m.size(), ProductMap::keys().size());
    for (const char* key : { "currentStock", "stock", "quantity" })
        EXPECT_EQ(m.value(key).toDouble(), 7.5) << key;
    EXPECT_EQ(m.value("category"), "Drinks");
    EXPECT_EQ(m.value("categoryName"), "Drinks");
    EXPECT_EQ(m.value("sellingPrice"), m.value("unitPrice"));
    EXPECT_EQ(m.value("buyingPrice"), m.value("costPrice"));
    const InventoryItem back = InventoryItem::fromFirestore(m, "other-id");
    EXPECT_EQ(back.id(), "other-id");
    EXPECT_EQ(back.currentStock(), 7.5);
    EXPECT_EQ(back.sellingUnits(), item.sellingUnits());
}

TEST(ProductMap, ParseStock)
{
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
    const auto second = cache.toMaps({ a, InventoryItem(f) });
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[1].value("currentStock").toDouble(), 3);
    EXPECT_EQ(cache.toMaps({}).size(), 0);
}

/*
 * Checks the mapper that turns an inventory item into database columns and a stored row back into
 * an item. Fields with a column of their own travel there, and the rest go into one JSON text in
 * the metadata column. The write tests build a companion from a fully filled sample and inspect
 * its columns. The read tests feed handmade rows whose metadata is missing, malformed or of the
 * wrong kind. The round trip joins both directions by copying a companion's values into a row.
 */
#include "core/utils/document_format_error.h"
#include "features/inventory/data/inventory_mapper.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Category and categoryName differ on purpose, so a test can tell which of them lands in the
// category column. Billing cycle, return reason and the ingredient's unit and cost stay unset,
// which shows their defaults in the written metadata.
InventoryItem sampleItem()
{
    InventoryItem::Fields f;
    f.id = "item-1";
    f.name = "Sukari";
    f.description = "1 kg";
    f.category = "General";
    f.categoryId = "cat-3";
    f.categoryName = "Groceries";
    f.sku = "600100";
    f.currentStock = 12.5;
    f.reorderPoint = 4;
    f.unitPrice = 3200;
    f.costPrice = 2900;
    f.productType = "manufactured";
    f.unit = "kg";
    f.supplier = "Kilombero";
    f.lastRestocked = "2025-03-01";
    f.isActive = false;
    f.expiryDate = "2025-09-01";
    f.batchNumber = "B7";
    f.warrantyPeriod = "";
    f.brand = "Kilombero";
    f.sellingUnits = { SellingUnit({ .name = "bale", .qty = 10, .price = 31000, .costPrice = 0 }) };
    f.bomIngredients = { BomIngredient({ .name = "cane", .matId = "m1", .qty = 3 }) };
    f.bomOverheads = { BomOverheadCost({ .desc = "fuel", .amount = 200 }) };
    f.bomBatchYield = 2.5;
    f.assignedToUserId = "uid-4";
    f.imageUrl = "https://img.example/s.png";
    return InventoryItem(f);
}

// Stands in for the database by copying what a companion would store. It fits companions from
// toCompanion; those from toUpdateCompanion carry no quantity, delta or server time to copy.
InventoryTableData rowOf(const InventoryTableCompanion& c)
{
    InventoryTableData row;
    row.id = c.id.value();
    row.businessId = c.businessId.value();
    row.name = c.name.value();
    row.sku = c.sku.value();
    row.barcode = c.barcode.value();
    row.category = c.category.value();
    row.unit = c.unit.value();
    row.quantity = c.quantity.value();
    row.quantityDelta = c.quantityDelta.value();
    row.lowStockThreshold = c.lowStockThreshold.value();
    row.unitPrice = c.unitPrice.value();
    row.costPrice = c.costPrice.value();
    row.description = c.description.value();
    row.imageUrl = c.imageUrl.value();
    row.isActive = c.isActive.value();
    row.metadata = c.metadata.value();
    row.createdAt = c.createdAt.value();
    row.updatedAt = c.updatedAt.value();
    row.serverUpdatedAt = c.serverUpdatedAt.value();
    row.syncStatus = c.syncStatus.value();
    row.localVersion = c.localVersion.value();
    row.isDeleted = c.isDeleted.value();
    return row;
}

// The category "Spices" is there as the fallback that categoryName takes when the metadata has
// none.
InventoryTableData plainRow(const QString& metadata)
{
    InventoryTableData row;
    row.id = "r1";
    row.businessId = "b";
    row.name = "Chumvi";
    row.category = "Spices";
    row.unit = "pcs";
    row.metadata = metadata;
    return row;
}

} // namespace

TEST(InventoryMapper, CompanionColumnsAndMetadataOrder)
{
    const auto c = InventoryMapper::toCompanion(sampleItem(), "biz", 1000, 3, 5000, "synced");
    EXPECT_EQ(c.id.value(), "item-1");
    EXPECT_EQ(c.barcode.value(), "600100");
    EXPECT_EQ(c.category.value(), "Groceries");
    EXPECT_EQ(c.quantity.value(), 12.5);
    // The full item stock of 12.5 goes into quantity, so a whole write starts with no pending
    // delta.
    EXPECT_EQ(c.quantityDelta.value(), 0.0);
    EXPECT_EQ(c.isActive.value(), 0);
    // Leaving createdBy absent, rather than null, lets an upsert over an existing row keep the
    // creator already stored.
    EXPECT_FALSE(c.createdBy.isPresent());
    EXPECT_EQ(c.serverUpdatedAt.value(), std::optional<qint64>(5000));
    EXPECT_EQ(c.isDeleted.value(), 0);
    // Compared as text, so key order and number format are fixed too: a selling unit's qty is the
    // integer 10, while its price is written as 31000.0. Empty texts such as warrantyPeriod are
    // written, not dropped.
    EXPECT_EQ(c.metadata.value(),
        R"({"categoryId":"cat-3","categoryName":"Groceries","productType":"manufactured",)"
        R"("billingCycle":"once","supplier":"Kilombero","lastRestocked":"2025-03-01",)"
        R"("expiryDate":"2025-09-01","batchNumber":"B7","warrantyPeriod":"","brand":"Kilombero",)"
        R"("sellingUnits":[{"name":"bale","qty":10,"price":31000.0,"costPrice":0.0}],)"
        R"("returnReason":"","bomIngredients":[{"name":"cane","matId":"m1","qty":3.0,)"
        R"("unit":"pcs","costPer":0.0}],"bomOverheads":[{"desc":"fuel","amount":200.0}],)"
        R"("bomBatchYield":2.5,"assignedToUserId":"uid-4"})");
}

TEST(InventoryMapper, EmptyIdGetsAFreshUuidAndNoServerTimeIsNull)
{
    const InventoryItem item = sampleItem().copyWith({ .id = QString() });
    const auto a = InventoryMapper::toCompanion(item, "biz", 1, 1, std::nullopt, "pending_create");
    const auto b = InventoryMapper::toCompanion(item, "biz", 1, 1, std::nullopt, "pending_create");
    // 36 characters is the hyphenated UUID form without braces.
    EXPECT_EQ(a.id.value().size(), 36);
    EXPECT_NE(a.id.value(), b.id.value());
    // Present but null means the column is written as NULL, which clears an older server time; an
    // absent value would leave it as it was.
    EXPECT_TRUE(a.serverUpdatedAt.isPresent());
    EXPECT_EQ(a.serverUpdatedAt.value(), std::nullopt);
}

TEST(InventoryMapper, UpdateCompanionLeavesStockColumnsOut)
{
    // An update that carried quantity could overwrite stock changes made since the item was read,
    // so these columns are left absent and keep their stored values.
    const auto c = InventoryMapper::toUpdateCompanion(sampleItem(), "biz", 1, 2, "pending_update");
    EXPECT_FALSE(c.quantity.isPresent());
    EXPECT_FALSE(c.quantityDelta.isPresent());
    EXPECT_FALSE(c.serverUpdatedAt.isPresent());
    EXPECT_TRUE(c.metadata.isPresent());
}

TEST(InventoryMapper, RowRoundTripKeepsTheItem)
{
    const InventoryItem item = sampleItem();
    const auto c = InventoryMapper::toCompanion(item, "biz", 0, 1, std::nullopt, "synced");
    const InventoryItem back = InventoryMapper::fromRow(rowOf(c));
    InventoryItem::Fields expected = item.fields();
    expected.category = "Groceries"; // the category name takes the column
    expected.createdAt = InventoryMapper::localIsoMillis(0);
    // Taken from the result itself, because the test passes no update time; this field is
    // therefore not checked here.
    expected.updatedAt = back.updatedAt();
    EXPECT_EQ(back.fields(), expected);
}

TEST(InventoryMapper, MetadataThatIsNotAnObjectReadsAsDefaults)
{
    // "[1,2]" is valid JSON but not an object, and the last two do not parse; they read just like
    // "{}", without an error.
    for (const char* meta : { "{}", "[1,2]", "not json", "" }) {
        SCOPED_TRACE(meta);
        const InventoryItem item = InventoryMapper::fromRow(plainRow(meta));
        EXPECT_EQ(item.productType(), "stock");
        EXPECT_EQ(item.billingCycle(), "once");
        EXPECT_EQ(item.bomBatchYield(), 1.0);
        EXPECT_TRUE(item.sellingUnits().isEmpty());
        EXPECT_EQ(item.categoryName(), "Spices");
    }
}

TEST(InventoryMapper, MetadataValuesOfTheWrongKindFailInsteadOfReadingEmpty)
{
    // A number read as text would silently give "" (the JSON value's own toString does).
    struct Case {
        const char* meta;
        const char* key;
    };
    const Case cases[] = {
        { R"({"supplier":12})", "supplier" },
        { R"({"productType":true})", "productType" },
        { R"({"categoryName":["x"]})", "categoryName" },
        { R"({"bomBatchYield":"2"})", "bomBatchYield" },
        { R"({"sellingUnits":[{"name":"box","qty":"6"}]})", "qty" },
        { R"({"bomIngredients":[{"name":3}]})", "name" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meta);
        try {
            InventoryMapper::fromRow(plainRow(c.meta));
            // Reached only when fromRow returns normally. The failure is non-fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const DocumentFormatError& e) {
            // The error names the innermost key: for a bad qty inside sellingUnits it is "qty",
            // not the list's name.
            EXPECT_EQ(e.key(), c.key);
        }
    }
}

TEST(InventoryMapper, MetadataReadRules)
{
    // Present categoryName wins even when empty; an integer yield reads as a number; null is
    // absent.
    const InventoryItem a = InventoryMapper::fromRow(
        plainRow(R"({"categoryName":"","bomBatchYield":3,"supplier":null,"sellingUnits":"x"})"));
    EXPECT_EQ(a.categoryName(), "");
    EXPECT_EQ(a.bomBatchYield(), 3.0);
    EXPECT_EQ(a.supplier(), "");
    // A list key holding text reads as an empty list, unlike a text or number key of the wrong
    // kind, which throws.
    EXPECT_TRUE(a.sellingUnits().isEmpty());
    const InventoryItem b
        = InventoryMapper::fromRow(plainRow(R"({"sellingUnits":["x",{"name":"box","qty":2.7}]})"));
    ASSERT_EQ(b.sellingUnits().size(), 1);
    // The element "x" is no object and is skipped, which leaves one unit; its 2.7 is cut to 2, not
    // rounded to 3.
    EXPECT_EQ(b.sellingUnits()[0].qty(), 2);
}

TEST(InventoryMapper, TimesReadAsLocalIsoWithMillis)
{
    InventoryTableData row = plainRow("{}");
    row.createdAt = 0;
    row.updatedAt = 1'700'000'000'123;
    const InventoryItem item = InventoryMapper::fromRow(row);
    EXPECT_EQ(
        item.createdAt(), QDateTime::fromMSecsSinceEpoch(0).toString("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Time zones behind UTC show the epoch as the evening of 31 December 1969.
    EXPECT_TRUE(item.createdAt().startsWith("1970-01-01") || item.createdAt().startsWith("1969"));
    // 1,700,000,000,123 leaves 123 after the whole seconds, and the zone offset does not touch the
    // milliseconds.
    EXPECT_TRUE(item.updatedAt().endsWith(".123"));
    EXPECT_FALSE(item.updatedAt().contains('Z'));
}

/*
 * Checks how an inventory item becomes a stored document, how it is read back, and how a copy with
 * some fields replaced is made. One helper builds a fixed, filled-in item, and another edits a
 * copy of its fields to make variants. The tests pass items through the ordered map and its JSON
 * text, then feed hand-made maps to the reader to pin its fallbacks and its refusals. No state is
 * shared, so the tests can run in any order.
 */
#include "core/platform/cloud_timestamp.h"
#include "core/utils/document_format_error.h"
#include "core/utils/ordered_json.h"
#include "features/inventory/domain/models/inventory_item.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;

namespace {

// isActive is false and bomBatchYield is 4, where a missing key would read as true and 1, so
// losing either key shows up as a mismatch. category and categoryName are equal because a round
// trip makes them so.
InventoryItem fullItem()
{
    InventoryItem::Fields f;
    f.id = "3f1c0a52-1111-4222-8333-444455556666";
    f.name = "Unga wa Sembe";
    f.description = "2 kg bag";
    f.category = "Food";
    f.categoryId = "cat-7";
    f.categoryName = "Food";
    f.sku = "6001234567890";
    f.currentStock = 12.5;
    f.reorderPoint = 5;
    f.unitPrice = 3500;
    f.costPrice = 2800;
    f.productType = "manufactured";
    f.billingCycle = "once";
    f.unit = "bag";
    f.supplier = "Azam";
    f.lastRestocked = "2025-03-01";
    f.createdAt = "2025-03-01T10:00:00.000";
    f.updatedAt = "2025-03-02T11:00:00.000";
    f.isActive = false;
    f.expiryDate = "2025-09-01";
    f.batchNumber = "B12";
    f.warrantyPeriod = "none";
    f.brand = "Azam";
    f.sellingUnits
        = { SellingUnit({ .name = "bale", .qty = 10, .price = 34000, .costPrice = 28000 }) };
    f.returnReason = "";
    f.bomIngredients = { BomIngredient(
        { .name = "maize", .matId = "m1", .qty = 2.25, .unit = "kg", .costPer = 900 }) };
    f.bomOverheads = { BomOverheadCost({ .desc = "milling", .amount = 300 }) };
    f.bomBatchYield = 4;
    f.assignedToUserId = "uid-9";
    f.imageUrl = "https://img.example/unga.png";
    return InventoryItem(f);
}

// The callback edits a copy, so a change can't leak into another sample; untouched fields keep
// their fullItem() values.
InventoryItem withFields(const std::function<void(InventoryItem::Fields&)>& change)
{
    InventoryItem::Fields f = fullItem().fields();
    change(f);
    return InventoryItem(f);
}

} // namespace

TEST(InventoryItemTest, DocumentRoundTrip)
{
    struct Case {
        const char* label;
        InventoryItem item;
        // Held apart from the input because a round trip may change the item: "General" with the
        // category name "Drinks" comes back as "Drinks" in both fields.
        InventoryItem expected;
    };
    const Case cases[] = {
        { "full item", fullItem(), fullItem() },
        { "new item", InventoryItem(), InventoryItem() },
        { "category name wins over category", withFields([](auto& f) {
             f.category = "General";
             f.categoryName = "Drinks";
         }),
            withFields([](auto& f) {
                f.category = "Drinks";
                f.categoryName = "Drinks";
            }) },
        { "empty category name takes the category", withFields([](auto& f) {
             // An empty categoryName must not win, or both fields would turn empty; "Soap" is
             // copied into it instead.
             f.category = "Soap";
             f.categoryName = "";
         }),
            withFields([](auto& f) {
                f.category = "Soap";
                f.categoryName = "Soap";
            }) },
        { "negative stock and old return type kept", withFields([](auto& f) {
             // Negative stock is not clamped to 0, and the old type name is not translated on the
             // way.
             f.currentStock = -3;
             f.productType = "return";
         }),
            withFields([](auto& f) {
                f.currentStock = -3;
                f.productType = "return";
            }) },
    };
    for (const auto& c : cases) {
        // The document has no id key, so the id travels beside it and is passed again when
        // reading.
        const OrderedMap doc = c.item.toFirestore();
        const InventoryItem& expected = c.expected;
        EXPECT_EQ(InventoryItem::fromFirestore(doc.toVariantMap(), c.item.id()), expected)
            << c.label;
        // The sync payload is the same document as JSON text.
        const auto payload = OrderedJson::parseObject(OrderedJson::write(doc));
        // The next statement dereferences payload, so a failed parse has to end the test here.
        ASSERT_TRUE(payload) << c.label;
        EXPECT_EQ(InventoryItem::fromFirestore(payload->toVariantMap(), c.item.id()), expected)
            << c.label;
    }
}

TEST(InventoryItemTest, WritesEveryKeyInItsOrderWithPairsInStep)
{
    // The two fields start out different, so the checks below can tell a name copied into both
    // keys from each field written as it stands.
    const OrderedMap doc = withFields([](auto& f) {
        f.category = "General";
        f.categoryName = "Drinks";
    }).toFirestore();
    // List equality depends on position, so a key that is added, dropped or moved fails here.
    EXPECT_EQ(doc.keys(),
        QStringList({ "name", "description", "category", "categoryId", "categoryName", "sku",
            "currentStock", "stock", "reorderPoint", "unitPrice", "sellingPrice", "costPrice",
            "buyingPrice", "productType", "billingCycle", "unit", "supplier", "lastRestocked",
            "createdAt", "updatedAt", "isActive", "expiryDate", "batchNumber", "warrantyPeriod",
            "brand", "sellingUnits", "returnReason", "bomIngredients", "bomOverheads",
            "bomBatchYield", "assignedToUserId", "imageUrl" }));
    EXPECT_EQ(doc.value("category"), "Drinks");
    EXPECT_EQ(doc.value("categoryName"), "Drinks");
    // The reader falls back from one key of a pair to the other, so both must carry the same
    // number, here 12.5.
    EXPECT_EQ(doc.value("stock"), doc.value("currentStock"));
    EXPECT_EQ(doc.value("sellingPrice"), doc.value("unitPrice"));
    EXPECT_EQ(doc.value("buyingPrice"), doc.value("costPrice"));
    // The raw text shows the kind of number: qty is whole and prints as 10, while a price is a
    // double and keeps its ".0". A numeric comparison would miss a change of kind.
    EXPECT_EQ(OrderedJson::write(doc.value("sellingUnits")),
        R"([{"name":"bale","qty":10,"price":34000.0,"costPrice":28000.0}])");
    EXPECT_EQ(OrderedJson::write(doc.value("bomIngredients")),
        R"([{"name":"maize","matId":"m1","qty":2.25,"unit":"kg","costPer":900.0}])");
}

TEST(InventoryItemTest, ReadsMissingKeysAndAliases)
{
    struct Case {
        const char* label;
        QVariantMap doc;
        std::function<bool(const InventoryItem&)> holds;
    };
    const Case cases[] = {
        { "stock alias when currentStock missing", { { "stock", 7 } },
            [](auto& i) { return i.currentStock() == 7.0; } },
        { "currentStock wins", { { "currentStock", 5 }, { "stock", 7 } },
            [](auto& i) { return i.currentStock() == 5.0; } },
        { "null currentStock falls back",
            { { "currentStock", QVariant::fromValue(nullptr) }, { "stock", 7 } },
            [](auto& i) { return i.currentStock() == 7.0; } },
        { "zero is not missing", { { "unitPrice", 0 }, { "sellingPrice", 900 } },
            [](auto& i) { return i.unitPrice() == 0.0; } },
        { "sellingPrice alias", { { "sellingPrice", 900 } },
            [](auto& i) { return i.unitPrice() == 900.0; } },
        { "buyingPrice alias", { { "buyingPrice", 650.5 } },
            [](auto& i) { return i.costPrice() == 650.5; } },
        { "integers read as doubles", { { "reorderPoint", 5 } },
            [](auto& i) { return i.reorderPoint() == 5.0; } },
        { "empty categoryName takes category", { { "category", "Soap" }, { "categoryName", "" } },
            [](auto& i) { return i.categoryName() == "Soap"; } },
        { "no category at all", {},
            [](auto& i) { return i.category() == "General" && i.categoryName() == "General"; } },
        { "read defaults", {},
            [](auto& i) {
                // An empty map still gives a usable item: the batch yield falls back to 1, not 0,
                // and an item stored without isActive counts as active.
                return i.productType() == "stock" && i.billingCycle() == "once" && i.unit() == "pcs"
                    && i.isActive() && i.bomBatchYield() == 1.0 && i.createdAt().isEmpty();
            } },
        { "inactive stays inactive", { { "isActive", false } },
            [](auto& i) { return !i.isActive(); } },
        { "selling units not a list", { { "sellingUnits", "x" } },
            [](auto& i) { return i.sellingUnits().isEmpty(); } },
        { "selling units a map", { { "sellingUnits", QVariantMap { { "name", "a" } } } },
            [](auto& i) { return i.sellingUnits().isEmpty(); } },
        { "non-map entries skipped",
            { { "sellingUnits", QVariantList { "x", QVariantMap { { "qty", 2.7 } } } } },
            [](auto& i) {
                // The size is tested first, so [0] is read only when there is an entry. "x" is
                // skipped rather than kept as a blank unit, and a qty of 2.7 is cut to 2, not
                // rounded to 3.
                return i.sellingUnits().size() == 1 && i.sellingUnits()[0].qty() == 2;
            } },
        { "unit without qty holds one", { { "sellingUnits", QVariantList { QVariantMap {} } } },
            [](auto& i) { return i.sellingUnits()[0].qty() == 1; } },
        { "ingredient unit defaults to pcs",
            { { "bomIngredients", QVariantList { QVariantMap { { "name", "salt" } } } } },
            [](auto& i) { return i.bomIngredients()[0].unit() == "pcs"; } },
        { "a number under createdAt keeps its text", { { "createdAt", 1700000000000LL } },
            [](auto& i) { return i.createdAt() == "1700000000000"; } },
        { "a server timestamp keeps the client's text",
            { { "updatedAt", CloudTimestamp(5, 0).toVariant() } },
            [](auto& i) { return i.updatedAt() == "Timestamp(seconds=5, nanoseconds=0)"; } },
        { "product map keys ignored", { { "id", "other" }, { "quantity", 99 } },
            [](auto& i) { return i.id() == "doc-1" && i.currentStock() == 0.0; } },
        { "NaN stock reads as 0", { { "currentStock", std::nan("") } },
            [](auto& i) { return i.currentStock() == 0.0; } },
        { "return type is neither service nor manufactured", { { "productType", "return" } },
            [](auto& i) { return !i.isService() && !i.isManufactured(); } },
        { "service", { { "productType", "service" } },
            [](auto& i) { return i.isService() && !i.isManufactured(); } },
    };
    // The id comes from this argument, which is why the case with an "id" key of "other" still
    // expects "doc-1".
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(InventoryItem::fromFirestore(c.doc, "doc-1"))) << c.label;
}

TEST(InventoryItemTest, RejectsValuesOfTheWrongKind)
{
    // Text is not converted, even when it looks like a number. The list cases mark where leniency
    // ends: an entry that is not a map is skipped, but a wrongly typed value inside a map entry
    // fails the whole read.
    const QVariantMap docs[] = {
        { { "name", 5 } },
        { { "currentStock", "5" } },
        { { "unitPrice", true } },
        { { "isActive", "yes" } },
        { { "sellingUnits", QVariantList { QVariantMap { { "qty", "2" } } } } },
        { { "bomIngredients", QVariantList { QVariantMap { { "unit", 3 } } } } },
        { { "bomOverheads", QVariantList { QVariantMap { { "amount", "300" } } } } },
    };
    // Each document has a single key, so firstKey() names the one that failed to throw.
    for (const auto& doc : docs)
        EXPECT_THROW(InventoryItem::fromFirestore(doc, "x"), DocumentFormatError)
            << doc.firstKey().toStdString();
}

TEST(InventoryItemTest, CopyReplacesOnlyTheGivenFields)
{
    const InventoryItem item = fullItem();
    const InventoryItem renamed = item.copyWith({ .id = "new-id" });
    EXPECT_EQ(renamed, withFields([](auto& f) { f.id = "new-id"; }));
    // A field left out means "keep", not "clear".
    EXPECT_EQ(item.copyWith({}), item);
    EXPECT_EQ(
        item.copyWith({ .assignedToUserId = "", .updatedAt = "later" }), withFields([](auto& f) {
            // An empty string counts as a given value: it clears the assigned user, where leaving
            // the field out would keep "uid-9".
            f.assignedToUserId = "";
            f.updatedAt = "later";
        }));
}

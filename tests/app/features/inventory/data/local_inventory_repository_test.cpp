/*
 * Exercises the local inventory repository against a test database. Stock is kept as a quantity
 * plus a delta that still has to be synced, and the tests follow how each write moves these two,
 * the version, the sync status and the server time. Most tests store items through put, act on
 * them and read the raw row, since the item type does not show the sync columns. The others cover
 * lookups and the two watched lists.
 */
#include "dao_fixture.h"

#include "core/database/daos/inventory_dao.h"
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/local_inventory_repository.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// The sku is derived from the id, so lookups can name a product's code without storing it
// separately.
InventoryItem item(const QString& id, const QString& name, double stock, double threshold = 0,
    const QString& type = "stock")
{
    InventoryItem::Fields f;
    f.id = id;
    f.name = name;
    f.sku = "sku-" + id;
    f.currentStock = stock;
    f.reorderPoint = threshold;
    f.productType = type;
    f.unit = "pcs";
    return InventoryItem(f);
}

class LocalInventoryRepositoryTest : public DaoTest {
protected:
    // Built anew on each call; the data lives in the database, so nothing is lost between calls.
    LocalInventoryRepository repo() { return LocalInventoryRepository(db().inventoryDao(), kShop); }

    // Server time 42 is a marker: if it is still there later, the write left that column alone.
    void put(const InventoryItem& it, qint64 version = 1, const QString& status = "synced")
    {
        await(repo().upsert(it, 1000, version, status, 42));
    }

    // The row must exist, because the optional is dereferenced unchecked. Rows marked as deleted
    // are found too.
    InventoryTableData raw(const QString& id) { return *await(repo().getRawById(id)); }
};

} // namespace

TEST_F(LocalInventoryRepositoryTest, UpsertOfAnExistingRowResetsDeltaAndServerTime)
{
    put(item("a", "Unga", 10));
    // Sets by SQL what put leaves out, so the upsert has a creator to keep and a delta and
    // deletion mark to reset.
    exec("UPDATE inventory_items SET created_by = 'u1', quantity_delta = 3, is_deleted = 1");
    // Without a server time argument the stored 42 becomes null.
    await(repo().upsert(item("a", "Unga", 7), 1000, 2, "pending_update"));
    const InventoryTableData row = raw("a");
    EXPECT_EQ(row.createdBy, "u1");
    EXPECT_EQ(row.quantity, 7);
    EXPECT_EQ(row.quantityDelta, 0);
    EXPECT_EQ(row.serverUpdatedAt, std::nullopt);
    EXPECT_EQ(row.isDeleted, 0);
    EXPECT_EQ(row.localVersion, 2);
}

TEST_F(LocalInventoryRepositoryTest, UpdateKeepingStockLeavesQueuedStockAlone)
{
    put(item("a", "Unga", 10));
    await(repo().adjustQuantity("a", -2));
    tx([r = repo()](Connection& c) {
        // The 99 must not reach the row: 10 less 2 stays 8, and the delta of -2 stays queued.
        r.updateKeepingStock(c, item("a", "Unga ya mahindi", 99), 1000, 9, "pending_update");
    });
    const InventoryTableData row = raw("a");
    EXPECT_EQ(row.name, "Unga ya mahindi");
    EXPECT_EQ(row.quantity, 8);
    EXPECT_EQ(row.quantityDelta, -2);
    EXPECT_EQ(row.serverUpdatedAt, std::optional<qint64>(42));
    EXPECT_EQ(row.localVersion, 9);
    // A row that is not stored yet is written whole.
    tx([r = repo()](Connection& c) {
        r.updateKeepingStock(c, item("b", "Chai", 4), 1000, 1, "pending_update");
    });
    EXPECT_EQ(raw("b").quantity, 4);
}

TEST_F(LocalInventoryRepositoryTest, StockDeltasAndSyncMarks)
{
    put(item("a", "Unga", 10), 3, "synced");
    await(repo().adjustQuantity("a", -2));
    InventoryTableData row = raw("a");
    EXPECT_EQ(row.quantity, 8);
    EXPECT_EQ(row.quantityDelta, -2);
    EXPECT_EQ(row.localVersion, 4);
    EXPECT_EQ(row.syncStatus, "pending_update");

    // Takes the sent part out of the delta, -2 less -2 giving 0, and leaves the quantity at 8
    // because the sale is already counted there.
    await(repo().consumeQuantityDelta("a", -2));
    row = raw("a");
    EXPECT_EQ(row.quantityDelta, 0);
    EXPECT_EQ(row.quantity, 8);

    await(repo().markSynced("a", 777));
    row = raw("a");
    EXPECT_EQ(row.syncStatus, "synced");
    EXPECT_EQ(row.serverUpdatedAt, std::optional<qint64>(777));

    // Also replaces the quantity with the given figure, here 5.
    await(repo().clearQuantityDelta("a", 5));
    EXPECT_EQ(raw("a").quantity, 5);

    await(repo().updatePricing("a", 100, 150));
    row = raw("a");
    EXPECT_EQ(row.costPrice, 100);
    EXPECT_EQ(row.unitPrice, 150);
    // Adjusting took the version from 3 to 4 and pricing takes it to 5; consuming, marking and
    // clearing in between did not raise it.
    EXPECT_EQ(row.localVersion, 5);

    await(repo().softDelete("a"));
    row = raw("a");
    EXPECT_EQ(row.isDeleted, 1);
    EXPECT_EQ(row.syncStatus, "pending_delete");
    EXPECT_EQ(row.localVersion, 5);
    // Lookup by id still returns a deleted item, while lookups by name or code skip it.
    EXPECT_TRUE(await(repo().getById("a")).has_value());

    // Addressed to a missing id: nothing happens, nothing fails.
    await(repo().adjustQuantity("nope", 1));
    EXPECT_FALSE(await(repo().getRawById("nope")).has_value());
}

TEST_F(LocalInventoryRepositoryTest, LookupsByNameSkuAndBarcode)
{
    put(item("a", "Sugar", 1));
    InventoryItem inactive = InventoryItem([] {
        auto f = item("b", "Salt", 1).fields();
        f.isActive = false;
        return f;
    }());
    put(inactive);
    put(item("c", "Rice", 1));
    await(repo().softDelete("c"));

    // Names match regardless of letter case.
    EXPECT_EQ(await(repo().getByName("sUGAR"))->id(), "a");
    // An inactive product is hidden from the name lookup but still found by its code.
    EXPECT_FALSE(await(repo().getByName("salt")).has_value());
    EXPECT_EQ(await(repo().getBySku("sku-b"))->id(), "b");
    EXPECT_EQ(await(repo().getByBarcode("sku-b"))->id(), "b");
    EXPECT_FALSE(await(repo().getBySku("sku-c")).has_value());
    EXPECT_FALSE(await(repo().getByName("rice")).has_value());
    // Another business sees none of them.
    LocalInventoryRepository other(db().inventoryDao(), kKiosk);
    EXPECT_FALSE(await(other.getBySku("sku-a")).has_value());
}

TEST_F(LocalInventoryRepositoryTest, WatchAllOrdersByBytesAndSkipsUnreadableRows)
{
    put(item("1", "banana", 1));
    put(item("2", "Apple", 1));
    put(item("3", "Broken", 1));
    // A number where text is expected makes the mapper throw; the list drops that one row and
    // still delivers the others.
    exec("UPDATE inventory_items SET metadata = '{\"supplier\":12}' WHERE id = '3'");
    auto all = record(repo().watchAll());
    ASSERT_EQ(all.last().size(), 2u);
    // In byte order the capital "A" comes before the small "b".
    EXPECT_EQ(all.last()[0].name(), "Apple");
    EXPECT_EQ(all.last()[1].name(), "banana");

    // A later write re-emits; the unchanged row keeps its item.
    const InventoryItem before = all.last()[1];
    await(repo().adjustQuantity("2", 4));
    settle();
    ASSERT_EQ(all.last().size(), 2u);
    EXPECT_EQ(all.last()[0].currentStock(), 5);
    EXPECT_EQ(all.last()[1], before);
}

TEST_F(LocalInventoryRepositoryTest, WatchLowStock)
{
    put(item("a", "At threshold", 5, 5));
    put(item("b", "No threshold", 0, 0));
    put(item("c", "Service", 0, 5, "service"));
    put(item("d", "Plenty", 9, 5));
    auto low = record(repo().watchLowStock());
    // Stock equal to the threshold counts as low, 5 against 5. A threshold of 0 turns the warning
    // off, services are left out, and 9 is above 5.
    ASSERT_EQ(low.last().size(), 1u);
    EXPECT_EQ(low.last()[0].id(), "a");
}

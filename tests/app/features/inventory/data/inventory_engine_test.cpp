// The stock writer's sequences through the real sync engine on two devices: what each row
// holds and what the cloud document says after every step.

#include "sync_engine_fixture.h"
#include "wait_for_task.h"

#include "core/database/daos/inventory_dao.h"
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/product_map.h"
#include "features/inventory/data/production_run.h"
#include "features/inventory/data/sync_inventory_repository.h"

#include <gtest/gtest.h>

namespace kivora::testing {
namespace {

InventoryItem item(const QString& name, double stock, const QString& sku = {})
{
    InventoryItem::Fields f;
    f.name = name;
    f.sku = sku;
    f.currentStock = stock;
    f.unit = QStringLiteral("pcs");
    f.unitPrice = 1000;
    f.costPrice = 700;
    return InventoryItem(f);
}

class InventoryEngineTest : public SyncEngineTest {
protected:
    // A device's stock writer as the screens get it; the test asks for each sync itself.
    std::shared_ptr<SyncInventoryRepository> writer(Device& d)
    {
        return std::make_shared<SyncInventoryRepository>(business(), d.db(), [] {}, d.policy());
    }

    std::optional<InventoryTableData> row(Device& d, const QString& id)
    {
        AppDatabase* db = &d.db();
        return d.run([db, id](Connection& c) { return db->inventoryDao().getById(c, id); });
    }

    qint64 rows(Device& d)
    {
        return d.run([](Connection& c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM inventory_items")).toInt();
        });
    }

    // The row's quantity, its pending delta 0, and the cloud's currentStock and stock.
    void expectStock(Device& d, const QString& id, double quantity, double cloud)
    {
        const auto r = row(d, id);
        ASSERT_TRUE(r.has_value()) << id.toStdString();
        EXPECT_DOUBLE_EQ(r->quantity, quantity);
        EXPECT_DOUBLE_EQ(r->quantityDelta, 0);
        const QVariantMap doc = cloudDoc(QStringLiteral("inventory_items/") + id);
        EXPECT_DOUBLE_EQ(doc.value("currentStock").toDouble(), cloud);
        EXPECT_DOUBLE_EQ(doc.value("stock").toDouble(), cloud);
    }

    static InventorySave edit(const QString& id, InventoryItem changed, double opened)
    {
        InventoryItem::Fields f = changed.fields();
        f.id = id;
        return InventorySave { .item = InventoryItem(f), .openedStock = opened };
    }
};

TEST_F(InventoryEngineTest, StockStaysRightAcrossEditsSalesOtherDevicesAndMerges)
{
    Device& a = device();
    a.startEngine(business());
    const auto stockA = writer(a);

    // Create 10.
    const QString id = test::waitForTask(stockA->save(item("Unga", 10, "U1"))).id;
    a.sync();
    expectStock(a, id, 10, 10);

    // A sale of 2, then a name edit from a form that opened with 8 and still shows 8.
    test::waitForTask(stockA->adjustQuantity(id, -2));
    test::waitForTask(stockA->save(edit(id, item("Unga safi", 8, "U1"), 8)));
    a.sync();
    expectStock(a, id, 8, 8);

    // An edit from 8 to 12.
    test::waitForTask(stockA->save(edit(id, item("Unga safi", 12, "U1"), 8)));
    a.sync();
    expectStock(a, id, 12, 12);

    // The other device sells 3; this device then edits the name and pulls.
    Device& b = addDevice();
    b.startEngine(business());
    ASSERT_TRUE(row(b, id).has_value());
    EXPECT_DOUBLE_EQ(row(b, id)->quantity, 12);
    test::waitForTask(writer(b)->adjustQuantity(id, -3));
    b.sync();
    EXPECT_DOUBLE_EQ(cloudDoc(QStringLiteral("inventory_items/") + id).value("stock").toDouble(), 9);
    test::waitForTask(stockA->save(edit(id, item("Unga bora", 12, "U1"), 12)));
    a.sync();
    expectStock(a, id, 9, 9);
    EXPECT_EQ(cloudDoc(QStringLiteral("inventory_items/") + id).value("name"), "Unga bora");
    EXPECT_EQ(row(a, id)->name, "Unga bora");

    // A new item of 5 with the active item's code adds to it.
    const auto merged = test::waitForTask(stockA->save(item("Unga mpya", 5, "U1")));
    EXPECT_EQ(merged.kind, InventorySaveResult::Kind::Merged);
    EXPECT_EQ(merged.id, id);
    a.sync();
    expectStock(a, id, 14, 14);
    EXPECT_EQ(rows(a), 1);

    // With an inactive item's code it is a new item and a new document.
    InventoryItem::Fields hidden = item("Chumvi", 3, "C1").fields();
    hidden.isActive = false;
    const QString inactive = test::waitForTask(stockA->save(InventoryItem(hidden))).id;
    a.sync();
    const auto fresh = test::waitForTask(stockA->save(item("Chumvi", 5, "C1")));
    EXPECT_EQ(fresh.kind, InventorySaveResult::Kind::Created);
    EXPECT_NE(fresh.id, inactive);
    a.sync();
    expectStock(a, fresh.id, 5, 5);
    expectStock(a, inactive, 3, 3);

    // The other device ends with the same figures.
    b.sync();
    expectStock(b, id, 14, 14);
    expectStock(b, fresh.id, 5, 5);
    EXPECT_TRUE(queueRows(a).empty());
    EXPECT_TRUE(queueRows(b).empty());
}

TEST_F(InventoryEngineTest, AFailedProductionRunReachesNeitherTheRowsNorTheCloud)
{
    Device& a = device();
    a.startEngine(business());
    const auto stock = writer(a);
    const QString flour = test::waitForTask(stock->save(item("Unga", 8))).id;
    InventoryItem::Fields f = item("Mandazi", 2).fields();
    f.productType = QStringLiteral("manufactured");
    f.bomIngredients = { BomIngredient({ .name = "unga", .matId = flour, .qty = 5 }) };
    f.bomOverheads = { BomOverheadCost({ .desc = "gas", .amount = 300 }) };
    const QString product = test::waitForTask(stock->save(InventoryItem(f))).id;
    a.sync();
    const QString b = business();
    a.run([b](Connection& c) {
        c.execute(QStringLiteral("INSERT INTO cash_accounts (id, business_id, name, type, "
                                 "balance, created_at, updated_at) VALUES ('acc-1', ?, "
                                 "'Float', 'Cash', 5000, 0, 0)"),
            { b });
        c.execute(QStringLiteral("CREATE TRIGGER no_expense BEFORE INSERT ON expenses "
                                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    });

    const auto productRow = row(a, product);
    ASSERT_TRUE(productRow.has_value());
    const ProductionPlan plan = test::waitForTask(
        ProductionRun::prepare(ProductMap::fromItem(InventoryMapper::fromRow(*productRow)), stock));
    ProductionContext context;
    context.inventory = stock;
    context.can = [](AppPermission) { return true; };
    context.uid = a.uid();
    ProductionRun run;
    const ProductionOutcome out = test::waitForTask(run.record(plan, QString("acc-1"), context));
    EXPECT_EQ(out.kind, ProductionOutcome::Kind::Failed);
    EXPECT_TRUE(queueRows(a).empty());
    a.sync();
    expectStock(a, flour, 8, 8);
    expectStock(a, product, 2, 2);
    EXPECT_EQ(a.run([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM expenses")).toInt();
    }),
        0);
}

} // namespace
} // namespace kivora::testing

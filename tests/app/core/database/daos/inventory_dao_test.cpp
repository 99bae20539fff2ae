/*
 * Checks the stock item DAO against a real table: rows are seeded through upsert, changed by DAO
 * calls inside run(), then read back. The central subject is bookkeeping between stock, unsent
 * delta, local version and sync status: a local edit moves them together, while confirming a push
 * or taking a server figure must leave the version alone. The remaining tests fix which rows the
 * lookups and the watched lists leave out, with inactive, deleted and other-business rows placed
 * as bait.
 */
#include "dao_fixture.h"
#include "dao_rows.h"

#include "core/database/daos/dao_support.h"
#include "core/database/daos/inventory_dao.h"

#include <algorithm>

using namespace kivora;
using namespace kivora::testing;

namespace {

class InventoryDaoTest : public DaoTest {
protected:
    InventoryDao& dao() { return db().inventoryDao(); }
    // The id must belong to a stored row, because the optional is dereferenced without a test.
    // Soft-deleted rows are found too, which the watchAll test relies on.
    InventoryTableData byId(const char* id)
    {
        InventoryDao* d = &dao();
        return *run([d, id](Connection& c) { return d->getById(c, rows::s(id)); });
    }
    // Stores the row as already synced, so a later pending_update can come only from the call
    // under test. The delta is stored as given and not added to the quantity.
    void seedSugar(double quantity, double delta, qint64 version)
    {
        InventoryDao* d = &dao();
        run([=](Connection& c) {
            auto r = rows::item("sugar", kShop, "Sukari");
            r.quantity = quantity;
            r.quantityDelta = delta;
            r.localVersion = version;
            r.syncStatus = QStringLiteral("synced");
            d->upsert(c, r);
        });
    }
};

// Follows one sale through its push: adjust, consume the delta, mark synced. The version rises at
// the first step alone, from 4 to 5, since the later two record what the server confirmed and are
// not new edits.
TEST_F(InventoryDaoTest, StockChangesMoveQuantityDeltaAndVersion)
{
    seedSugar(10, 0, 4);
    InventoryDao* d = &dao();
    const QString id = QStringLiteral("sugar");
    // One call moves both figures by the same amount: stock 10 - 3 = 7 and unsent delta 0 - 3 =
    // -3.
    run([d, id](Connection& c) { d->adjustQuantity(c, id, -3); });
    auto r = byId("sugar");
    EXPECT_EQ(r.quantity, 7);
    EXPECT_EQ(r.quantityDelta, -3);
    EXPECT_EQ(r.localVersion, 5);
    EXPECT_EQ(r.syncStatus, QLatin1String("pending_update"));

    // The push of -3 is confirmed: the delta is consumed without stamping the row.
    exec(QStringLiteral("UPDATE inventory_items SET updated_at = 42 WHERE id = 'sugar'"));
    // Consuming takes the pushed amount out of the delta, -3 - (-3) = 0. The quantity stays 7
    // because the sale was already counted when it was made.
    run([d, id](Connection& c) { d->consumeQuantityDelta(c, id, -3); });
    r = byId("sugar");
    EXPECT_EQ(r.quantity, 7);
    EXPECT_EQ(r.quantityDelta, 0);
    // The row was given the time 42 beforehand, so a fresh stamp by the consume would show here.
    EXPECT_EQ(r.updatedAt, 42);
    run([d, id](Connection& c) { d->markSynced(c, id, 1234); });
    r = byId("sugar");
    EXPECT_EQ(r.syncStatus, QLatin1String("synced"));
    EXPECT_EQ(r.quantityDelta, 0);
    EXPECT_EQ(r.localVersion, 5);
}

// The first change stands for the one being pushed and the second for a sale made meanwhile.
// Resetting the delta to zero on confirmation would lose the second one, so just the pushed amount
// is taken off.
TEST_F(InventoryDaoTest, EditsDuringAPushStayForTheNextPush)
{
    seedSugar(10, 0, 1);
    InventoryDao* d = &dao();
    const QString id = QStringLiteral("sugar");
    run([d, id](Connection& c) {
        d->adjustQuantity(c, id, -1);
        d->adjustQuantity(c, id, -2);
        d->consumeQuantityDelta(c, id, -1);
    });
    const auto r = byId("sugar");
    // Stock is 10 - 1 - 2 = 7 and the delta is 0 - 1 - 2 + 1 = -2. Two adjustments raise the
    // version from 1 to 3; the consume adds nothing to it.
    EXPECT_EQ(r.quantity, 7);
    EXPECT_EQ(r.quantityDelta, -2);
    EXPECT_EQ(r.localVersion, 3);
}

TEST_F(InventoryDaoTest, CommittedAndServerFiguresLeaveTheSyncState)
{
    seedSugar(10, -4, 6);
    InventoryDao* d = &dao();
    const QString id = QStringLiteral("sugar");
    // A committed delta changes stock, 10 - 2 = 8, but not the unsent -4, the version or the
    // status. Were it added to the delta as well, the same -2 would be queued for sending.
    run([d, id](Connection& c) { d->applyCommittedDelta(c, id, -2); });
    auto r = byId("sugar");
    EXPECT_EQ(r.quantity, 8);
    EXPECT_EQ(r.quantityDelta, -4);
    EXPECT_EQ(r.localVersion, 6);
    EXPECT_EQ(r.syncStatus, QLatin1String("synced"));

    // Here the server's figure replaces the stock outright instead of being added: 8 becomes 12,
    // and the unsent -4 is dropped.
    run([d, id](Connection& c) { d->clearQuantityDelta(c, id, 12); });
    r = byId("sugar");
    EXPECT_EQ(r.quantity, 12);
    EXPECT_EQ(r.quantityDelta, 0);
    EXPECT_EQ(r.localVersion, 6);

    // Stock may go below zero: nothing clamps it.
    run([d, id](Connection& c) { d->adjustQuantity(c, id, -20); });
    // 12 - 20 = -8.
    EXPECT_EQ(byId("sugar").quantity, -8);
}

TEST_F(InventoryDaoTest, PricingRaisesTheVersionAndKeepsStock)
{
    seedSugar(10, -1, 2);
    InventoryDao* d = &dao();
    run([d](Connection& c) {
        d->updatePricing(c, QStringLiteral("sugar"), 2500, 3000);
        // An unknown id is neither an error nor a reason to create a row. The count of 1 at the
        // end confirms it for both calls.
        d->updatePricing(c, QStringLiteral("missing"), 1, 1);
        d->adjustQuantity(c, QStringLiteral("missing"), 1);
    });
    const auto r = byId("sugar");
    EXPECT_EQ(r.costPrice, 2500);
    EXPECT_EQ(r.unitPrice, 3000);
    // One pricing call takes the version from 2 to 3. The unsent stock change of -1 must survive
    // it, or a price edit would swallow a sale.
    EXPECT_EQ(r.localVersion, 3);
    EXPECT_EQ(r.quantity, 10);
    EXPECT_EQ(r.quantityDelta, -1);
    EXPECT_EQ(r.syncStatus, QLatin1String("pending_update"));
    const auto count = run([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM inventory_items")).toInt();
    });
    EXPECT_EQ(count, 1);
}

// Each row is there to be found by one case or to be wrongly found by another, so a changed row
// can empty a case of its meaning.
TEST_F(InventoryDaoTest, LookupsByNameAndCode)
{
    InventoryDao* d = &dao();
    run([d](Connection& c) {
        auto sugar = rows::item("sugar", kShop, "SUGAR");
        sugar.sku = QStringLiteral("SKU-1");
        sugar.barcode = QStringLiteral("6001");
        d->upsert(c, sugar);
        auto retired = rows::item("retired", kShop, "Salt");
        retired.isActive = qint64(0);
        retired.sku = QStringLiteral("SKU-2");
        retired.barcode = QStringLiteral("6002");
        d->upsert(c, retired);
        auto gone = rows::item("gone", kShop, "Rice");
        gone.isDeleted = qint64(1);
        gone.sku = QStringLiteral("SKU-3");
        d->upsert(c, gone);
        d->upsert(c, rows::item("unga", kShop, "Ünga"));
        // Like the row before it, this one is given no sku or barcode here, so a search for empty
        // text has candidates it must not return.
        d->upsert(c, rows::item("nocode", kShop, "Tea"));
        // Shares its sku, and its name apart from letter case, with the shop's sugar. A lookup
        // that forgot the business could return the wrong one of the two.
        auto kiosk = rows::item("kiosk-sugar", kKiosk, "Sugar");
        kiosk.sku = QStringLiteral("SKU-1");
        d->upsert(c, kiosk);
    });
    using Lookup = std::optional<InventoryTableData> (InventoryDao::*)(
        Connection&, const QString&, const QString&) const;
    // A lookup method with its arguments. A null expected means that nothing may be found;
    // otherwise it is the id of the row.
    struct Case {
        const char* name;
        Lookup lookup;
        const char* business;
        const char* text;
        const char* expected;
    };
    // Names match without regard to case for ASCII letters alone: "ÜNGA" finds "Ünga" because the
    // Ü is identical, while "ünga" does not. Names skip inactive items, whereas sku and barcode
    // still find them; deleted items stay hidden from name and sku.
    const Case cases[] = {
        { "name folds ASCII case", &InventoryDao::getByName, kShop, "sugar", "sugar" },
        { "name of inactive item", &InventoryDao::getByName, kShop, "salt", nullptr },
        { "name of deleted item", &InventoryDao::getByName, kShop, "rice", nullptr },
        { "name with other letters, same case", &InventoryDao::getByName, kShop, "ÜNGA", "unga" },
        { "name with other letters, other case", &InventoryDao::getByName, kShop, "ünga", nullptr },
        { "name of other business", &InventoryDao::getByName, kKiosk, "SUGAR", "kiosk-sugar" },
        { "sku", &InventoryDao::getBySku, kShop, "SKU-1", "sugar" },
        { "sku is exact", &InventoryDao::getBySku, kShop, "sku-1", nullptr },
        { "sku of inactive item", &InventoryDao::getBySku, kShop, "SKU-2", "retired" },
        { "sku of deleted item", &InventoryDao::getBySku, kShop, "SKU-3", nullptr },
        { "sku of other business", &InventoryDao::getBySku, kKiosk, "SKU-1", "kiosk-sugar" },
        { "empty sku finds nothing", &InventoryDao::getBySku, kShop, "", nullptr },
        { "barcode", &InventoryDao::getByBarcode, kShop, "6002", "retired" },
        { "empty barcode finds nothing", &InventoryDao::getByBarcode, kShop, "", nullptr },
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        const auto found = run([d, t](Connection& c) {
            return (d->*t.lookup)(c, rows::s(t.business), rows::s(t.text));
        });
        if (t.expected == nullptr) {
            EXPECT_FALSE(found.has_value());
        } else {
            // ASSERT leaves the test here, so the optional is not dereferenced when empty. The
            // cases after it are then not run.
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->id, rows::s(t.expected));
        }
    }
}

TEST_F(InventoryDaoTest, LowStockNeedsAPositiveThresholdAtOrAboveTheQuantity)
{
    InventoryDao* d = &dao();
    run([d](Connection& c) {
        auto add = [&](const char* id, double quantity, double threshold, qint64 active = 1) {
            auto r = rows::item(id, kShop, id);
            r.quantity = quantity;
            r.lowStockThreshold = threshold;
            r.isActive = active;
            d->upsert(c, r);
        };
        // A row is low when its threshold is above zero and its quantity is at or below it. So 5
        // of 5 and -1 of 5 count, 5.5 of 5 does not, and 0 of 0 does not either, since a zero
        // threshold switches the warning off.
        add("at", 5, 5);
        add("below", -1, 5);
        add("above", 5.5, 5);
        add("no-threshold", 0, 0);
        add("inactive", 1, 5, 0);
    });
    auto watched = record(dao().watchLowStock(QString::fromLatin1(kShop)));
    std::vector<QString> ids;
    for (const auto& r : watched.last()) {
        ids.push_back(r.id);
    }
    // Sorted here so that the test says nothing about the order of the stream.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<QString> { "at", "below" }));
}

TEST_F(InventoryDaoTest, WatchAllListsActiveLiveItemsByName)
{
    InventoryDao* d = &dao();
    run([d](Connection& c) {
        // Beans goes in before Apples, so insertion order would give the wrong result. The names
        // of the rows to be left out sort before "Apples", so one that slipped through would also
        // take the front place.
        d->upsert(c, rows::item("b", kShop, "Beans"));
        d->upsert(c, rows::item("a", kShop, "Apples"));
        auto off = rows::item("off", kShop, "Aaa inactive");
        off.isActive = qint64(0);
        d->upsert(c, off);
        d->upsert(c, rows::item("k", kKiosk, "Aardvark"));
        d->upsert(c, rows::item("gone", kShop, "Aa deleted"));
        d->softDelete(c, QStringLiteral("gone"));
    });
    auto watched = record(dao().watchAll(QString::fromLatin1(kShop)));
    ASSERT_EQ(watched.last().size(), 2u);
    EXPECT_EQ(watched.last()[0].id, QLatin1String("a"));
    EXPECT_EQ(watched.last()[1].id, QLatin1String("b"));
    // A soft delete keeps the row and marks it, so the deletion can still be sent; getById goes on
    // finding it.
    EXPECT_EQ(byId("gone").syncStatus, QLatin1String("pending_delete"));
}

} // namespace

/*
 * Writes rows through the team and catalogue DAOs and reads them back, either with a single query
 * or through a live stream. The team test keeps one recorded stream open across its writes and
 * lets it settle before checking the latest result again. The catalogue tests pin sort order, row
 * identity and what a batch upsert keeps, replaces or undoes.
 */
#include "dao_fixture.h"
#include "dao_rows.h"

#include "core/database/daos/master_catalog_dao.h"
#include "core/database/daos/team_dao.h"

using namespace kivora;
using namespace kivora::testing;

namespace {

class TeamDaoTest : public DaoTest { };

TEST_F(TeamDaoTest, WatchAllIsEarliestInvitedFirstAndDropsRemovedMembers)
{
    TeamDao* d = &db().teamDao();
    run([d](Connection& c) {
        d->upsert(c, rows::member("late", kShop, 300));
        d->upsert(c, rows::member("early", kShop, 100));
        d->upsert(c, rows::member("mid", kShop, 200));
        // The kiosk member has the smallest value, 50, so it would come first if the list were not
        // limited to one shop.
        d->upsert(c, rows::member("kiosk", kKiosk, 50));
    });
    auto watched = record(d->watchAll(QString::fromLatin1(kShop)));
    // Reads the last recorded result on each call, so the same helper serves before and after the
    // writes.
    auto ids = [&] {
        std::vector<QString> out;
        for (const auto& m : watched.last()) {
            out.push_back(m.id);
        }
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<QString> { "early", "mid", "late" }));
    run([d](Connection& c) {
        d->softDelete(c, QStringLiteral("mid"));
        d->markSynced(c, QStringLiteral("late"), 10);
    });
    settle();
    EXPECT_EQ(ids(), (std::vector<QString> { "early", "late" }));
    // The removed member has left the stream, yet its row can still be fetched by id with the
    // deleted flag set.
    const auto mid = run([d](Connection& c) { return d->getById(c, QStringLiteral("mid")); });
    EXPECT_EQ(mid->isDeleted, 1);
}

class MasterCatalogDaoTest : public DaoTest {
protected:
    MasterCatalogDao& dao() { return db().masterCatalogDao(); }
};

TEST_F(MasterCatalogDaoTest, CategoriesOfATypeByOrderThenName)
{
    MasterCatalogDao* d = &dao();
    run([d](Connection& c) {
        d->upsertCategories(c,
            { rows::category("drinks", "shop", "Vinywaji", 2),
                rows::category("food", "shop", "Chakula", 1),
                rows::category("bread", "shop", "Bread", 2),
                // The same category id under another business type is another row.
                rows::category("drinks", "pharmacy", "Drinks", 0) });
    });
    const auto shop
        = run([d](Connection& c) { return d->getCategoriesForType(c, QStringLiteral("shop")); });
    std::vector<QString> ids;
    for (const auto& r : shop) {
        ids.push_back(r.id);
    }
    // "food" leads with order 1; "bread" and "drinks" tie at 2, so the names decide, Bread before
    // Vinywaji, although "drinks" was written first.
    EXPECT_EQ(ids, (std::vector<QString> { "food", "bread", "drinks" }));
    EXPECT_EQ(
        run([d](Connection& c) { return d->categoryCount(c, QStringLiteral("pharmacy")); }), 1);
    EXPECT_EQ(run([d](Connection& c) { return d->categoryCount(c, QStringLiteral("never")); }), 0);
}

TEST_F(MasterCatalogDaoTest, BatchUpsertUpdatesCarriedColumnsAndRollsBackAsOne)
{
    MasterCatalogDao* d = &dao();
    run([d](Connection& c) {
        auto p = rows::product("p1", "shop", "Sukari");
        p.unit = QStringLiteral("kg");
        d->upsertProducts(c, { p, rows::product("p2", "shop", "Chumvi") });
        // This second write of p1 changes the name and sets no unit here; the "kg" stored by the
        // first must survive it.
        d->upsertProducts(c, { rows::product("p1", "shop", "Sukari Nyeupe") });
        d->upsertProducts(c, {});
    });
    auto products
        = run([d](Connection& c) { return d->getProductsForType(c, QStringLiteral("shop")); });
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0].productName, QLatin1String("Chumvi"));
    EXPECT_EQ(products[1].productName, QLatin1String("Sukari Nyeupe"));
    EXPECT_EQ(products[1].unit, QLatin1String("kg"));

    // Has no product name, so the batch must throw. It follows the valid p4, and the count staying
    // at 2 shows that p4 was not kept either.
    MasterProductsTableCompanion broken;
    broken.id = QStringLiteral("p3");
    broken.businessType = QStringLiteral("shop");
    EXPECT_THROW(run([d, broken](Connection& c) {
        d->upsertProducts(c, { rows::product("p4", "shop", "Mchele"), broken });
    }),
        InvalidDataException);
    products = run([d](Connection& c) { return d->getProductsForType(c, QStringLiteral("shop")); });
    EXPECT_EQ(products.size(), 2u);
}

} // namespace

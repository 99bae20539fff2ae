/*
 * Checks that producing one batch takes the linked material from stock, adds the yield to the
 * product, and books the remaining cost as an expense paid from an account. ProductionRun::prepare
 * reads a product's recipe and stock into a ProductionPlan, and record then writes that plan in
 * one transaction. The fixture sets up a recipe that is short of flour and has a fractional cost,
 * so shortage and rounding show up in the same data.
 */
#include "inventory_fixture.h"

#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/product_map.h"
#include "features/inventory/data/production_run.h"

#include <gtest/gtest.h>

#include <set>

using namespace kivora;
using namespace kivora::testing;

namespace {

class ProductionRunTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        exec("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, "
             "updated_at) VALUES ('acc-1', ?, 'Duka float', 'Cash', 50000, 0, 0)",
            { QString(kShop) });
        // Saved before the product because the recipe refers to the flour by its id.
        flour = await(repo->save(item("Unga", 3))).id;
        InventoryItem::Fields f = item("Mandazi", 0, {}, "manufactured").fields();
        // The flour is linked to a stock item and needs 5 where 3 are held. The sugar has no link,
        // so its 2 x 600.3 has to be paid for in money.
        f.bomIngredients = { BomIngredient({ .name = "unga", .matId = flour, .qty = 5 }),
            BomIngredient({ .name = "sukari", .qty = 2, .costPer = 600.3 }) };
        f.bomOverheads = { BomOverheadCost({ .desc = "gas", .amount = 34 }) };
        f.bomBatchYield = 2.5;
        product = await(repo->save(InventoryItem(f))).id;
    }

    ProductionContext context(std::set<AppPermission> denied = {})
    {
        ProductionContext c;
        c.inventory = repo;
        c.can = [denied](AppPermission p) { return !denied.contains(p); };
        c.uid = "uid-1";
        c.now = [] { return QDateTime(QDate(2025, 3, 7), QTime(9, 0)); };
        return c;
    }

    // Builds the plan from the current row on each call, so a retry works with the stock as it is
    // then.
    ProductionPlan plan()
    {
        return await(ProductionRun::prepare(
            ProductMap::fromItem(InventoryMapper::fromRow(row(product))), repo));
    }

    double balance()
    {
        return run([](Connection& c) {
            return c.scalar("SELECT balance FROM cash_accounts WHERE id = 'acc-1'").toReal();
        });
    }

    QString flour;
    QString product;
};

} // namespace

TEST_F(ProductionRunTest, ConfirmationFigures)
{
    const ProductionPlan p = plan();
    EXPECT_DOUBLE_EQ(p.productionCost(), 2 * 600.3 + 34); // the linked flour comes from stock
    // 1200.6 + 34 = 1234.6, rounded to whole money. This booked figure is the one that must reach
    // both the expense and the account.
    EXPECT_EQ(p.bookedCost(), 1235);
    EXPECT_EQ(p.stockByMaterial.value(flour), 3);
    // 5 needed against 3 in stock is short. The sugar on the next line is not linked to any stock,
    // so it can't be short.
    EXPECT_TRUE(p.isShort(p.ingredients[0]));
    EXPECT_FALSE(p.isShort(p.ingredients[1]));
    EXPECT_TRUE(p.anyLinked());

    // Two lines of one material draw on the same stock: 5 + 5 on 8 makes both short, 4 + 4 neither.
    ProductionPlan twice;
    twice.ingredients = { { "unga", "m", 5 }, { "unga", "m", 5 }, { "maji", "w", 1 } };
    twice.stockByMaterial.insert("m", 8);
    twice.stockByMaterial.insert("w", 9);
    EXPECT_TRUE(twice.isShort(twice.ingredients[0]));
    EXPECT_TRUE(twice.isShort(twice.ingredients[1]));
    EXPECT_FALSE(twice.isShort(twice.ingredients[2]));
    twice.ingredients[0].qty = twice.ingredients[1].qty = 4;
    EXPECT_FALSE(twice.anyShort());
}

TEST_F(ProductionRunTest, OneBatchInOneTransactionWithTheRoundedCost)
{
    ProductionRun run;
    const auto out = await(run.record(plan(), QString("acc-1"), context()));
    ASSERT_EQ(out.kind, ProductionOutcome::Kind::Recorded) << out.message.toStdString();
    EXPECT_EQ(out.producedYield, 2.5);
    // A shortage does not stop the run: 3 - 5 leaves the flour at -2.
    EXPECT_EQ(row(flour).quantity, -2);
    EXPECT_EQ(row(product).quantity, 2.5);
    EXPECT_EQ(balance(), 50000 - 1235); // the same rounded figure as the expense
    // The local variable run hides the fixture's method of the same name, so this-> is required.
    const QString expense = this->run([](Connection& c) {
        return c
            .scalar("SELECT amount || '/' || category || '/' || payment_method || '/' || "
                    "note || '/' || date FROM expenses")
            .toText();
    });
    // The account's name serves as payment method because its id has no pm_ prefix, and the date
    // comes from the context's clock.
    EXPECT_EQ(expense, "1235.0/supplies/Duka float/Production: Mandazi/2025-03-07");
}

TEST_F(ProductionRunTest, AFailureAtTheExpenseLeavesEverythingAsItWas)
{
    // Breaks the expense insert, so any stock or cash change made in the same transaction has to
    // be undone with it.
    exec("CREATE TRIGGER no_expense BEFORE INSERT ON expenses "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const qint64 queued = count("sync_queue");
    ProductionRun run;
    const auto out = await(run.record(plan(), QString("acc-1"), context()));
    EXPECT_EQ(out.kind, ProductionOutcome::Kind::Failed);
    EXPECT_EQ(out.message, "Failed. Try again.");
    EXPECT_EQ(row(flour).quantity, 3);
    // The pending delta must go back as well; a leftover would later be sent as a stock change
    // that never happened.
    EXPECT_EQ(row(flour).quantityDelta, 0);
    EXPECT_EQ(row(product).quantity, 0);
    EXPECT_EQ(count("sync_queue"), queued);
    EXPECT_EQ(balance(), 50000);

    // The retry after the fault writes the batch once.
    exec("DROP TRIGGER no_expense");
    EXPECT_EQ(await(run.record(plan(), QString("acc-1"), context())).kind,
        ProductionOutcome::Kind::Recorded);
    // The same ProductionRun has already recorded its batch, so this call reports success without
    // writing: the product stays at 2.5, not 5, and there is one expense.
    EXPECT_EQ(await(run.record(plan(), QString("acc-1"), context())).kind,
        ProductionOutcome::Kind::Recorded);
    EXPECT_EQ(row(product).quantity, 2.5);
    EXPECT_EQ(count("expenses"), 1);
}

TEST_F(ProductionRunTest, NoAccountOrNoRightWritesNothing)
{
    const qint64 queued = count("sync_queue");
    ProductionRun run;
    // Without an account the run stops before any write and asks for one.
    const auto none = await(run.record(plan(), std::nullopt, context()));
    EXPECT_EQ(none.kind, ProductionOutcome::Kind::NeedsAccount);
    EXPECT_EQ(none.message, "Select where this cost is paid from");
    // Each right is denied alone, which shows that both are needed.
    for (AppPermission denied : { AppPermission::adjustStock, AppPermission::manageExpenses })
        EXPECT_EQ(await(run.record(plan(), QString("acc-1"), context({ denied }))).kind,
            ProductionOutcome::Kind::Refused);
    EXPECT_EQ(count("sync_queue"), queued);
    EXPECT_EQ(row(flour).quantity, 3);
}

// An id starting with pm_ gives the method from the rest of the id, whatever the account is
// called. Any other id falls back to the account's name, which may be empty.
TEST(ProductionRunRules, PaymentMethodOfTheAccount)
{
    EXPECT_EQ(ProductionRun::paymentMethodFor("pm_mpesa", "M-Pesa"), "mpesa");
    EXPECT_EQ(ProductionRun::paymentMethodFor("pm_card", ""), "card");
    EXPECT_EQ(ProductionRun::paymentMethodFor("acc-9", "Till"), "Till");
    EXPECT_EQ(ProductionRun::paymentMethodFor("gone", ""), "");
}

/*
 * Drives a product form's save from raw text to database rows and checks the effect on stock,
 * cost, cash, debts and the sync queue. A ProductFormInput carries the typed texts, a
 * ProductSaveContext carries the repository, rights, clock and user, and ProductSave turns the two
 * into an outcome with a kind and a message. The validation table needs no database; the other
 * tests share the fixture's repository and one cash account. One ProductSave stands for one form:
 * repeating a save on the same object must not write twice, so tests choose deliberately between
 * reusing it and making a new one.
 */
#include "inventory_fixture.h"

#include "core/database/daos/cash_flow_dao.h"
#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/product_map.h"
#include "features/inventory/data/product_save.h"

#include <gtest/gtest.h>

#include <set>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Gives the smallest form that saves: a name, a price and no stock. Type, stock origin, buying
// price and supplier keep their defaults, so a test sets just the fields it is about.
ProductFormInput form(const QString& name, const QString& sell = "1000")
{
    ProductFormInput in;
    in.name = name;
    in.sellText = sell;
    in.stockText = "0";
    in.reorderText = "5";
    return in;
}

class ProductSaveTest : public InventoryTest {
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        // The opening balance of 100000 is what the balance assertions below subtract from. The
        // base SetUp has to run first, as this insert needs its database.
        exec("INSERT INTO cash_accounts (id, business_id, name, type, balance, created_at, "
             "updated_at) VALUES ('pm_cash', ?, 'Cash', 'Cash', 100000, 0, 0)",
            { QString(kShop) });
    }

    // Grants every right except the denied ones. The business type and the list of current items
    // stay at their defaults; tests about hidden stock or duplicates fill them in afterwards.
    ProductSaveContext context(std::set<AppPermission> denied = {})
    {
        ProductSaveContext c;
        c.inventory = repo;
        // The set is captured by value because the callback outlives this function's argument.
        c.can = [denied](AppPermission p) { return !denied.contains(p); };
        c.uid = "uid-1";
        c.businessId = kShop;
        // A fixed clock makes dates predictable: the due date of 2025-03-31 expected below is 30
        // days after this day.
        c.now = [] { return QDateTime(QDate(2025, 3, 1), QTime(10, 0)); };
        return c;
    }

    // Takes the operation by reference so that a test can send several saves through one object,
    // as the retry and restock tests do.
    ProductSaveOutcome save(ProductSave& op, const ProductFormInput& in, ProductSaveContext c)
    {
        return await(op.save(in, std::move(c)));
    }
    ProductSaveOutcome save(const ProductFormInput& in)
    {
        // A local object is enough here because await returns only when the save has finished.
        ProductSave op;
        return save(op, in, context());
    }

    double balance()
    {
        return run([](Connection& c) {
            return c.scalar("SELECT balance FROM cash_accounts WHERE id = 'pm_cash'").toReal();
        });
    }

    InventoryItem stored(const QString& id) { return InventoryMapper::fromRow(row(id)); }

    // Edit tests put this map in the form's item field. It reflects the row at the moment of the
    // call, so take it after any direct SQL change.
    QVariantMap mapOf(const QString& id) { return ProductMap::fromItem(stored(id)); }
};

} // namespace

// Each case alters a form that would otherwise pass and expects the message of the first check
// that fails. An empty message means the form is accepted.
TEST(ProductSaveValidation, FirstFailingCheckWins)
{
    struct Case {
        const char* what;
        std::function<void(ProductFormInput&)> change;
        QString businessType;
        QString message;
    };
    const auto base = [] {
        ProductFormInput in = form("Panadol");
        // The purchase origin lets the later cases reach the supplier and payment account checks.
        in.stockOrigin = "purchase";
        return in;
    };
    const std::vector<Case> cases {
        { "no name",
            [](auto& in) {
                // Spaces alone count as no name. The price is emptied too, so getting the name
                // message proves that the name is checked before the price.
                in.name = "  ";
                in.sellText = "";
            },
            "", "Enter product name" },
        { "no price", [](auto& in) { in.sellText = "abc"; }, "", "Enter a selling price" },
        { "a return needs no price",
            [](auto& in) {
                // The pharmacy type would ask an ordinary product for an expiry date, so this case
                // shows that a return is excused from both the price and the date.
                in.type = "customerReturn";
                in.sellText = "";
            },
            "pharmacy", "" },
        { "made without ingredients", [](auto& in) { in.type = "manufactured"; }, "",
            "Add at least one ingredient" },
        { "ingredient without name",
            [](auto& in) {
                in.type = "manufactured";
                // The second row lacks both name and cost, and the name message wins within that
                // row.
                in.bomIngredients
                    = { { .name = "flour", .costText = "10" }, { .name = " ", .costText = "" } };
            },
            "", "Each ingredient needs a name" },
        { "ingredient without cost, name checked first per row",
            [](auto& in) {
                in.type = "manufactured";
                // Row one has an unreadable cost and row two has no name. The cost message wins,
                // so rows are checked one after another, not all names first and then all costs.
                in.bomIngredients = { { .name = "flour", .costText = "x" }, { .name = "" } };
            },
            "", "Enter a buying price for each ingredient" },
        { "yield of a lone dot",
            [](auto& in) {
                in.type = "manufactured";
                in.bomIngredients = { { .name = "flour", .costText = "10" } };
                // The text is not empty but holds no number, so it must not slip through as a
                // yield.
                in.batchYieldText = ".";
            },
            "", "Enter a batch yield greater than 0" },
        { "pharmacy needs an expiry date", [](auto&) {}, "Pharmacy", "Expiry date is required" },
        { "perishable needs one anywhere", [](auto& in) { in.type = "perishable"; }, "",
            "Expiry date is required" },
        { "selling unit without name",
            [](auto& in) { in.sellingUnits = { { .name = "", .priceText = "5" } }; }, "",
            "Each selling unit needs a name" },
        { "selling unit without price",
            [](auto& in) { in.sellingUnits = { { .name = "box", .priceText = "0" } }; }, "",
            "Enter a price for each selling unit" },
        { "service skips its selling units",
            [](auto& in) {
                in.type = "service";
                // This nameless unit would fail for a normal product; a service passes because its
                // units are not looked at.
                in.sellingUnits = { { .name = "" } };
            },
            "", "" },
        { "credit purchase needs a supplier",
            [](auto& in) {
                // Two pieces at 500 make a purchase of 1000 on credit, and no supplier is set to
                // owe it to.
                in.onCredit = true;
                in.buyText = "500";
                in.stockText = "2";
            },
            "", "Select a supplier" },
        { "paid part needs an account",
            [](auto& in) {
                in.onCredit = true;
                in.buyText = "500";
                in.stockText = "2";
                // With the supplier present the check moves on to the 100 paid now, which has to
                // come out of some account.
                in.supplier = Customer(Customer::Fields { .id = "s1", .name = "Azam" });
                in.supplierPaidText = "100";
            },
            "", "Select a payment account for the amount paid" },
        { "paid in full needs an account",
            [](auto& in) {
                // Without credit the whole 2 x 500 = 1000 is paid at once, so an account is
                // required even though no paid amount was typed.
                in.buyText = "500";
                in.stockText = "2";
            },
            "", "Select a payment account for the amount paid" },
        { "paid in full with nothing bought needs none",
            [](auto& in) {
                // 500 x 0 is nothing to pay, so the missing account does not matter.
                in.buyText = "500";
                in.stockText = "0";
            },
            "", "" },
        { "no supplier check where purchases are hidden",
            [](auto& in) {
                // The same input fails with "Select a supplier" when the business type is empty;
                // for a restaurant the purchase part is skipped.
                in.onCredit = true;
                in.buyText = "500";
                in.stockText = "2";
            },
            "restaurant", "" },
        { "a service has no purchase",
            [](auto& in) {
                in.type = "service";
                in.onCredit = true;
                in.buyText = "500";
            },
            "", "" },
        { "restock needs a quantity",
            [](auto& in) {
                in.stockOrigin = "opening";
                // Setting a restock item turns the form into a restock, where a quantity of 0 is
                // refused although a new product may start at 0.
                in.restockItem = InventoryItem();
                in.stockText = "0";
            },
            "", "Enter quantity to add" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh form per case keeps one case's changes from leaking into the next.
        ProductFormInput in = base();
        c.change(in);
        EXPECT_EQ(ProductSave::validate(in, c.businessType), c.message);
    }
}

TEST_F(ProductSaveTest, CreatePaidInFullMovesTheMoneyWithTheItemInOneWrite)
{
    ProductFormInput in = form("Mchele");
    in.stockText = "10";
    in.buyText = "500";
    in.stockOrigin = "purchase";
    in.paymentAccountId = "pm_cash";
    const auto out = save(in);
    ASSERT_EQ(out.kind, ProductSaveOutcome::Kind::Created) << out.message.toStdString();
    EXPECT_EQ(out.message, "Product added");
    EXPECT_EQ(row(out.itemId).quantity, 10);
    // 10 pieces at 500 take 5000 from the account.
    EXPECT_EQ(balance(), 100000 - 5000);
    EXPECT_EQ(count("cash_transactions"), 1);
    // A single sync request covers both the item and the money, which shows they were saved
    // together and not in two rounds.
    EXPECT_EQ(syncRequests, 1);
}

// The purchase is worth 10 x 500 = 5000 in each case. Paying 2000 withdraws 2000 and leaves a
// debt, paying 0 leaves it all as debt, and a typed 9000 is capped at 5000 with no debt.
TEST_F(ProductSaveTest, CreditPurchaseRecordsThePayable)
{
    struct Case {
        const char* paid;
        double withdrawn;
        qint64 debts;
        QString message;
    };
    const Case cases[] = {
        { "2000", 2000, 1, "Product added – debt recorded in Payables" },
        { "0", 0, 1, "Product added – debt recorded in Payables" },
        { "9000", 5000, 0, "Product added" },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paid);
        // The cases share one database, so the checks compare before and after instead of using
        // absolute figures.
        const double before = balance();
        const qint64 debtsBefore = count("debts");
        // A new name each time keeps the later saves from matching the product of an earlier case.
        ProductFormInput in = form(QString("Maharage %1").arg(++n));
        in.stockText = "10";
        in.buyText = "500";
        in.stockOrigin = "purchase";
        in.onCredit = true;
        in.supplier = Customer(Customer::Fields { .id = "s1", .name = "Azam", .phone = "0700" });
        in.supplierPaidText = c.paid;
        in.paymentAccountId = "pm_cash";
        const auto out = save(in);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(before - balance(), c.withdrawn);
        EXPECT_EQ(count("debts") - debtsBefore, c.debts);
    }
    const auto debt = run([](Connection& c) {
        // Reads back the debt of the 2000 case as one string. SQLite prints REAL values with a
        // decimal part when joining text, hence 5000.0 and not 5000.
        return c
            .scalar("SELECT original_amount || '/' || paid_amount || '/' || due_date || '/' "
                    "|| party_name || '/' || type FROM debts ORDER BY created_at LIMIT 1")
            .toText();
    });
    EXPECT_EQ(debt, "5000.0/2000.0/2025-03-31/Azam/payable");
}

TEST_F(ProductSaveTest, EditMovesMoneyOnlyForTheAddedPartAndKeepsTheDescription)
{
    ProductFormInput in = form("Unga");
    in.stockText = "10";
    const QString id = save(in).itemId;
    // Set by SQL after the first save, and before mapOf reads the row, so the edit receives the
    // description through its item map and has to hand it back unchanged.
    exec("UPDATE inventory_items SET description = 'bag of 2 kg' WHERE id = ?", { id });

    ProductFormInput edit = form("Unga");
    edit.item = mapOf(id);
    edit.itemId = id;
    // The stock the form opened with. The purchase is the difference to the typed stock: 14 - 10 =
    // 4 pieces at 500, so 2000 leaves the account and not 7000.
    edit.initialStock = 10;
    edit.stockText = "14";
    edit.buyText = "500";
    edit.stockOrigin = "purchase";
    edit.paymentAccountId = "pm_cash";
    EXPECT_EQ(save(edit).message, "Product updated");
    EXPECT_EQ(balance(), 100000 - 2000);
    EXPECT_EQ(row(id).quantity, 14);
    EXPECT_EQ(row(id).description, "bag of 2 kg");

    edit.item = mapOf(id);
    // The form is opened again on 14. Lowering it to 8 changes the stock, but nothing was bought,
    // so no money moves and none is returned.
    edit.initialStock = 14;
    edit.stockText = "8";
    save(edit);
    EXPECT_EQ(balance(), 100000 - 2000);
    EXPECT_EQ(row(id).quantity, 8);
}

TEST_F(ProductSaveTest, HiddenStockSavesZeroAndNoDelta)
{
    ProductSaveContext c = context();
    // This business type hides the stock field, so whatever text it still holds must be ignored.
    c.businessType = "restaurant";
    ProductFormInput in = form("Chipsi kuku");
    in.stockText = "25";
    ProductSave op;
    const QString id = save(op, in, c).itemId;
    EXPECT_EQ(row(id).quantity, 0);
    // Gives the item real stock by another road, so the edit below has something it could wrongly
    // overwrite.
    await(repo->adjustQuantity(id, 3));

    ProductFormInput edit = form("Chipsi kuku mayai");
    edit.item = mapOf(id);
    edit.itemId = id;
    edit.initialStock = 3;
    // Taken seriously, this would be a change of 40 - 3 = 37. The quantity stays 3 and the last
    // queued entry is a plain update, not a stock delta.
    edit.stockText = "40";
    ProductSave again;
    save(again, edit, c);
    EXPECT_EQ(row(id).quantity, 3);
    EXPECT_EQ(entries().back().operation, "update");
}

TEST_F(ProductSaveTest, DuplicateSwitchesToRestockAndRestockAveragesTheCost)
{
    ProductFormInput in = form("Sukari");
    in.stockText = "6";
    in.buyText = "100";
    const QString id = save(in).itemId;

    ProductSaveContext c = context();
    // Duplicates are looked for in this list, so the stored product has to be in it.
    c.currentItems = { stored(id) };
    // Differs from "Sukari" in case and outer spaces, and still has to match.
    ProductFormInput again = form("  sukari ");
    ProductSave op;
    const auto sw = save(op, again, c);
    EXPECT_EQ(sw.kind, ProductSaveOutcome::Kind::SwitchToRestock);
    EXPECT_EQ(sw.message, "\"Sukari\" already exists — enter how many to add");
    // The one entry is the first create; the switch to restock has written nothing yet.
    EXPECT_EQ(count("sync_queue"), 1);

    ProductFormInput restock = form("Sukari");
    // The outcome hands over the matched item, and the next form sends it back to say which
    // product receives the stock.
    restock.restockItem = *sw.restockMatch;
    restock.stockText = "4";
    restock.buyText = "150";
    // The same object goes on from the switch to the restock, as it would while one form stays
    // open.
    const auto out = save(op, restock, c);
    EXPECT_EQ(out.kind, ProductSaveOutcome::Kind::Restocked);
    EXPECT_EQ(out.message, "Restocked 4 pcs");
    EXPECT_EQ(row(id).quantity, 10);
    // Weighted average of old and new stock: (6 x 100 + 4 x 150) / 10 = 120.
    EXPECT_EQ(row(id).costPrice, 120);
}

TEST_F(ProductSaveTest, RestockOntoNegativeStockAveragesFromZero)
{
    ProductFormInput in = form("Soda");
    in.stockText = "0";
    in.buyText = "100";
    const QString id = save(in).itemId;
    await(repo->adjustQuantity(id, -3)); // sold before it was counted in
    ProductFormInput restock = form("Soda");
    // The stored item is read after the adjustment, so the restock sees -3. Used as it is, the
    // total would be -3 + 3 = 0 and the average would have no divisor; counted as 0, it is 3 x 160
    // / 3 = 160.
    restock.restockItem = stored(id);
    restock.stockText = "3";
    restock.buyText = "160";
    ProductSave op;
    EXPECT_EQ(save(op, restock, context()).kind, ProductSaveOutcome::Kind::Restocked);
    EXPECT_EQ(row(id).quantity, 0);
    EXPECT_EQ(row(id).costPrice, 160); // the bought price, not a division by zero
}

TEST_F(ProductSaveTest, RestockedFractionsAndUnchangedPrices)
{
    ProductFormInput in = form("Mafuta");
    in.stockText = "5";
    in.buyText = "100";
    in.unit = "L";
    const QString id = save(in).itemId;
    ProductFormInput restock = form("Mafuta");
    restock.restockItem = stored(id);
    // The buying price is left blank, which keeps the stored cost of 100 instead of setting it to
    // zero.
    restock.stockText = "2.5";
    const auto before = entries().size();
    ProductSave op;
    // A fraction is shown with two decimals, while a whole number such as the 4 in the test above
    // has none.
    EXPECT_EQ(save(op, restock, context()).message, "Restocked 2.50 L");
    // Neither price changed: the delta only.
    EXPECT_EQ(entries().size(), before + 1);
}

// Each case denies one right and otherwise sends a form that could be saved, so the refusal can
// come only from that right.
TEST_F(ProductSaveTest, RefusedRightsWriteNothing)
{
    struct Case {
        const char* what;
        AppPermission denied;
        bool edit;
        bool money;
    };
    const Case cases[] = {
        { "create without addStock", AppPermission::addStock, false, false },
        { "edit without editStock", AppPermission::editStock, true, false },
        { "purchase without viewCashFlow", AppPermission::viewCashFlow, false, true },
    };
    // Saved with full rights to give the edit case a product. The queue is counted after this, so
    // its own entry is not mistaken for a leak.
    ProductFormInput base = form("Kalamu");
    base.stockText = "1";
    const QString id = save(base).itemId;
    const qint64 queued = count("sync_queue");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The create cases need a name that is not stored yet; the edit case keeps its product's
        // name.
        ProductFormInput in = form(c.edit ? "Kalamu" : "Daftari");
        in.stockText = "2";
        if (c.edit) {
            in.item = mapOf(id);
            in.itemId = id;
        }
        // The cash flow right matters only when money moves, so this case adds a purchase of 2 x
        // 100.
        if (c.money) {
            in.buyText = "100";
            in.stockOrigin = "purchase";
            in.paymentAccountId = "pm_cash";
        }
        ProductSave op;
        EXPECT_EQ(save(op, in, context({ c.denied })).kind, ProductSaveOutcome::Kind::Refused);
    }
    // Checked once after the loop, which covers all the cases together.
    EXPECT_EQ(count("sync_queue"), queued);
    EXPECT_EQ(balance(), 100000);
}

TEST_F(ProductSaveTest, AFailedWriteLeavesNothingAndARetryWritesOnce)
{
    // Makes the cash insert fail inside the save. The item and its queue entry must then be rolled
    // back too, or stock would exist that nobody paid for.
    exec("CREATE TRIGGER no_cash BEFORE INSERT ON cash_transactions "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    ProductFormInput in = form("Mchele");
    in.stockText = "10";
    in.buyText = "500";
    in.stockOrigin = "purchase";
    in.paymentAccountId = "pm_cash";
    // Kept for all three saves below. A new object for each would count as a new form and could
    // not show that repeats are recognised.
    ProductSave op;
    const auto failed = save(op, in, context());
    EXPECT_EQ(failed.kind, ProductSaveOutcome::Kind::Failed);
    EXPECT_EQ(failed.message, "Could not save. Please try again.");
    EXPECT_EQ(count("inventory_items"), 0);
    EXPECT_EQ(count("sync_queue"), 0);

    exec("DROP TRIGGER no_cash");
    EXPECT_EQ(save(op, in, context()).kind, ProductSaveOutcome::Kind::Created);
    // Repeats a save that already succeeded, like a second tap on the button. It reports Created
    // again, but the counts stay at 1 and the 5000 is withdrawn once.
    EXPECT_EQ(save(op, in, context()).kind, ProductSaveOutcome::Kind::Created);
    EXPECT_EQ(count("inventory_items"), 1);
    EXPECT_EQ(count("cash_transactions"), 1);
    EXPECT_EQ(balance(), 95000);
}

TEST_F(ProductSaveTest, ManufacturedAndReturnRoads)
{
    ProductFormInput made = form("Mkate");
    made.type = "manufactured";
    // The thousands separator is accepted: 2 x 1,500 gives the 3000 used in the cost below.
    made.bomIngredients = { { .name = "unga", .qtyText = "2", .costText = "1,500" } };
    made.bomOverheads = { { .desc = "gas", .amountText = "1000" } };
    made.batchYieldText = "4";
    // A typed stock is ignored for a manufactured product, which is stored with 0.
    made.stockText = "9";
    const auto out = save(made);
    // The outcome sets a flag and leaves the message empty, so a caller has to test the flag
    // before showing text.
    EXPECT_TRUE(out.showProductionRecorded);
    EXPECT_TRUE(out.message.isEmpty());
    EXPECT_EQ(row(out.itemId).quantity, 0);
    EXPECT_EQ(row(out.itemId).costPrice, 1000); // (3000 + 1000) / 4

    ProductFormInput ret = form("Kiatu", "");
    ret.type = "customerReturn";
    ret.stockText = "1";
    ret.buyText = "100";
    // Filled in like a purchase on purpose: a return must leave the account untouched even with a
    // price, a quantity and an account given.
    ret.stockOrigin = "purchase";
    ret.paymentAccountId = "pm_cash";
    EXPECT_EQ(save(ret).message, "Return recorded");
    EXPECT_EQ(balance(), 100000);
}

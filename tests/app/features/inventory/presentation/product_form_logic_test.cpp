/*
 * Exercises the state behind the product form, the texts and sections derived from it, and the
 * category search. A test typically builds a form state for a new, edited or restocked product,
 * changes it the way a user would, and then reads back its fields, the input it would save, or the
 * layout answers computed from it. Many checks are tables of rows run through one loop, so a new
 * rule usually needs just a new row. Expected titles and previews are English, so the language
 * setting must be English while they run.
 */
#include "core/services/localization_service.h"
#include "features/catalog/presentation/category_picker_logic.h"
#include "features/inventory/presentation/screens/product_form/product_form_logic.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Inserting an existing key into a QVariantMap replaces its value, so a row can override the base
// product as well as add to it. Passing a null name, for example, wipes "Soap" and lets the
// productName fallback be tested.
QVariantMap productMap(QVariantMap extra)
{
    QVariantMap m { { "id", "p-1" }, { "name", "Soap" }, { "productType", "stock" }, { "unit", "pcs" } };
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

class ProductFormLogicTest : public ::testing::Test {
protected:
    // The language notifier is reached through a static call, so its value outlives a single test.
    // Putting English back keeps a language change from leaking into the next test's expected
    // texts.
    void TearDown() override { LocalizationService::languageNotifier().setValue(AppLanguage::english); }
};

TEST_F(ProductFormLogicTest, EditPrefillsFromTheProductMap)
{
    struct Case {
        const char* name;
        QVariantMap extra;
        // Each row brings its own assertions because the rows look at different fields of the
        // opened form.
        std::function<void(const ProductFormState&)> check;
    };
    const Case cases[] = {
        { "fractional stock stays", { { "currentStock", 2.5 } }, [](const auto& s) { EXPECT_EQ(s.stock, "2.5"); } },
        { "whole stock has no decimals", { { "currentStock", 7.0 } }, [](const auto& s) { EXPECT_EQ(s.stock, "7"); } },
        { "12.5 kg opens as 12.5", { { "currentStock", 12.5 } }, [](const auto& s) { EXPECT_DOUBLE_EQ(s.initialStock, 12.5); } },
        { "reorder 0 shows 5", { { "reorderPoint", 0 } }, [](const auto& s) { EXPECT_EQ(s.reorder, "5"); } },
        { "no price leaves the field empty", { { "sellingPrice", 0 } }, [](const auto& s) { EXPECT_EQ(s.sell.shown, ""); } },
        { "productName when no name", { { "name", QVariant() }, { "productName", "Sabuni" } },
            [](const auto& s) { EXPECT_EQ(s.name, "Sabuni"); } },
        { "selling unit qty 2.9 opens as 2",
            { { "sellingUnits", QVariantList { QVariantMap { { "name", "Box" }, { "qty", 2.9 }, { "price", 1500 }, { "costPrice", 900 } } } } },
            [](const auto& s) {
                // The assert guards the index below it: on an empty list it leaves this lambda
                // before element 0 is read, and the loop still goes on to the next row.
                ASSERT_EQ(s.sellingUnits.size(), 1);
                // The quantity is cut, not rounded: 2.9 gives "2", where rounding would give "3".
                EXPECT_EQ(s.sellingUnits[0].qtyText, "2");
                EXPECT_EQ(s.sellingUnits[0].priceText, "1500");
                EXPECT_DOUBLE_EQ(s.sellingUnits[0].costPrice, 900);
            } },
        { "a made good's ingredient 1.5 shows 1.50",
            { { "productType", "manufactured" },
                { "bomIngredients", QVariantList { QVariantMap { { "name", "Flour" }, { "qty", 1.5 }, { "costPer", 1000 }, { "unit", "sacks" } } } },
                { "bomBatchYield", 2.5 } },
            [](const auto& s) {
                ASSERT_EQ(s.ingredients.size(), 1);
                // Ingredient quantities and the batch yield keep two decimals when fractional, so
                // 1.5 reads "1.50", while the stock field above shows 2.5 as "2.5".
                EXPECT_EQ(s.ingredients[0].qtyText, "1.50");
                EXPECT_EQ(s.ingredients[0].unit, "sacks"); // kept on edit
                EXPECT_EQ(s.batchYield.shown, "2.50");
            } },
        { "bill entries of a non-made item are not loaded",
            { { "bomIngredients", QVariantList { QVariantMap { { "name", "Flour" } } } } },
            [](const auto& s) { EXPECT_TRUE(s.ingredients.isEmpty()); } },
        { "a stored return", { { "productType", "return" } }, [](const auto& s) { EXPECT_TRUE(s.isReturn()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(ProductFormState::forEdit(productMap(c.extra), "p-1"));
    }
}

TEST_F(ProductFormLogicTest, APriceShownRoundedIsSavedAsStoredUntilEdited)
{
    // A price field holds the stored value apart from the text it shows. 128.57 is displayed as
    // "129" yet goes back as "128.57"; saving the displayed text would change the price whenever
    // someone edited only the name.
    ProductFormState s = ProductFormState::forEdit(productMap({ { "buyingPrice", 128.57 }, { "sellingPrice", 1500.5 } }), "p-1");
    EXPECT_EQ(s.buy.shown, "129");
    s.name = "Soap bar"; // an edit of another field
    EXPECT_EQ(s.toInput().buyText, "128.57");
    EXPECT_EQ(s.toInput().sellText, "1500.5");
    // Once the price itself is edited, the typed text replaces the stored value in the input.
    s.buy.edit("130");
    EXPECT_EQ(s.toInput().buyText, "130");
}

TEST_F(ProductFormLogicTest, TypeChangesAndOrigin)
{
    ProductFormState s = ProductFormState::forNew();
    // The second argument tells whether the business shows expiry dates regardless of the
    // perishable switch. It matters when switching off: with true the date survives, with false it
    // is cleared.
    s.setPerishable(true, false);
    s.tapType(ProductType::stock);
    EXPECT_EQ(s.type, ProductType::perishable); // the stock chip stands for both
    s.expiry = QDate(2026, 5, 1);
    s.setPerishable(false, true);
    EXPECT_TRUE(s.expiry); // the business shows expiry dates anyway
    s.setPerishable(false, false);
    EXPECT_FALSE(s.expiry);
    // Choosing service leaves this form with "units", but a unit already set to kg is kept, as the
    // second form shows.
    s.tapType(ProductType::service);
    EXPECT_EQ(s.unit, "units");
    ProductFormState kg = ProductFormState::forNew();
    kg.unit = "kg";
    kg.tapType(ProductType::service);
    EXPECT_EQ(kg.unit, "kg");

    ProductFormState salon = ProductFormState::forNew();
    EXPECT_TRUE(salon.applyBusinessType("salon"));
    EXPECT_EQ(salon.type, ProductType::service);
    EXPECT_EQ(salon.unit, "units");
    // A tapped type wins over the business default: applyBusinessType then returns false and
    // changes nothing, whereas on the untouched form it returned true and switched to service.
    ProductFormState touched = ProductFormState::forNew();
    touched.tapType(ProductType::stock);
    EXPECT_FALSE(touched.applyBusinessType("salon"));
    EXPECT_EQ(touched.type, ProductType::stock);

    s = ProductFormState::forNew();
    // Credit and payment account are filled in while the origin is a purchase, so that the switch
    // to opening stock has something to clear. Left behind, they would tie a debt or a payment to
    // stock that was not bought.
    s.setStockOrigin("purchase");
    s.onCredit = true;
    s.paymentAccountId = "pm_cash";
    s.setStockOrigin("opening");
    EXPECT_FALSE(s.onCredit);
    EXPECT_TRUE(s.paymentAccountId.isEmpty());
}

TEST_F(ProductFormLogicTest, LayoutByTypeModeAndBusiness)
{
    struct Case {
        const char* name;
        // The title and button depend on the state alone, while the stock and expiry sections also
        // depend on the business.
        ProductFormState state;
        QString business;
        const char* title;
        const char* button;
        bool stock;
        bool expiry;
    };
    ProductFormState service = ProductFormState::forNew();
    service.tapType(ProductType::service);
    ProductFormState made = ProductFormState::forNew();
    made.tapType(ProductType::manufactured);
    const ProductFormState edit = ProductFormState::forEdit(productMap({}), "p-1");
    const ProductFormState restock = ProductFormState::forRestock(productMap({ { "currentStock", 4 } }));
    const ProductFormState ret = ProductFormState::forEdit(productMap({ { "productType", "customerReturn" } }), "p-1");
    // The first three rows use the same fresh state, so the business alone causes their
    // differences: a pharmacy adds the expiry field, and a restaurant also hides the stock
    // section.
    const Case cases[] = {
        { "new", ProductFormState::forNew(), "", "Add Product", "Add to inventory", true, false },
        { "pharmacy", ProductFormState::forNew(), "pharmacy", "Add Product", "Add to inventory", true, true },
        { "restaurant: no stock", ProductFormState::forNew(), "restaurant", "Add Product", "Add to inventory", false, true },
        { "salon service", service, "salon", "Add Service", "Save service", false, false },
        { "made", made, "", "Add Manufactured Product", "Save product", false, false },
        { "edit", edit, "", "Edit Product", "Save changes", true, false },
        { "restock", restock, "", "Restock: Soap", "Add to inventory", true, false },
        { "return", ret, "", "Edit Product", "Save changes", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProductFormLayout::title(c.state), c.title);
        EXPECT_EQ(ProductFormLayout::buttonText(c.state), c.button);
        EXPECT_EQ(ProductFormLayout::stockSectionShown(c.state, c.business), c.stock);
        EXPECT_EQ(ProductFormLayout::expiryShown(c.state, c.business), c.expiry);
    }
    EXPECT_EQ(ProductFormLayout::restockBanner(restock), "Restocking — 4 pcs currently on hand");
    EXPECT_TRUE(ProductFormLayout::nameLabel(ProductFormState::forNew(), "pharmacy").endsWith(" *"));
    // These two calls differ only in the last flag, which is therefore what makes the origin
    // choice appear.
    EXPECT_FALSE(ProductFormLayout::originShown(ProductFormState::forNew(), "", false, false));
    EXPECT_TRUE(ProductFormLayout::originShown(ProductFormState::forNew(), "", false, true));
}

TEST_F(ProductFormLogicTest, PurchasePreviews)
{
    struct Case {
        const char* name;
        QString qty, cost, paid;
        bool credit;
        const char* text;
    };
    // The total is quantity times cost, and on credit the paid amount is taken off it: 10 × 500 is
    // 5,000, less 2,000 paid leaves 3,000 as debt. Paying 20,000 against 4 × 3,000 = 12,000 must
    // not give a negative debt.
    const Case cases[] = {
        { "paid in full", "10", "1000", "0", false, "10 units × TSh 1K = TSh 10K will be deducted" },
        { "part paid now", "10", "500", "2000", true, "Paid TSh 2K now · TSh 3K recorded as debt to supplier" },
        { "all on credit", "10", "500", "0", true, "TSh 5K will be recorded as a debt to supplier" },
        { "paid more than the total", "4", "3000", "20000", true, "Paid in full — no debt recorded" },
        { "no cost, no preview", "10", "", "0", false, "" },
        { "no quantity, no preview", "0", "500", "0", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProductFormState s = ProductFormState::forNew();
        s.stock = c.qty;
        s.buy.edit(c.cost);
        s.supplierPaid = c.paid;
        s.onCredit = c.credit;
        EXPECT_EQ(ProductFormLayout::purchasePreview(s), QString::fromUtf8(c.text));
    }
    // An edit counts only the units above what the form opened with.
    ProductFormState edit = ProductFormState::forEdit(productMap({ { "currentStock", 10 }, { "buyingPrice", 500 } }), "p-1");
    // 14 typed minus 10 at opening leaves 4 units, and 4 × 500 gives the 2K.
    edit.stock = "14";
    EXPECT_EQ(ProductFormLayout::purchasePreview(edit), "4 new units × TSh 500 = TSh 2K will be deducted");
}

TEST_F(ProductFormLogicTest, CategoryFilter)
{
    const QList<MasterCategory> all {
        { .id = "c1", .categoryName = "Drinks", .categoryNameSw = "Vinywaji" },
        { .id = "c2", .categoryName = "Soap", .categoryNameSw = "Sabuni" },
        // The same category read twice (built in and stored) is one row.
        { .id = "c1", .categoryName = "Drinks", .categoryNameSw = "Vinywaji" },
    };
    const auto ids = [&](const QString& q) {
        QStringList out;
        for (const MasterCategory& c : filterCategories(all, q))
            out << c.id;
        return out;
    };
    // An empty query keeps every category, in list order, with the repeated c1 dropped.
    EXPECT_EQ(ids(""), QStringList({ "c1", "c2" }));
    EXPECT_EQ(ids("VINY"), QStringList({ "c1" })); // Swahili only
    EXPECT_EQ(ids("soap "), QStringList()); // a trailing blank is kept
    // The letter is found in "Vinywaji" for c1 and in "Soap" for c2, so a match in either language
    // is enough.
    EXPECT_EQ(ids("a"), QStringList({ "c1", "c2" }));
}

TEST_F(ProductFormLogicTest, IngredientSuggestionsAndLinking)
{
    const auto stockItem = [](const QString& id, const QString& name, double cost, const QString& unit) {
        InventoryItem::Fields f;
        f.id = id;
        f.name = name;
        f.costPrice = cost;
        f.unit = unit;
        return InventoryItem(f);
    };
    const std::vector<InventoryItem> items { stockItem("i1", "Brown sugar", 0, "kg"), stockItem("i2", "Sugar", 1234.6, "kg"),
        stockItem("i3", "Sugar cane", 500, "bundle"), stockItem("i4", "Sugarloaf", 1, "pcs"),
        stockItem("i5", "Icing sugar", 2, "pcs"), stockItem("i6", "Salt", 3, "pcs") };
    const auto names = [&](const QString& typed) {
        QStringList out;
        for (const InventoryItem& i : ProductFormState::ingredientMatches(items, typed))
            out << i.name();
        return out;
    };
    // The typed text is trimmed and compared without case. Five names contain "su"; the limit
    // drops "Icing sugar", and the stock order is kept, so the exact name "Sugar" does not move to
    // the front.
    EXPECT_EQ(names(" SU "), QStringList({ "Brown sugar", "Sugar", "Sugar cane", "Sugarloaf" })); // first 4
    EXPECT_EQ(names("r c"), QStringList({ "Sugar cane" })); // inner blanks kept
    // Blank input suggests nothing, unlike the category filter, where an empty query shows
    // everything.
    EXPECT_EQ(names("  "), QStringList());

    ProductFormState s = ProductFormState::forNew();
    s.ingredients = { {}, {} };
    s.ingredients[0].qtyText = QStringLiteral("2");
    s.ingredients[0].costText = QStringLiteral("900");
    // Linking overwrites the typed cost of 900 with the item's own, but leaves the quantity, which
    // belongs to the recipe.
    s.linkIngredient(0, items[1]);
    EXPECT_EQ(s.ingredients[0].name, "Sugar");
    EXPECT_EQ(s.ingredients[0].unit, "kg");
    EXPECT_EQ(s.ingredients[0].costText, "1235"); // 1,234.6 with no decimals
    EXPECT_EQ(s.ingredients[0].qtyText, "2");
    EXPECT_EQ(s.ingredients[0].matId, "i2");
    // An unknown unit and no cost leave the row's own.
    s.ingredients[1].costText = QStringLiteral("700");
    s.linkIngredient(1, items[2]);
    // The second link moves the id to i1, but its cost of 0 does not replace the 500 taken from
    // the first link.
    s.linkIngredient(1, items[0]);
    EXPECT_EQ(s.ingredients[1].unit, "kg");
    EXPECT_EQ(s.ingredients[1].costText, "500");
    EXPECT_EQ(s.ingredients[1].matId, "i1");
    s.linkIngredient(5, items[0]); // no such row: nothing happens
}

} // namespace

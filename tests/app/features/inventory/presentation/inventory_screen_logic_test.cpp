/*
 * Pins the rules behind the inventory screens: stock and expiry levels, short amounts, filtering
 * and sorting, header totals, product detail figures, the return picker and the choice of
 * assignee. Small builders make product maps, invoices and team members, which the tests hand to
 * the logic classes without any widgets. Time is passed in as a fixed moment, so results don't
 * depend on the clock. The language is the one piece of global state, and the fixture sets it to
 * English around each test. Several tests deliver a changed list to the same logic object, so
 * their steps depend on the ones before.
 */
#include "core/services/localization_service.h"
#include "features/inventory/presentation/screens/inventory_screen_logic.h"
#include "features/inventory/presentation/widgets/assignee_logic.h"
#include "features/inventory/presentation/widgets/product_detail_logic.h"
#include "features/invoice/presentation/widgets/return_picker_logic.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace kivora;
using S = InventoryStatus;
using Logic = InventoryScreenLogic;

namespace {

// Ten in the morning rather than midnight, so that a date without a time, read as the start of its
// day, already lies in the past on the same date.
const QDateTime kNow(QDate(2026, 3, 10), QTime(10, 0));
const qint64 kNowMs = kNow.toMSecsSinceEpoch();

// The stock goes under three keys, so a case holds whichever of them the code reads.
QVariantMap product(const QString& id, const QString& name, QVariant stock, QVariantMap extra = {})
{
    QVariantMap m { { "id", id }, { "name", name }, { "stock", stock }, { "currentStock", stock }, { "quantity", stock },
        { "unit", "pcs" }, { "productType", "stock" } };
    // Extras go in last and replace a default under the same key; that is how a case turns the
    // "stock" type into "service".
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

QStringList names(const QList<QVariantMap>& maps)
{
    QStringList out;
    for (const QVariantMap& m : maps)
        out << m.value("name").toString();
    return out;
}

// The language outlives a test, and some tests end in Swahili. Resetting it on both sides keeps
// the expected English texts independent of the test order.
class InventoryLogicTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationService::languageNotifier().setValue(AppLanguage::english); }
    void TearDown() override { LocalizationService::languageNotifier().setValue(AppLanguage::english); }
};

TEST_F(InventoryLogicTest, StatusLevelsFromStockReorderTypeAndExpiry)
{
    const auto iso = [](const QDateTime& t) { return t.toString(Qt::ISODate); };
    struct Case {
        const char* name;
        QVariantMap map;
        // 0 means stock is not judged, as for services and returns; 1 is healthy, 2 low and 3 out
        // of stock. The full level adds 4 for expiring soon and 5 for expired, and these take
        // precedence: an expired product with no stock has health 3 but full level 5.
        int health;
        int full;
        // Whole days, cut toward zero: 23 hours ahead gives 0 and 36 hours past gives -1. A
        // missing or unreadable date also gives -1, and a minute past gives 0, so this number
        // alone can't tell whether something has expired.
        int days;
    };
    // Stock is cut to a whole number before it is judged, so 0.4 is out and 2.7 is low. Both
    // expiry limits are strict about the moment: a date equal to now is neither soon nor expired,
    // while one 23 hours ahead is already soon.
    const Case cases[] = {
        { "2.7 counts as 2, low", product("a", "A", 2.7), 2, 2, -1 },
        { "0.4 counts as out", product("a", "A", 0.4), 3, 3, -1 },
        { "negative is low, not out", product("a", "A", -3), 2, 2, -1 },
        { "reorder 0 acts as 5: 5 is low", product("a", "A", 5, { { "reorderPoint", 0 } }), 2, 2, -1 },
        { "reorder 0 acts as 5: 6 is healthy", product("a", "A", 6, { { "reorderPoint", 0 } }), 1, 1, -1 },
        { "text stock 12.5 reads 0", product("a", "A", QStringLiteral("12.5")), 3, 3, -1 },
        { "service with no stock", product("a", "A", 0, { { "productType", "service" } }), 0, 0, -1 },
        { "stored return", product("a", "A", 0, { { "productType", "return" } }), 0, 0, -1 },
        { "expired now-1 minute", product("a", "A", 0, { { "expiryDate", iso(kNow.addSecs(-60)) } }), 3, 5, 0 },
        { "expiry equal to now is neither", product("a", "A", 50, { { "expiryDate", iso(kNow) } }), 1, 1, 0 },
        { "today (date only) is already expired", product("a", "A", 50, { { "expiryDate", "2026-03-10" } }), 1, 5, 0 },
        { "29 days is soon", product("a", "A", 50, { { "expiryDate", iso(kNow.addDays(29)) } }), 1, 4, 29 },
        { "30 days and a minute is neither", product("a", "A", 50, { { "expiryDate", iso(kNow.addDays(30).addSecs(60)) } }),
            1, 1, 30 },
        { "23 hours ahead is 0 days", product("a", "A", 50, { { "expiryDate", iso(kNow.addSecs(23 * 3600)) } }), 1, 4, 0 },
        { "36 hours past is -1 day", product("a", "A", 50, { { "expiryDate", iso(kNow.addSecs(-36 * 3600)) } }), 1, 5, -1 },
        { "unparsable expiry", product("a", "A", 50, { { "expiryDate", "soon" } }), 1, 1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S::healthLevel(c.map), c.health);
        EXPECT_EQ(S::fullStatusLevel(c.map, kNow), c.full);
        EXPECT_EQ(S::daysUntilExpiry(c.map, kNow), c.days);
    }
    EXPECT_EQ(S::typeOf("Perishable"), ProductType::stock); // exact, case-sensitive
}

TEST_F(InventoryLogicTest, ShortAmounts)
{
    // The suffix is chosen before rounding: 999.6 is below a thousand and prints as "1000", and
    // 999,999 is below a million and prints as "1000K". Negative values pick it by size, so -2,500
    // becomes "-2.5K". Whole thousands drop the decimal, but a whole million keeps it.
    const std::pair<double, const char*> cases[] = { { 950, "950" }, { 999.6, "1000" }, { 1500, "1.5K" }, { 13'000, "13K" },
        { 999'999, "1000K" }, { 1'000'000, "1.0M" }, { 2'500'000, "2.5M" }, { -2'500, "-2.5K" }, { -12'345, "-12.3K" },
        { 0, "0" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(S::fmtShort(value), QString::fromLatin1(text)) << value;
    EXPECT_EQ(S::fmtAmount(1500), "TSh 1.5K"); // a price of 1,500 is not "2K"
    EXPECT_EQ(S::stockText(9.5), "9.5");
    EXPECT_EQ(S::stockText(9), "9");
    // A fractional quantity is padded to two places, unlike the stock text above; whole numbers
    // show no decimals in either.
    EXPECT_EQ(S::quantityText(2.5), "2.50");
    EXPECT_EQ(S::quantityText(12), "12");
}

TEST_F(InventoryLogicTest, FiltersAndSorts)
{
    // The margins are 95% for Zebra, (2000 - 100) / 2000, 20% for apple and -20% for banana. Cut
    // has a price of 0 and Milk has none, so both count as 0 and fall between apple and banana.
    const QList<QVariantMap> maps {
        product("1", "apple", 10, { { "sellingPrice", 500 }, { "buyingPrice", 400 }, { "category", "Fruit" } }),
        product("2", "Zebra", 0, { { "sellingPrice", 2000 }, { "buyingPrice", 100 }, { "sku", "ZB-1" } }),
        product("3", "banana", 3, { { "sellingPrice", 500 }, { "buyingPrice", 600 } }),
        product("4", "Cut", 0, { { "productType", "service" }, { "sellingPrice", 0 }, { "buyingPrice", 50 } }),
        product("5", "Milk", 8, { { "productType", "perishable" }, { "expiryDate", kNow.addDays(3).toString(Qt::ISODate) } }),
    };
    struct Case {
        const char* name;
        Logic::Filter filter;
        QStringList expected;
    };
    Logic::Filter byType;
    // Several types widen the result: a product passes when it has one of them.
    byType.types = { ProductType::service, ProductType::perishable };
    // Name order goes by character code, which puts capitals before small letters, so "Zebra"
    // comes ahead of "apple". The same order settles ties in the other sorts, as with apple and
    // banana at a price of 500.
    const Case cases[] = {
        { "name A-Z by character code", {}, { "Cut", "Milk", "Zebra", "apple", "banana" } },
        { "name Z-A", { .sort = SortOption::nameZa }, { "banana", "apple", "Zebra", "Milk", "Cut" } },
        { "query in capitals matches name", { .query = "APP" }, { "apple" } },
        { "query matches category and SKU", { .query = "fru" }, { "apple" } },
        { "query matches SKU", { .query = "zb-" }, { "Zebra" } },
        { "spaces are not trimmed", { .query = " " }, {} },
        { "types", byType, { "Cut", "Milk" } },
        { "low stock; services never pass", { .health = 2 }, { "banana" } },
        { "out of stock", { .health = 3 }, { "Zebra" } },
        { "expiring soon", { .expiry = 1 }, { "Milk" } },
        // Equal stocks (0, 0) keep name order.
        { "stock low first", { .sort = SortOption::stockLow }, { "Cut", "Zebra", "banana", "Milk", "apple" } },
        { "price high, ties in name order", { .sort = SortOption::priceHigh }, { "Zebra", "apple", "banana", "Cut", "Milk" } },
        // Zero price gives margin 0; a loss sorts after it.
        { "best margin", { .sort = SortOption::marginHigh }, { "Zebra", "apple", "Cut", "Milk", "banana" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(Logic::applyFiltersAndSort(maps, c.filter, kNowMs)), c.expected);
    }
    EXPECT_TRUE(Logic::applyFiltersAndSort({}, { .sort = SortOption::marginHigh }, kNowMs).isEmpty());
}

TEST_F(InventoryLogicTest, HeaderFiguresDotAndCounts)
{
    Logic logic;
    logic.setMaps({}, kNowMs);
    // With no products the figures still show zeros, and the alert figure is green rather than
    // amber.
    EXPECT_EQ(logic.header(),
        (Logic::Header { { "0", S::Colors::teal }, { "TSh 0", S::Colors::navy }, { "TSh 0", S::Colors::green },
            { "0", S::Colors::green } }));
    EXPECT_EQ(logic.dot(0), Logic::Dot::none);
    // The argument alone can raise an amber dot; further down, red appears with an argument of 0
    // once there is something to warn about.
    EXPECT_EQ(logic.dot(1), Logic::Dot::amber);

    QList<QVariantMap> maps {
        product("1", "Soap", 10, { { "sellingPrice", 1500 }, { "buyingPrice", 1000 } }),
        product("2", "Cut", 0, { { "productType", "service" }, { "sellingPrice", 9000 } }),
        product("3", "Back", 0, { { "productType", "customerReturn" } }),
        product("4", "Milk", 20, { { "expiryDate", kNow.addDays(-1).toString(Qt::ISODate) }, { "buyingPrice", 100 } }),
    };
    logic.setMaps(maps, kNowMs);
    // A service counts only in "Bidhaa"; a return with stock 0 is an alert.
    EXPECT_EQ(logic.header().products.value, "4");
    // Stock value uses the buying price: 10 x 1,000 for Soap plus 20 x 100 for Milk gives 12,000.
    // Expired goods are still included.
    EXPECT_EQ(logic.header().value.value, "TSh 12K");
    // Soap brings 10 x 500 = 5,000. Milk has no selling price, so it takes away 20 x 100 = 2,000,
    // which leaves 3,000.
    EXPECT_EQ(logic.header().profit, (Logic::Figure { "TSh 3K", S::Colors::green }));
    EXPECT_EQ(logic.header().alerts, (Logic::Figure { "1", S::Colors::amber }));
    // These counts follow the status levels, so the return with no stock is absent here although
    // the header counts it as an alert. The 1 in the last place is the expired Milk.
    EXPECT_EQ(logic.counts(), (Logic::Counts { 0, 0, 0, 1 }));
    EXPECT_EQ(logic.dot(0), Logic::Dot::red);
    EXPECT_EQ(logic.derivedLastTime(), 4);

    // The same maps again: nothing derived anew; one changed map: one derived.
    maps[0] = product("1", "Soap", -2, { { "sellingPrice", 1500 }, { "buyingPrice", 1000 } });
    logic.setMaps(maps, kNowMs);
    EXPECT_EQ(logic.derivedLastTime(), 1);
    // Negative stock is not floored at 0: Soap now gives -2 x 500 = -1,000, and with Milk's -2,000
    // the total is -3,000, which also turns the figure red.
    EXPECT_EQ(logic.header().profit, (Logic::Figure { "TSh -3K", S::Colors::red }));
    EXPECT_EQ(logic.counts().low, 1);
    logic.setMaps(maps, kNowMs);
    // Delivering an unchanged list must cost no new derivation; the counter is for the latest
    // delivery, not a running total.
    EXPECT_EQ(logic.derivedLastTime(), 0);
}

TEST_F(InventoryLogicTest, ANewDeliveryKeepsTheOrdersRight)
{
    QList<QVariantMap> maps { product("1", "Beans", 1), product("2", "Apple", 2), product("3", "Cola", 3) };
    Logic logic;
    logic.setMaps(maps, kNowMs);
    // Captures the logic by reference, so a call reads the rows of the latest delivery. shown()
    // returns row indices, which are valid for that delivery and must not be kept across
    // setMaps().
    const auto shownNames = [&](Logic::Filter f) {
        QStringList out;
        for (int i : logic.shown(f))
            out << logic.row(i).name;
        return out;
    };
    EXPECT_EQ(shownNames({}), QStringList({ "Apple", "Beans", "Cola" }));
    // A rename in place moves the row in the name order; a stock change keeps it.
    maps[2] = product("3", "Aloe", 3);
    logic.setMaps(maps, kNowMs);
    EXPECT_EQ(shownNames({}), QStringList({ "Aloe", "Apple", "Beans" }));
    maps[0] = product("1", "Beans", 9);
    logic.setMaps(maps, kNowMs);
    // By stock this is Beans 9, Aloe 3, Apple 2, so the new amount has to reach the sort even
    // though the name order did not change.
    EXPECT_EQ(shownNames({ .sort = SortOption::stockHigh }), QStringList({ "Beans", "Aloe", "Apple" }));
    // A type changed in place is filtered and counted as its new type.
    maps[1] = product("2", "Apple", 0, { { "productType", "service" } });
    logic.setMaps(maps, kNowMs);
    EXPECT_EQ(shownNames({ .types = { ProductType::service } }), QStringList({ "Apple" }));
    // Apple now has no stock, but as a service it is not counted as out; it still counts among the
    // three products.
    EXPECT_EQ(logic.counts().outOfStock, 0);
    EXPECT_EQ(logic.header().products.value, "3");
    // Items inserted and removed.
    maps.removeAt(1);
    // Removing one item and adding another at the front leaves the length at three while shifting
    // Beans from index 0 to 1. Rows matched by position or by length alone would come out wrong.
    maps.push_front(product("4", "Dates", 0));
    logic.setMaps(maps, kNowMs);
    EXPECT_EQ(shownNames({}), QStringList({ "Aloe", "Beans", "Dates" }));
    EXPECT_EQ(shownNames({ .sort = SortOption::nameZa }), QStringList({ "Dates", "Beans", "Aloe" }));
    // An id that has left the list must not find the row that took its place.
    EXPECT_EQ(logic.indexOf("2"), -1);
}

TEST_F(InventoryLogicTest, RowsReadNamesTypesAndUnitsWithTheirFallbacks)
{
    struct Case {
        const char* what;
        QVariantMap map;
        const char* name;
        // Sorting reads the "name" key alone. A product named through productName shows and is
        // searched as "Tea" but sorts as an empty string, ahead of named products.
        const char* sortName;
        // The dash shown for a nameless product stays out of the search text, so typing a dash
        // does not find it.
        const char* nameLower;
        ProductType type;
        bool manufactured;
        // A missing or null unit becomes "pcs", but an empty string that was stored is kept as it
        // is.
        const char* unit;
    };
    const Case cases[] = {
        { "a plain product", { { "name", "Sugar" }, { "productType", "manufactured" }, { "unit", "kg" } }, "Sugar", "Sugar",
            "sugar", ProductType::manufactured, true, "kg" },
        { "a null name reads productName", { { "name", QVariant() }, { "productName", "Tea" } }, "Tea", "", "tea",
            ProductType::stock, false, "pcs" },
        { "no name at all", { { "productName", QVariant() } }, "—", "", "", ProductType::stock, false, "pcs" },
        { "a number as name", { { "name", 42 } }, "42", "42", "42", ProductType::stock, false, "pcs" },
        { "a null type and unit", { { "name", "A" }, { "productType", QVariant() }, { "unit", QVariant() } }, "A", "A", "a",
            ProductType::stock, false, "pcs" },
        { "the old return name", { { "name", "B" }, { "productType", "return" }, { "unit", "" } }, "B", "B", "b",
            ProductType::customerReturn, false, "" },
    };
    for (const Case& c : cases) {
        const Logic::Row r = Logic::derive(c.map);
        // The dash placeholder is not plain ASCII, so the expected text is decoded as UTF-8.
        EXPECT_EQ(r.name, QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(r.sortName, c.sortName) << c.what;
        EXPECT_EQ(r.nameLower, c.nameLower) << c.what;
        EXPECT_EQ(r.type, c.type) << c.what;
        EXPECT_EQ(r.manufactured, c.manufactured) << c.what;
        EXPECT_EQ(r.unit, c.unit) << c.what;
    }
}

TEST_F(InventoryLogicTest, NameOrderIsTheStringOrderOfTheWholeName)
{
    // Names alike in their first eight characters, shorter than eight, one a prefix of
    // another, a NUL inside, accents, characters beyond the first plane, case and duplicates
    // (which keep their delivery order).
    const QStringList given { "Maize flour 2kg", "Maize flour 10kg", "Maize fl", "Maize", "Maize\u00002",
        "Maize\u0000", "", "a", "Zebra", "apple", "\u00e9clair", "eclair", QString::fromUtf8("\xf0\x9f\x8d\x8e apple"),
        QString::fromUtf8("\xee\x80\x80 private"), "Maize flour 2kg", "MAIZE", "Maize flour 2kg " };
    QList<QVariantMap> maps;
    for (qsizetype i = 0; i < given.size(); ++i)
        maps.push_back(product(QString::number(i), given[i], 1));
    std::vector<int> expected(size_t(given.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = int(i);
    // The reference result comes from a plain stable sort, which keeps duplicates in delivery
    // order. QString::compare goes by UTF-16 code units, so a character beyond the first plane,
    // stored as surrogates, sorts before one near the top of the first plane.
    std::stable_sort(expected.begin(), expected.end(),
        [&](int a, int b) { return QString::compare(given[a], given[b]) < 0; });
    Logic logic;
    logic.setMaps(maps, kNowMs);
    EXPECT_EQ(logic.shown({}), expected);
    // Split on threads, the same order.
    QList<QVariantMap> many;
    // The 17 names and 7 endings repeat every 119 rows, so a delivery longer than that has equal
    // names far apart. Joining separately sorted parts must still leave them in delivery order.
    for (qsizetype i = 0; i < Logic::kSplitFrom; ++i)
        many.push_back(product(QString::number(i), given[i % given.size()] + QString::number(i % 7), 1));
    std::vector<int> order(size_t(many.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    const auto nameOf = [&](int i) { return many[i].value("name").toString(); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return QString::compare(nameOf(a), nameOf(b)) < 0; });
    Logic large;
    large.setMaps(many, kNowMs);
    EXPECT_EQ(large.shown({}), order);
}

TEST_F(InventoryLogicTest, ALargeFirstDeliveryDerivesEveryRowInItsPlace)
{
    // Enough maps to split the first derive; every row must be the one a single pass makes.
    QList<QVariantMap> maps;
    // A little over the threshold, so the last rows lie beyond a delivery of exactly that size.
    const int count = int(Logic::kSplitFrom) + 7;
    // Numbers in the names run down as the index runs up, so a row put in the wrong place has the
    // wrong name. Stock cycles from -2 to 10, and every fifth product carries an expiry date.
    for (int i = 0; i < count; ++i)
        maps.push_back(product(QString::number(i), QStringLiteral("Item %1").arg(count - i), i % 13 - 2,
            i % 5 ? QVariantMap {} : QVariantMap { { "productType", "perishable" }, { "expiryDate", "2026-03-12" } }));
    Logic logic;
    logic.setMaps(maps, kNowMs);
    // The loop below indexes up to count, so a wrong size has to stop the test first.
    ASSERT_EQ(logic.size(), count);
    EXPECT_EQ(logic.derivedLastTime(), count);
    for (int i = 0; i < count; ++i) {
        const Logic::Row one = Logic::derive(maps[i]);
        const Logic::Row& row = logic.row(i);
        // The row holds the same implicitly shared data as the delivered map, not a deep copy.
        ASSERT_TRUE(row.map.isSharedWith(maps[i])) << i;
        ASSERT_EQ(row.name, one.name) << i;
        ASSERT_EQ(row.stock, one.stock) << i;
        ASSERT_EQ(row.expiryMs, one.expiryMs) << i;
    }
    // "Item 1" belongs to the last map and is a prefix of names such as "Item 10", so it comes
    // first in string order.
    EXPECT_EQ(logic.row(logic.shown({}).front()).name, "Item 1");
    // The next delivery shares what was derived.
    maps[3] = product("3", "Changed", 1);
    logic.setMaps(maps, kNowMs);
    EXPECT_EQ(logic.derivedLastTime(), 1);
}

TEST_F(InventoryLogicTest, FilterDraftEditsOneHealthAndOneExpiry)
{
    FilterSortDraft d;
    d.tapHealthAlert(2);
    EXPECT_EQ(d.health, 2);
    // Tapping another level replaces the chosen one, while tapping the chosen level again clears
    // it to 0. Health and expiry are held separately, so one doesn't disturb the other.
    d.tapHealthAlert(3);
    EXPECT_EQ(d.health, 3);
    d.tapHealthAlert(3);
    EXPECT_EQ(d.health, 0);
    d.tapExpiryAlert(1);
    d.tapHealthAlert(2);
    EXPECT_EQ(d.expiry, 1);
    EXPECT_EQ(d.health, 2);
    // A copy taken before the toggles; it has to stay empty while the draft's own set changes.
    const ProductTypes before = d.types;
    d.toggleType(ProductType::service);
    d.toggleType(ProductType::stock);
    d.toggleType(ProductType::service);
    EXPECT_EQ(d.types, ProductTypes { ProductType::stock });
    EXPECT_TRUE(before.empty());
    d.sort = SortOption::priceLow;
    d.reset();
    EXPECT_EQ(d, FilterSortDraft {});
    Logic::Filter f;
    f.sort = SortOption::nameZa;
    EXPECT_EQ(f.activeCount(), 1); // the sort counts as a filter
}

TEST_F(InventoryLogicTest, DetailFigures)
{
    struct Case {
        double selling, buying;
        double margin;
        InventoryStatus::Argb colour;
    };
    // The limits belong to the better colour: exactly 20% is green and exactly 10% is amber. A
    // buying price of 801 gives (1000 - 801) / 1000 = 19.9%, which is already amber.
    const Case margins[] = { { 1000, 800, 20.0, S::Colors::green }, { 1000, 801, 19.9, S::Colors::amber },
        { 1000, 900, 10.0, S::Colors::amber }, { 1000, 901, 9.9, S::Colors::red } };
    for (const Case& c : margins) {
        const ProductDetailFigures f = ProductDetailFigures::of(
            product("1", "A", 1, { { "sellingPrice", c.selling }, { "buyingPrice", c.buying } }), kNowMs);
        EXPECT_NEAR(f.margin, c.margin, 1e-9);
        EXPECT_EQ(ProductDetailFigures::marginColor(f.margin), c.colour) << c.margin;
    }
    EXPECT_DOUBLE_EQ(ProductDetailFigures::stockBarFill(10, 5), 0.5);
    // The bar's scale grows with the stock. 10 is measured against 20, but 40 against 41, so a
    // large stock comes close to full without reaching it; from 9,999 on the bar is full.
    EXPECT_NEAR(ProductDetailFigures::stockBarFill(40, 5), 40.0 / 41, 1e-9);
    EXPECT_DOUBLE_EQ(ProductDetailFigures::stockBarFill(0, 5), 0);
    EXPECT_DOUBLE_EQ(ProductDetailFigures::stockBarFill(9'999, 5), 1);
    EXPECT_DOUBLE_EQ(ProductDetailFigures::stockBarFill(20'000, 5), 1);

    const ProductDetailFigures loss
        = ProductDetailFigures::of(product("1", "A", 1, { { "sellingPrice", 1000 }, { "buyingPrice", 2500 } }), kNowMs);
    EXPECT_EQ(S::fmtAmount(loss.profit), "TSh -1.5K");
    const ProductDetailFigures none = ProductDetailFigures::of(product("1", "A", 1), kNowMs);
    // Without prices there is no stock value to show, even though one piece is in stock.
    EXPECT_FALSE(none.stockValue);
    EXPECT_FALSE(none.hasDetails());

    const QVariantMap made = product("m", "Bread", 4,
        { { "productType", "manufactured" },
            { "bomIngredients",
                QVariantList { QVariantMap { { "name", "Flour" }, { "qty", 2.5 }, { "unit", "kg" }, { "costPer", 1000 } },
                    QVariantMap { { "name", "Salt" }, { "qty", 3 } }, QStringLiteral("not a map") } },
            { "bomOverheads", QVariantList { QVariantMap { { "desc", "Gas" }, { "amount", 500 } } } },
            { "bomBatchYield", 10 } });
    const ProductDetailFigures bom = ProductDetailFigures::of(made, kNowMs);
    // Entry 1 is read next, so the size must hold first. The text entry is skipped, which leaves
    // Flour and Salt.
    ASSERT_EQ(bom.ingredients.size(), 2);
    EXPECT_EQ(bom.ingredients[1].unit, "pcs");
    EXPECT_FALSE(bom.ingredients[1].lineCost);
    // Flour costs 2.5 x 1,000 = 2,500 and Gas adds 500; 3,000 over a batch of 10 is 300 each. Salt
    // has no cost and adds nothing.
    EXPECT_DOUBLE_EQ(bom.costPerUnit, 300);
    QVariantMap zero = made;
    zero.insert("bomBatchYield", 0);
    // A stored yield of 0 gives a cost of 0 instead of a division by zero. It is not replaced by
    // 1, which would give 3,000; that default is for a missing yield.
    EXPECT_DOUBLE_EQ(ProductDetailFigures::of(zero, kNowMs).costPerUnit, 0);
    QVariantMap empty = product("m", "Bread", 4, { { "productType", "manufactured" } });
    EXPECT_DOUBLE_EQ(ProductDetailFigures::of(empty, kNowMs).yield, 1);

    EXPECT_EQ(ProductDetailFigures::expiryNote("2026-03-11", 0), "Expires today!");
    EXPECT_EQ(ProductDetailFigures::expiryNote("2026-03-12", 1), "1 days left");
    EXPECT_EQ(ProductDetailFigures::expiryNote("2026-03-01", -9), "");
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    // The count comes from the second argument, as the date here can't be read. The text follows
    // the language at the time of the call.
    EXPECT_EQ(ProductDetailFigures::expiryNote("x", 3), "Siku 3 zimebaki");
}

// The total and date are fixed whatever the number of lines, so passing 0 lines makes an invoice
// that differs from a returnable one in that respect alone.
Invoice invoice(const QString& id, const QString& number, const QString& customer, const QString& status,
    const QString& createdAt, int lines = 1, const QString& type = "invoice")
{
    Invoice::Fields f;
    f.id = id;
    f.invoiceNumber = number;
    f.customerName = customer;
    f.status = status;
    f.type = type;
    f.createdAt = createdAt;
    f.total = 12'000;
    f.date = "2026-03-01";
    for (int i = 0; i < lines; ++i)
        f.items.push_back(InvoiceItem({ .id = "p1", .name = "Soap", .quantity = 2, .unitPrice = 6000, .total = 12'000 }));
    return Invoice(f);
}

TEST_F(InventoryLogicTest, ReturnPickerListsReturnableSalesNewestFirst)
{
    ReturnPickerLogic logic;
    // The first four are each ruled out by one thing: type, draft status, cancelled status or
    // having no lines. They are dated later than the other two, so they would head the list if let
    // through.
    logic.setInvoices({
        invoice("q", "Q-1", "Asha", "paid", "2026-03-05T10:00:00", 1, "quotation"),
        invoice("d", "INV-2", "Asha", "draft", "2026-03-05T10:00:00"),
        invoice("c", "INV-3", "Asha", "cancelled", "2026-03-05T10:00:00"),
        invoice("e", "INV-4", "Asha", "paid", "2026-03-05T10:00:00", 0),
        invoice("old", "INV-5", "Baraka", "partial", "2026-03-01T09:00:00"),
        invoice("new", "INV-6", "", "overdue", "2026-03-04T09:00:00"),
    });
    const auto ids = [&](const QString& q) {
        QStringList out;
        // The indices point into the list as it was delivered, which still holds the excluded
        // invoices; that is why the walk-in sale is found at 5 below.
        for (int i : logic.shown(q))
            out << logic.invoices()[size_t(i)].id();
        return out;
    };
    EXPECT_EQ(ids(""), QStringList({ "new", "old" }));
    // A query of spaces acts as an empty one here, unlike in the product filter, where a space is
    // searched for.
    EXPECT_EQ(ids("   "), QStringList({ "new", "old" }));
    EXPECT_EQ(ids("BARAKA"), QStringList({ "old" }));
    EXPECT_EQ(ids("inv-6"), QStringList({ "new" }));
    EXPECT_EQ(ids("walk"), QStringList()); // the label is not searched
    EXPECT_EQ(ids("asha"), QStringList());

    const Invoice& walkIn = logic.invoices()[5];
    EXPECT_EQ(ReturnPickerLogic::customerLabel(walkIn), "Walk-in Customer");
    const QVariantMap map = ReturnPickerLogic::saleMap(walkIn);
    // The map carries a shorter text than the label on screen, and it is translated as well, as
    // the last check shows.
    EXPECT_EQ(map.value("customerName"), "Walk-in");
    EXPECT_EQ(map.value("totalAmount"), 12'000.0);
    EXPECT_EQ(map.value("total"), 12'000.0);
    EXPECT_EQ(map.value("invoiceDate"), "2026-03-01");
    // Lines and amounts appear under two names each, so a reader of either key gets the same data.
    EXPECT_EQ(map.value("items"), map.value("lineItems"));
    const QVariantMap line = map.value("items").toList().value(0).toMap();
    EXPECT_EQ(line.value("id"), "p1");
    EXPECT_EQ(line.value("productId"), "p1");
    EXPECT_EQ(line.value("quantity"), line.value("qty"));
    EXPECT_EQ(ReturnPickerLogic::dateText("2026-03-04T09:00:00"), "4/3/2026");
    // A date that can't be read is shown as it was stored.
    EXPECT_EQ(ReturnPickerLogic::dateText("yesterday"), "yesterday");
    EXPECT_EQ(ReturnPickerLogic::subtitle(walkIn), "INV-6 · 1 items · 4/3/2026");
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(ReturnPickerLogic::saleMap(walkIn).value("customerName"), "Mteja wa Njiani");
}

TeamMember member(const QString& id, const QString& name, const QString& status, TeamRole role = TeamRole::cashier,
    std::optional<QString> uid = std::nullopt)
{
    TeamMember::Fields f;
    f.id = id;
    f.name = name;
    f.status = status;
    f.role = role;
    f.userId = uid;
    return TeamMember(f);
}

TEST_F(InventoryLogicTest, AssigneesOfferedAndMatched)
{
    // Only Zed has a user id separate from the member id; the others can be found by member id
    // alone.
    const std::vector<TeamMember> team { member("m-a", "adam", "active"), member("m-p", "Pendo", "pending"),
        member("m-z", "Zed", "active", TeamRole::manager, QStringLiteral("uid-zed")), member("m-s", "Sia", "suspended") };
    QStringList order;
    for (const TeamMember& m : AssigneeLogic::offered(team))
        order << m.name();
    // Pendo comes last although "P" precedes "a" by character code, so status ranks ahead of the
    // name. The suspended member is not offered.
    EXPECT_EQ(order, QStringList({ "Zed", "adam", "Pendo" }));
    EXPECT_EQ(AssigneeLogic::find("uid-zed", team)->id(), "m-z");
    EXPECT_EQ(AssigneeLogic::find("m-s", team)->name(), "Sia"); // suspended still shown
    // An empty id means nobody is assigned and must not match the members whose user id is unset.
    EXPECT_FALSE(AssigneeLogic::find("", team));
    EXPECT_FALSE(AssigneeLogic::find("nobody", team));
    EXPECT_EQ(AssigneeLogic::pickerSubtitle(team[1]), "Cashier · invited — not joined yet");
    TeamMember::Fields custom = member("m-c", "Cy", "active", TeamRole::custom).fields();
    custom.customRoleName = QStringLiteral("Barber");
    // The subtitle shows the general role label, not the custom role's own name.
    EXPECT_EQ(AssigneeLogic::pickerSubtitle(TeamMember(custom)), "Custom");
}

} // namespace

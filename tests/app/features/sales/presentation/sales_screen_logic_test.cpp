/*
 * Checks the sales screen's decisions without building a widget: which controls show, what a mode
 * switch keeps, how the cart limits quantities and what a sale card says. Cart and mode tests call
 * one logic object in sequence, so later expectations rest on earlier calls, while card tests pass
 * sale maps and a fixed time to static functions. Texts follow the shared language setting at the
 * moment of the call, and the fixture resets that setting after each test.
 */
#include "features/sales/presentation/screens/sales_screen_logic.h"

#include "core/services/localization_service.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed in place of the real time, so whether a sale is overdue does not depend on the day the
// tests run.
const QDateTime kNow(QDate(2025, 3, 10), QTime(15, 30));

class SalesScreenLogicTest : public ::testing::Test {
protected:
    // Several tests switch to Swahili; without the reset the next one would compare English texts
    // against it.
    void TearDown() override { LocalizationService::resetForTesting(); }
};

// Makes a product at 1000 a unit, so a cart total is the number of units times 1000. The type is
// empty unless given, and an empty type is held to its stock.
QVariantMap product(const QString& id, int stock, const QString& type = {})
{
    return { { u"id"_s, id }, { u"name"_s, u"Soda "_s + id }, { u"currentStock"_s, stock },
        { u"productType"_s, type }, { u"unitPrice"_s, 1000 } };
}

TEST_F(SalesScreenLogicTest, AddSaleButtonPerModeWidthAndCart)
{
    struct Case {
        bool canCreate;
        bool history;
        bool wide;
        bool cartHasItems;
        bool shown;
    };
    // The button shows in History for those who may create sales, and in Sell when the view is
    // narrow and the cart empty. Without that right it stays hidden.
    const Case cases[] = {
        { true, false, false, false, true }, // narrow Sell, empty cart
        { true, false, false, true, false }, // narrow Sell, the cart bar takes its place
        { true, false, true, false, false }, // wide Sell: the embedded sheet
        { true, true, true, true, true }, // History, whatever the cart
        { true, true, false, false, true },
        { false, false, false, false, false }, // no createSale: history only, no button
        { false, true, true, false, false },
    };
    for (const Case& c : cases) {
        // A new object per row keeps one row's cart and mode out of the next.
        SalesScreenLogic logic(c.canCreate);
        logic.setHistoryShown(c.history);
        if (c.cartHasItems)
            logic.cartAdd(product(u"a"_s, 3));
        EXPECT_EQ(logic.showsAddSale(c.wide), c.shown)
            << c.canCreate << c.history << c.wide << c.cartHasItems;
        EXPECT_EQ(logic.showsModeToggle(), c.canCreate);
        // Without the right to create, the screen stays out of Sell mode even when history was set
        // to false, as the sixth row does.
        EXPECT_EQ(logic.sellMode(), c.canCreate && !c.history);
        EXPECT_EQ(logic.showsFilterButton(), !logic.sellMode());
    }
}

TEST_F(SalesScreenLogicTest, SwitchingModeClearsSearchAndKeepsFilterCategoryAndCart)
{
    SalesScreenLogic logic;
    logic.setFilter(SalesFilter::overdue);
    logic.setSelectedCategory(u"Drinks"_s);
    logic.cartAdd(product(u"a"_s, 3));
    logic.setSearchOpen(true);
    logic.setSearchText(u"  coca  "_s);
    // The text is stored without its outer spaces, so "  coca  " is searched as "coca".
    EXPECT_EQ(logic.searchText(), u"coca"_s);
    EXPECT_EQ(logic.searchHint(), u"Product name, SKU or barcode…"_s);

    // The result tells whether the mode changed. A new object starts in Sell, so this call is a
    // repeat and must not close the search.
    EXPECT_FALSE(logic.setHistoryShown(false)); // same mode: nothing happens
    EXPECT_TRUE(logic.searchOpen());

    EXPECT_TRUE(logic.setHistoryShown(true));
    EXPECT_FALSE(logic.searchOpen());
    EXPECT_EQ(logic.searchText(), QString());
    EXPECT_EQ(logic.filter(), SalesFilter::overdue);
    EXPECT_EQ(logic.selectedCategory(), u"Drinks"_s);
    EXPECT_EQ(logic.cartCount(), 1);
    EXPECT_EQ(logic.searchHint(), u"Customer name or invoice #…"_s);
    EXPECT_EQ(logic.activeFilterChip(), u"Overdue"_s);

    logic.setHistoryShown(false);
    // The overdue filter is still kept here; the chip is just left out while Sell is on show.
    EXPECT_EQ(logic.activeFilterChip(), std::nullopt); // no chip in Sell

    logic.setSearchOpen(true);
    logic.setSearchText(u"x"_s);
    // Closing the search also drops its text, so a hidden search cannot go on narrowing the list.
    logic.setSearchOpen(false);
    EXPECT_EQ(logic.searchText(), QString());
}

TEST_F(SalesScreenLogicTest, FilterDotAndEmptyTexts)
{
    SalesScreenLogic logic;
    // The argument is the number of overdue sales. Any overdue sale wins over the mark for an
    // active filter: with the paid filter set, 0 gives active and 1 gives overdue.
    EXPECT_EQ(logic.filterDot(0), FilterDot::none);
    EXPECT_EQ(logic.filterDot(2), FilterDot::overdue);
    logic.setFilter(SalesFilter::paid);
    EXPECT_EQ(logic.filterDot(0), FilterDot::active);
    EXPECT_EQ(logic.filterDot(1), FilterDot::overdue);

    // Sent and cancelled have no text of their own and share the one for all sales.
    const std::pair<SalesFilter, const char*> titles[] = {
        { SalesFilter::all, "Your first sale is waiting!" },
        { SalesFilter::paid, "All paid up" },
        { SalesFilter::sent, "Your first sale is waiting!" },
        { SalesFilter::overdue, "Nothing overdue — nice!" },
        { SalesFilter::draft, "No drafts saved" },
        { SalesFilter::cancelled, "Your first sale is waiting!" },
    };
    for (const auto& [filter, title] : titles) {
        logic.setFilter(filter);
        EXPECT_EQ(logic.emptyText().title, QString::fromUtf8(title));
    }
}

TEST_F(SalesScreenLogicTest, CartLimitsAndRemoval)
{
    SalesScreenLogic logic;
    using Add = SalesScreenLogic::CartAdd;
    const QVariantMap two = product(u"p2"_s, 2);
    EXPECT_EQ(logic.cartAdd(two), Add::added);
    EXPECT_EQ(logic.cartAdd(two), Add::raised);
    // The third unit would pass the stock of 2, so the quantity stays at 2 and the caller can tell
    // the user why.
    EXPECT_EQ(logic.cartAdd(two), Add::atLimit);
    EXPECT_EQ(logic.cartQuantity(u"p2"_s), 2);
    EXPECT_EQ(SalesScreenLogic::stockLimitText(two), u"Only 2 of Soda p2 in stock."_s);
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(SalesScreenLogic::stockLimitText(two), u"Kuna 2 tu za Soda p2 stokuni."_s);

    // A service has no stock to run out of, so it can be added five times at a stock of 0.
    const QVariantMap service = product(u"s"_s, 0, u"service"_s);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(logic.cartAdd(service), Add::atLimit);
    EXPECT_EQ(logic.cartQuantity(u"s"_s), 5);

    QVariantMap fraction = product(u"f"_s, 0);
    // Less than one whole unit in stock cannot be sold, so 0.9 adds no line at all.
    fraction.insert(u"currentStock"_s, 0.9);
    EXPECT_EQ(logic.cartAdd(fraction), Add::ignored);
    EXPECT_EQ(logic.cartQuantity(u"f"_s), 0);

    // 2 sodas and 5 services make 7 units, and at 1000 each the total is 7000. The ignored product
    // adds nothing.
    EXPECT_EQ(logic.cartCount(), 7);
    EXPECT_EQ(logic.cartTotal(), 7000.0);

    // ids compare as text: a product map whose id is a number finds its line
    QVariantMap numeric = product(u"7"_s, 5);
    logic.cartAdd(numeric);
    numeric.insert(u"id"_s, 7);
    EXPECT_EQ(logic.cartAdd(numeric), Add::raised);

    // Takes one unit off at a time, and the line disappears when it reaches 0.
    logic.cartRemove(two);
    EXPECT_EQ(logic.cartQuantity(u"p2"_s), 1);
    logic.cartRemove(two);
    EXPECT_EQ(logic.cartQuantity(u"p2"_s), 0);
    logic.cartRemove(two); // no line: nothing
    // The lines left are the service and product 7; size() counts lines, not units.
    EXPECT_EQ(logic.cart().size(), 2);
    logic.clearCart();
    EXPECT_TRUE(logic.cart().isEmpty());
}

// The first number alone does not decide: 500 gets labels beside 400 but not beside 500, while 600
// gets them even beside 900.
TEST_F(SalesScreenLogicTest, ToggleLabels)
{
    EXPECT_TRUE(SalesScreenLogic::toggleShowsLabels(600, 900));
    EXPECT_TRUE(SalesScreenLogic::toggleShowsLabels(500, 400));
    EXPECT_FALSE(SalesScreenLogic::toggleShowsLabels(420, 800));
    EXPECT_FALSE(SalesScreenLogic::toggleShowsLabels(500, 500));
}

// Starts from an unpaid sale of 10000 with no customer name, items or due date. The extra entries
// are inserted last, so a key given again, such as status, replaces the default.
OrderedMap sale(std::initializer_list<OrderedMap::Entry> extra)
{
    OrderedMap m { { u"id"_s, u"s1"_s }, { u"customerName"_s, u""_s },
        { u"date"_s, u"2025-03-05T09:00:00.000"_s }, { u"status"_s, u"unpaid"_s },
        { u"totalAmount"_s, 10000 }, { u"amountPaid"_s, 0 } };
    for (const auto& e : extra)
        m.insert(e.first, e.second);
    return m;
}

// Makes items that carry a name and nothing else, which is enough for titles and item counts.
QVariantList lines(std::initializer_list<const char*> names)
{
    QVariantList out;
    for (const char* n : names)
        out.append(QVariantMap { { u"name"_s, QString::fromUtf8(n) } });
    return out;
}

TEST_F(SalesScreenLogicTest, CardTitles)
{
    struct Case {
        OrderedMap sale;
        const char* english;
        const char* swahili;
    };
    // A customer name comes first, then the first item's name with the number of further items,
    // then the walk-in text. Names are trimmed, so one made of spaces counts as missing. An entry
    // that is not a map gives no name but still counts: the 1 after Oil makes "1 more".
    const Case cases[] = {
        { sale({ { u"items"_s, lines({ "Sugar", "Rice", "Salt" }) } }), "Sugar & 2 more",
            "Sugar & 2 zaidi" },
        { sale({ { u"items"_s, lines({ " Sugar " }) } }), "Sugar", "Sugar" },
        { sale({ { u"customerName"_s, u"  Mama Neema "_s }, { u"items"_s, lines({ "Sugar" }) } }),
            "Mama Neema", "Mama Neema" },
        // an empty "items" falls back to "lineItems"
        { sale({ { u"items"_s, QVariantList() },
              { u"lineItems"_s,
                  QVariantList { QVariantMap { { u"productName"_s, u"Oil"_s } }, 1 } } }),
            "Oil & 1 more", "Oil & 1 zaidi" },
        { sale({ { u"items"_s, lines({ "  " }) } }), "Walk-in", "Mteja wa Kawaida" },
        { sale({ { u"items"_s, QVariantList { u"Sugar"_s } } }), "Walk-in", "Mteja wa Kawaida" },
        { sale({}), "Walk-in", "Mteja wa Kawaida" },
    };
    // The same sale is asked for in both languages in turn, so a title kept from the first call
    // would fail the second.
    for (const Case& c : cases) {
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
        EXPECT_EQ(SalesScreenLogic::cardTitle(c.sale), QString::fromUtf8(c.english));
        LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
        EXPECT_EQ(SalesScreenLogic::cardTitle(c.sale), QString::fromUtf8(c.swahili));
    }
}

TEST_F(SalesScreenLogicTest, CardChipsTagsAndThirdRows)
{
    struct Case {
        OrderedMap sale;
        SaleChip chip;
        const char* chipLabel;
        SaleThirdRow third;
        const char* thirdText;
    };
    // A due date of 10 March is already past at 15:30 that day, but a paid sale is not overdue
    // however old its date. For partial sales the third row shows what is left: 10000 less 4000
    // gives 6K, while 10000 less 9000 and 2000 returned falls below zero and gives no row. A
    // pending sale is a quotation by its type and unpaid without one.
    const Case cases[] = {
        { sale({ { u"dueDate"_s, u"2025-03-10"_s } }), SaleChip::overdue, "Overdue",
            SaleThirdRow::dueWas, "Due was 10 Mar 2025" },
        // stored as overdue without a due date: no "Due was" row
        { sale({ { u"status"_s, u"overdue"_s } }), SaleChip::overdue, "Overdue",
            SaleThirdRow::none, "" },
        { sale({ { u"status"_s, u"paid"_s }, { u"dueDate"_s, u"2020-01-01"_s } }), SaleChip::paid,
            "Paid", SaleThirdRow::none, "" },
        { sale({ { u"status"_s, u"partial"_s }, { u"amountPaid"_s, 4000 } }), SaleChip::partial,
            "Partial", SaleThirdRow::balance, "Balance due: TSh 6K" },
        // the balance is net of returns and never below 0
        { sale({ { u"status"_s, u"partial"_s }, { u"amountPaid"_s, 9000 },
              { u"returnedAmount"_s, 2000 } }),
            SaleChip::partial, "Partial", SaleThirdRow::none, "" },
        { sale({ { u"status"_s, u"draft"_s } }), SaleChip::draft, "Draft", SaleThirdRow::none,
            "" },
        { sale({ { u"status"_s, u"cancelled"_s } }), SaleChip::cancelled, "Cancelled",
            SaleThirdRow::none, "" },
        { sale({ { u"status"_s, u"pending"_s }, { u"type"_s, u"Quotation"_s } }),
            SaleChip::quotation, "Quotation", SaleThirdRow::none, "" },
        { sale({ { u"status"_s, u"pending"_s } }), SaleChip::unpaid, "Unpaid", SaleThirdRow::none,
            "" },
    };
    for (const Case& c : cases) {
        const SaleCardText card = SalesScreenLogic::saleCard(c.sale, kNow);
        EXPECT_EQ(card.chip, c.chip) << c.chipLabel;
        EXPECT_EQ(card.chipLabel, QString::fromUtf8(c.chipLabel));
        EXPECT_EQ(card.third, c.third) << c.chipLabel;
        EXPECT_EQ(card.thirdText, QString::fromUtf8(c.thirdText));
    }

    // An unpaid quotation with a return carries both tags. The type is in lower case here and
    // capitalised in the table above, and both spellings count.
    const SaleCardText tagged = SalesScreenLogic::saleCard(sale({ { u"type"_s, u"quotation"_s },
                                                               { u"hasReturn"_s, true },
                                                               { u"items"_s, lines({ "A" }) } }),
        kNow);
    EXPECT_TRUE(tagged.quotationTag);
    EXPECT_TRUE(tagged.returnedTag);
    EXPECT_EQ(tagged.amount, u"TSh 10K"_s);
    EXPECT_EQ(tagged.second, u"5 Mar · 1 item"_s);
    EXPECT_EQ(SalesScreenLogic::saleCard(sale({ { u"items"_s, lines({ "A", "B" }) } }), kNow).second,
        u"5 Mar · 2 items"_s);
    // Without items the date stands alone, with no separator or zero count.
    EXPECT_EQ(SalesScreenLogic::saleCard(sale({}), kNow).second, u"5 Mar"_s);

    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    // The word order differs in Swahili, where the noun comes before the number's place in a list
    // but after it here, so the whole line is compared.
    const SaleCardText sw = SalesScreenLogic::saleCard(
        sale({ { u"dueDate"_s, u"2025-03-01"_s }, { u"items"_s, lines({ "A", "B" }) } }), kNow);
    EXPECT_EQ(sw.chipLabel, u"Imechelewa"_s);
    EXPECT_EQ(sw.thirdText, u"Malipo ilikuwa 1 Mar 2025"_s);
    EXPECT_EQ(sw.second, u"5 Mar · 2 vitu"_s);
}

} // namespace

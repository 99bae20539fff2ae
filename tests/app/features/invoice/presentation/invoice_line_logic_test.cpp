/*
 * Exercises the editing logic of one invoice line without any widget. The product index narrows a
 * product list by typed text, and the line logic applies typing, steppers and picks to a stored
 * line while keeping the field texts in step. Picking a recurring service is a two-step exchange:
 * pick() returns a question about unpaid periods, and applyPeriods() takes the answer only if the
 * line has not changed in between. Visible texts depend on a global language setting, which the
 * fixture puts back to English around each test.
 */
#include "core/services/localization_service.h"
#include "features/invoice/presentation/widgets/invoice_line_logic.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Decodes as UTF-8 because some expected texts contain "·" and "—".
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The named arguments are inserted last, so they replace any id, name or sku already in the extra
// map.
QVariantMap product(const char* id, const char* name, const char* sku, QVariantMap more = {})
{
    more.insert(s("id"), s(id));
    more.insert(s("name"), s(name));
    more.insert(s("sku"), s(sku));
    return more;
}

QStringList names(const QList<QVariantMap>& products)
{
    QStringList out;
    for (const QVariantMap& p : products)
        out << p.value(s("name")).toString();
    return out;
}

// The discount is an amount taken off the whole line, not a percentage or a sum per unit.
InvoiceEditLine stored(double price, int qty, double discount = 0)
{
    InvoiceEditLine l;
    l.productId = s("p-rice");
    l.name = s("Rice");
    l.unitPrice = price;
    l.qty = qty;
    l.lineDiscount = discount;
    l.unit = s("kg");
    return l;
}

class InvoiceLineLogicTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationService::languageNotifier().setValue(AppLanguage::english); }
    // Runs even when an ASSERT ends a test early, so a test that switched to Swahili cannot affect
    // the next one.
    void TearDown() override { LocalizationService::languageNotifier().setValue(AppLanguage::english); }
};

TEST_F(InvoiceLineLogicTest, SuggestionsByNameOrSkuFirstSixInListOrder)
{
    // Eight products match "ri": Rice by name, Sugar through its sku SG-RI, and six rice bags. The
    // cut at six leaves Rice, Sugar and bags 0 to 3.
    QList<QVariantMap> list { product("1", "Rice", "RC-1"), product("2", "Sugar", "SG-RI"), product("3", "Beans", "BN") };
    for (int i = 0; i < 6; ++i)
        list.append(product("x", qPrintable(s("Rice bag %1").arg(i)), ""));
    const InvoiceProductIndex index(list);
    const QList<QVariantMap> found = index.suggest(s("ri"));
    ASSERT_EQ(found.size(), 6);
    EXPECT_EQ(names(found).mid(0, 3), (QStringList { s("Rice"), s("Sugar"), s("Rice bag 0") }));
    EXPECT_FALSE(names(found).contains(s("Rice bag 4"))); // the seventh match is never shown
    EXPECT_EQ(names(index.suggest(s("RI"))), names(found)); // case ignored
    // An empty search gives no suggestions rather than the whole list.
    EXPECT_TRUE(index.suggest(s("")).isEmpty());
    EXPECT_TRUE(index.suggest(s(" ri")).isEmpty()); // not trimmed
}

TEST_F(InvoiceLineLogicTest, TypingPriceQuantityAndSteppers)
{
    const InvoiceProductIndex none;
    struct Case {
        const char* qtyText;
        int qty;
    };
    // An empty field counts as 1; "0" gives 0.
    for (const Case& c : { Case { "", 1 }, Case { "0", 0 }, Case { "7", 7 }, Case { "abc", 1 } }) {
        // Starts from quantity 2, so the 1 expected for "abc" shows that unreadable text resets
        // the quantity instead of keeping the old one.
        InvoiceLineLogic l(stored(1000, 2));
        l.typeQty(s(c.qtyText));
        EXPECT_EQ(l.line().qty, c.qty) << c.qtyText;
    }

    // A stored 1500.40 shows as 1500 and stays 1500.40 until its own field is edited.
    InvoiceLineLogic l(stored(1500.40, 2, 100));
    EXPECT_EQ(l.priceText, s("1500"));
    l.typeQty(s("3"));
    EXPECT_DOUBLE_EQ(l.line().unitPrice, 1500.40);
    // 1500.40 × 3 − 100 = 4401.20; a total built from the displayed 1500 would give 4400.
    EXPECT_DOUBLE_EQ(l.lineTotal(), 1500.40 * 3 - 100);
    l.typePrice(s("1200"));
    EXPECT_DOUBLE_EQ(l.line().unitPrice, 1200);
    // A cleared price counts as 0, unlike a cleared quantity, which counts as 1.
    l.typePrice(s(""));
    EXPECT_DOUBLE_EQ(l.line().unitPrice, 0);

    // Minus stops at 1; plus has no bound.
    InvoiceLineLogic q(stored(1000, 2));
    q.minus();
    q.minus();
    EXPECT_EQ(q.line().qty, 1);
    // The steppers must rewrite the field text as well, or the field would go on showing the old
    // quantity.
    EXPECT_EQ(q.qtyText, s("1"));
    q.plus();
    EXPECT_EQ(q.line().qty, 2);

    // A cleared name keeps the product id and unit; the list hides.
    InvoiceLineLogic n(stored(1000, 1));
    n.typeName(s(""), none);
    EXPECT_EQ(n.line().name, QString());
    EXPECT_EQ(n.line().productId, s("p-rice"));
    EXPECT_EQ(n.line().unit, s("kg"));
    EXPECT_FALSE(n.showingSuggestions());
}

TEST_F(InvoiceLineLogicTest, PickSetsIdPriceUnitAndAsksForPeriodsOfARecurringService)
{
    InvoiceLineLogic l(stored(900, 4, 50));
    const InvoiceProductIndex index({ product("p-oil", "Oil", "OL", { { s("sellingPrice"), 2500.5 }, { s("unit"), s("L") } }) });
    l.typeName(s("oi"), index);
    ASSERT_TRUE(l.showingSuggestions());
    // Nothing is asked here, because this product has no billing cycle.
    EXPECT_FALSE(l.pick(l.suggestions().first(), s("c1")));
    EXPECT_EQ(l.line().productId, s("p-oil"));
    EXPECT_EQ(l.line().name, s("Oil"));
    EXPECT_DOUBLE_EQ(l.line().unitPrice, 2500.5);
    EXPECT_EQ(l.line().unit, s("L"));
    // Picking a product starts again at quantity 1 instead of the former 4, while the line
    // discount of 50 stays.
    EXPECT_EQ(l.line().qty, 1);
    EXPECT_DOUBLE_EQ(l.line().lineDiscount, 50);
    // The text is rounded to a whole number, 2500.5 to 2501, but the line keeps the exact price.
    EXPECT_EQ(l.priceText, s("2501"));
    EXPECT_FALSE(l.showingSuggestions());

    const QVariantMap monthly = product("p-net", "Internet", "NET",
        { { s("productType"), s("service") }, { s("billingCycle"), s("monthly") }, { s("unitPrice"), 30000 } });
    InvoiceLineLogic r(stored(0, 1));
    EXPECT_FALSE(r.pick(monthly, QString())); // no customer: no prefill
    // The question carries the cycle and the product id. The caller finds out how many periods are
    // owed and hands the id back with the count, which is how a stale answer is recognised.
    const auto asked = r.pick(monthly, s("c1"));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->cycle, s("monthly"));
    EXPECT_EQ(asked->productId, s("p-net"));
    EXPECT_DOUBLE_EQ(r.line().unitPrice, 30000); // "unitPrice" when no "sellingPrice"

    // Three periods owed: quantity 3 and the note; retyping 3 keeps it, another number drops it.
    ASSERT_TRUE(r.applyPeriods(s("p-net"), 3));
    EXPECT_EQ(r.line().qty, 3);
    EXPECT_EQ(r.recurringNote(), s("Includes 3 unpaid periods — adjust if needed"));
    r.typeQty(s("3"));
    EXPECT_FALSE(r.recurringNote().isEmpty());
    r.typeQty(s("2"));
    EXPECT_TRUE(r.recurringNote().isEmpty());

    // The answer is dropped when the line changed meanwhile, and one period changes nothing.
    InvoiceLineLogic late(stored(0, 1));
    late.pick(monthly, s("c1"));
    // Raises the quantity from 1 to 2 after the question was asked, so the answer must not
    // overwrite the user's own number.
    late.plus();
    EXPECT_FALSE(late.applyPeriods(s("p-net"), 3));
    InvoiceLineLogic other(stored(0, 1));
    other.pick(monthly, s("c1"));
    // The line now holds p-oil, so an answer about p-net no longer belongs to it.
    other.pick(product("p-oil", "Oil", "OL"), s("c1"));
    EXPECT_FALSE(other.applyPeriods(s("p-net"), 3));
    InvoiceLineLogic one(stored(0, 1));
    one.pick(monthly, s("c1"));
    // A single period is what the picked quantity of 1 already says, so there is nothing to apply
    // and no note to show.
    EXPECT_FALSE(one.applyPeriods(s("p-net"), 1));
    EXPECT_TRUE(one.recurringNote().isEmpty());

    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    // Picking the product that the line already holds asks again, and the new note comes out in
    // the language now set.
    ASSERT_TRUE(r.pick(monthly, s("c1")));
    ASSERT_TRUE(r.applyPeriods(s("p-net"), 4));
    EXPECT_EQ(r.recurringNote(), s("Inajumuisha vipindi 4 visivyolipwa — badilisha ikihitajika"));
}

TEST_F(InvoiceLineLogicTest, SuggestionRowsStockStateAndPickability)
{
    struct Case {
        const char* name;
        QVariantMap extra;
        QString badge;
        quint32 colour;
        bool pickable;
    };
    // Without a reorder point the colour changes between 5 and 6 left. With a reorder point of 2,
    // a stock of 3 already has the same colour as 6. Half a unit counts as out and cannot be
    // picked, whereas a service has no badge and stays pickable at 0.
    const Case cases[] = {
        { "half", { { s("currentStock"), 0.5 } }, s("Out"), 0xFFDC2626, false },
        { "five, no reorder point", { { s("currentStock"), 5 } }, s("5 left"), 0xFFD97706, true },
        { "six", { { s("currentStock"), 6 } }, s("6 left"), 0xFF059669, true },
        { "stock key", { { s("stock"), 3 }, { s("reorderPoint"), 2 } }, s("3 left"), 0xFF059669, true },
        { "service at 0", { { s("productType"), s("service") }, { s("currentStock"), 0 } }, QString(), 0xFF1A6E8A, true },
    };
    for (const Case& c : cases) {
        // The case name doubles as the product name, and the sku is empty.
        const InvoiceSuggestion row = InvoiceLineLogic::describe(product("1", c.name, "", c.extra));
        EXPECT_EQ(row.badge, c.badge) << c.name;
        EXPECT_EQ(row.colour, c.colour) << c.name;
        EXPECT_EQ(row.pickable, c.pickable) << c.name;
    }
    // This product has no stock key; the subtitle joins category and billing cycle, and the price
    // gets its currency and thousands separator.
    const InvoiceSuggestion sub = InvoiceLineLogic::describe(product("1", "Water", "",
        { { s("category"), s("Utilities") }, { s("billingCycle"), s("weekly") }, { s("sellingPrice"), 12000 } }));
    EXPECT_EQ(sub.subtitle, s("Utilities · Weekly"));
    EXPECT_EQ(sub.price, s("TZS 12,000"));
    // Badges are worded when describe() is called, so the same kind of product now yields Swahili
    // text.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(InvoiceLineLogic::describe(product("1", "Oil", "", { { s("currentStock"), 0 } })).badge, s("Imekwisha"));
    EXPECT_EQ(InvoiceLineLogic::describe(product("1", "Oil", "", { { s("currentStock"), 9 } })).badge, s("9 zimebaki"));
}

} // namespace

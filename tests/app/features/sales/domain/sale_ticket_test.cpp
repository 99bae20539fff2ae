/*
 * Drives the ticket of a sale being made: its lines, prices, stock limits, customer, payment and
 * totals, and the draft that comes out of them. A ticket is opened with start(), where an empty
 * cart leaves one blank line, and its lines are then addressed by key. Products are plain maps
 * found through an index by code, name or fragment, and such an index can be built on an earlier
 * one. The expected messages and labels are the English ones.
 */
#include "features/sales/domain/sale_ticket.h"

#include "core/services/localization_service.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivora;
using namespace Qt::Literals::StringLiterals;

namespace {

QVariantMap product(const QString& id, const QString& name, const QVariant& stock, double price = 1000,
    QVariantMap extra = {})
{
    QVariantMap m { { u"id"_s, id }, { u"name"_s, name }, { u"currentStock"_s, stock },
        { u"unitPrice"_s, price }, { u"productType"_s, u"stock"_s } };
    // Inserted last, so an extra key replaces a default: service() turns the product type from
    // stock into service this way.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

QVariantMap service(const QString& id, const QString& name, const QString& cycle = u"once"_s)
{
    // The stock is 0 on purpose: a service must not count as out of stock because of it.
    return product(id, name, 0, 5000, { { u"productType"_s, u"service"_s }, { u"billingCycle"_s, cycle } });
}

std::shared_ptr<const TicketProductIndex> indexOf(QList<QVariantMap> products)
{
    return std::make_shared<TicketProductIndex>(std::move(products));
}

QStringList names(const QList<QVariantMap>& products)
{
    QStringList out;
    for (const QVariantMap& p : products)
        out.append(p.value(u"name"_s).toString());
    return out;
}

class SaleTicketTest : public ::testing::Test {
protected:
    // The localization service is shared by the process, so it is reset to keep one test from
    // affecting the next.
    void TearDown() override { LocalizationService::resetForTesting(); }
    SaleTicket ticket;
};

TEST_F(SaleTicketTest, AddingFromTheCatalogueRaisesOneLineUpToItsStock)
{
    ticket.start({});
    const QVariantMap soap = product(u"p1"_s, u"Soap"_s, 3);
    ticket.addProduct(soap);
    ticket.addProduct(soap);
    ASSERT_EQ(ticket.lines().size(), 1); // the blank line took it
    EXPECT_EQ(ticket.lines().first().qty, 2);
    // Four additions in all against a stock of 3: the third still counts, the fourth leaves the
    // quantity alone and sets the message instead.
    ticket.addProduct(soap);
    ticket.addProduct(soap);
    EXPECT_EQ(ticket.lines().first().qty, 3);
    EXPECT_EQ(ticket.errorText(), u"Only 3 of Soap in stock."_s);
    EXPECT_EQ(ticket.errorField(), SaleField::items);

    // another product clears the lines message and gets a new line
    ticket.addProduct(product(u"p2"_s, u"Salt"_s, 0));
    // A product without stock is not refused. It gets its line at quantity 1, and the save button
    // shows what is in the way.
    ASSERT_EQ(ticket.lines().size(), 2);
    EXPECT_EQ(ticket.lines().last().qty, 1);
    EXPECT_TRUE(ticket.lines().last().isOutOfStock());
    EXPECT_EQ(ticket.errorText(), u"Salt is out of stock."_s);
    EXPECT_TRUE(ticket.anyOutOfStock());
    EXPECT_EQ(ticket.saveLook(), SaleTicket::SaveLook::outOfStock);
    EXPECT_EQ(ticket.saveLabel(), u"Item out of stock"_s);
}

TEST_F(SaleTicketTest, TypedQuantityStaysWithinOneAndTheStock)
{
    struct Case {
        QVariant stock;
        QString typed;
        int qty;
        // The text the field must be changed to, or no value when the typed text may stand.
        std::optional<QString> rewrite;
    };
    // The quantity is held between 1 and the whole part of the stock: 50 against 12 becomes 12,
    // and 3 against 2.7 becomes 2. The lower bound wins when the stock is 0.
    const Case cases[] = {
        { 12, u"50"_s, 12, u"12"_s },
        { 12, u"0"_s, 1, u"1"_s },
        { 12, u""_s, 1, std::nullopt }, // an emptied field stays empty
        { 12, u"7"_s, 7, std::nullopt },
        { 0, u"5"_s, 1, u"1"_s }, // out of stock: always 1
        { 2.7, u"3"_s, 2, u"2"_s }, // a fractional stock is cut
    };
    for (const Case& c : cases) {
        SaleTicket t;
        t.start({ PosCartLine { product(u"p"_s, u"Rice"_s, c.stock), 1 } });
        const int key = t.lines().first().key;
        EXPECT_EQ(t.typeQty(key, c.typed), c.rewrite) << c.typed.toStdString();
        EXPECT_EQ(t.lines().first().qty, c.qty) << c.typed.toStdString();
        // The typed text is kept apart from the quantity, so an emptied field can stay empty while
        // the line counts as 1.
        if (!c.rewrite)
            EXPECT_EQ(t.lines().first().qtyText, c.typed);
    }
}

TEST_F(SaleTicketTest, PricesAgainstTheCataloguePrice)
{
    struct Case {
        double base;
        QString price;
        double markup;
        double discount;
        std::optional<double> pct;
    };
    // The amounts are for the whole line at quantity 3: 1100 against 1000 is 3 × 100 = 300 of
    // markup and +10 %, and 950 is 3 × 50 = 150 of discount and −5 %. A price of 0 counts as no
    // price yet, not as a full discount.
    const Case cases[] = {
        { 1000, u"1000"_s, 0, 0, std::nullopt },
        { 1000, u"1100"_s, 300, 0, 10.0 },
        { 1000, u"950"_s, 0, 150, -5.0 },
        { 1000, u"0"_s, 0, 0, std::nullopt },
        { 1000, u"1000.4"_s, 1.2, 0, std::nullopt }, // under 0.05 % is no change
        { 0, u"500"_s, 0, 0, std::nullopt }, // no catalogue price: no comparison
    };
    for (const Case& c : cases) {
        SaleTicket t;
        t.start({ PosCartLine { product(u"p"_s, u"Tea"_s, 10, c.base), 1 } });
        const int key = t.lines().first().key;
        t.setPriceText(key, c.price);
        // Set after the price, which shows that a new quantity leaves the typed price in place.
        t.typeQty(key, u"3"_s);
        const TicketLine& l = t.lines().first();
        EXPECT_NEAR(l.lineMarkup(), c.markup, 1e-9) << c.price.toStdString();
        EXPECT_NEAR(l.lineDiscount(), c.discount, 1e-9) << c.price.toStdString();
        ASSERT_EQ(l.priceChangePct().has_value(), c.pct.has_value()) << c.price.toStdString();
        if (c.pct)
            EXPECT_NEAR(*l.priceChangePct(), *c.pct, 1e-9);
    }

    // a catalogue price with a fraction fills the whole shilling and reads as a small discount
    SaleTicket t;
    t.start({ PosCartLine { product(u"p"_s, u"Tea"_s, 10, 1250.4), 1 } });
    EXPECT_EQ(t.lines().first().priceText, u"1250"_s);
    EXPECT_NEAR(t.lines().first().lineDiscount(), 0.4, 1e-9);
    // 0.4 out of 1250.4 is about 0.03 %, below the 0.05 % from which a change is shown.
    EXPECT_FALSE(t.lines().first().priceChangePct());
}

TEST_F(SaleTicketTest, SuggestionsPutNameMatchesFirst)
{
    QList<QVariantMap> seven;
    for (int i = 0; i < 7; ++i)
        seven.append(product(u"n"_s + QString::number(i), u"Sugar "_s + QString::number(i), 5));
    // Brown matches by its sku alone. Although it stands second in the list, the name matches fill
    // all five places before its turn comes.
    seven.insert(1, product(u"s"_s, u"Brown"_s, 5, 1000, { { u"sku"_s, u"SUG-9"_s } }));
    EXPECT_EQ(names(TicketProductIndex(seven).suggest(u" sug"_s)),
        (QStringList { u"Sugar 0"_s, u"Sugar 1"_s, u"Sugar 2"_s, u"Sugar 3"_s, u"Sugar 4"_s }));

    QList<QVariantMap> mixed;
    for (int i = 0; i < 4; ++i)
        mixed.append(product(u"k"_s + QString::number(i), u"Item "_s + QString::number(i), 5, 1000,
            { { u"sku"_s, u"abc-"_s + QString::number(i) } }));
    mixed.append(product(u"a"_s, u"Abc soap"_s, 5));
    mixed.append(product(u"b"_s, u"Big abc"_s, 5));
    // The two name matches come first although they are last in the list. The code matches then
    // fill up to five in list order, so Item 3 falls off.
    EXPECT_EQ(names(TicketProductIndex(mixed).suggest(u"ABC"_s)),
        (QStringList { u"Abc soap"_s, u"Big abc"_s, u"Item 0"_s, u"Item 1"_s, u"Item 2"_s }));
}

// A line is bound to a product until its name says something else. The price and quantity the user
// sees must survive the rename, while the product and its base price go, so the line is no longer
// compared with a product it does not name.
TEST_F(SaleTicketTest, RenamingABoundLineFreesItButKeepsPriceAndQuantity)
{
    ticket.setProducts(indexOf({ product(u"p"_s, u"Milk"_s, 9, 1200) }));
    ticket.start({});
    const int key = ticket.lines().first().key;
    // Typing only searches; the line is bound by selectProduct() below.
    ticket.setName(key, u"mil"_s);
    ASSERT_TRUE(ticket.lines().first().showSuggestions);
    ticket.selectProduct(key, ticket.lines().first().suggestions.first());
    ticket.increment(key);
    EXPECT_EQ(ticket.lines().first().form(), TicketLine::Form::cart);

    ticket.setName(key, u"MILK"_s); // case alone keeps it
    EXPECT_TRUE(ticket.lines().first().product);
    ticket.setName(key, u"Milk fresh"_s);
    const TicketLine& l = ticket.lines().first();
    EXPECT_FALSE(l.product);
    EXPECT_FALSE(l.basePrice);
    EXPECT_EQ(l.priceText, u"1200"_s);
    EXPECT_EQ(l.qty, 2);
    // The recorder gets no product id for a freed line, so the sale is not tied to Milk any more.
    EXPECT_EQ(ticket.draft().lines.first().productId, QString());
}

TEST_F(SaleTicketTest, ScansMergeIntoLinesAndDropBlankOnes)
{
    const TicketProductIndex products({ product(u"p"_s, u"Juice"_s, 2, 800, { { u"barcode"_s, u"6001"_s } }),
        product(u"q"_s, u"Bread"_s, 10, 1500, { { u"sku"_s, u"BR-1"_s } }) });
    ticket.start({});
    ticket.mergeScan({}, products); // closed without a scan: nothing changes
    ASSERT_EQ(ticket.lines().size(), 1);

    // Codes are matched against barcode and sku in any letter case, so br-1 finds BR-1. A code
    // that no product has is passed over and adds no line.
    ticket.mergeScan({ { u"6001"_s, 3 }, { u"br-1"_s, 1 }, { u"none"_s, 1 } }, products);
    ASSERT_EQ(ticket.lines().size(), 2); // the blank line went
    EXPECT_EQ(ticket.lines().at(0).qty, 2); // three scans, two in stock
    EXPECT_EQ(ticket.lines().at(1).name, u"Bread"_s);
    // Scans add to the quantity already on the line: 1 + 2 = 3.
    ticket.mergeScan({ { u"BR-1"_s, 2 } }, products);
    EXPECT_EQ(ticket.lines().at(1).qty, 3);
    EXPECT_EQ(products.byCode(u"6001"_s)->value(u"id"_s), u"p"_s);
}

TEST_F(SaleTicketTest, RecentProductsFromTheNewestSales)
{
    const TicketProductIndex products(
        { product(u"1"_s, u"Rice"_s, 5), product(u"2"_s, u"Beans"_s, 5), product(u"3"_s, u"Oil"_s, 5),
            product(u"4"_s, u"Salt"_s, 5) });
    // A sale map with nothing but item names, which is all that recentlySold() needs here.
    auto sale = [](QStringList items) {
        OrderedMap m;
        QVariantList list;
        for (const QString& n : items)
            list.append(QVariantMap { { u"name"_s, n } });
        m.insert(u"items"_s, list);
        return m;
    };
    const QList<OrderedMap> sales { sale({ u"beans"_s, u"Gone"_s, u"Rice"_s }), sale({ u"RICE"_s, u"Oil"_s, u"Salt"_s }) };
    // Goes through the sales in the given order and matches names in any letter case. Gone is not
    // in the catalogue and is skipped, the second Rice is a repeat, and Salt falls beyond the
    // limit of three. The result holds the catalogue's products, hence their spelling.
    EXPECT_EQ(names(SaleTicket::recentlySold(products, sales)), (QStringList { u"Beans"_s, u"Rice"_s, u"Oil"_s }));
    EXPECT_TRUE(SaleTicket::recentlySold(TicketProductIndex(), sales).isEmpty());
}

// The number of unpaid periods is an answer that arrives later, so applyPeriods() first checks
// that the line still holds the same service at quantity 1. It returns false and changes nothing
// when the user has been faster.
TEST_F(SaleTicketTest, PeriodsPrefillOnlyWhileTheLineStillHoldsTheServiceAtOne)
{
    ticket.start({ PosCartLine { service(u"s"_s, u"Hosting"_s, u"monthly"_s), 1 } });
    const int key = ticket.lines().first().key;
    EXPECT_TRUE(ticket.lines().first().isRecurringService());
    // A service has no stock limit even though its map carries a stock of 0.
    EXPECT_EQ(ticket.lines().first().maxStock(), TicketLine::kNoLimit);
    EXPECT_FALSE(ticket.lines().first().isOutOfStock());

    ticket.increment(key); // the user changed it before the answer
    EXPECT_FALSE(ticket.applyPeriods(key, u"s"_s, 3));
    // Back at 1 the line looks untouched again, so the same answer is now accepted.
    ticket.decrementLine(key);
    EXPECT_TRUE(ticket.applyPeriods(key, u"s"_s, 3));
    EXPECT_EQ(ticket.lines().first().qty, 3);
    EXPECT_EQ(ticket.lines().first().periodsNote, u"Includes 3 unpaid periods — adjust if needed"_s);
    // Changing the quantity by hand drops the note, which spoke of the 3 periods that were filled
    // in.
    ticket.increment(key);
    EXPECT_FALSE(ticket.lines().first().periodsNote);
}

TEST_F(SaleTicketTest, StepperMinusRemovesOrClears)
{
    ticket.start({ PosCartLine { product(u"a"_s, u"A"_s, 5), 1 }, PosCartLine { product(u"b"_s, u"B"_s, 5), 1 } });
    // Minus at quantity 1 removes the line as long as another one remains.
    ticket.decrementLine(ticket.lines().first().key);
    ASSERT_EQ(ticket.lines().size(), 1);
    ticket.removeLine(ticket.lines().first().key); // never the only line
    ASSERT_EQ(ticket.lines().size(), 1);
    // On the last line the same button clears the line instead, so the ticket keeps one line to
    // type into.
    ticket.decrementLine(ticket.lines().first().key);
    EXPECT_TRUE(ticket.lines().first().isBlank());
    EXPECT_EQ(ticket.lines().first().priceText, QString());
}

TEST_F(SaleTicketTest, TotalsMatchWhatTheRecorderChecks)
{
    struct Case {
        double price;
        QString discount;
        bool vat;
        double total;
        double vatAmount;
    };
    // With VAT the discount comes off first: 10000 − 500 = 9500, 18 % of that is 1710, and
    // together they make 11210. A discount of 20000 is cut to 10000, so the VAT is 0 as well and
    // nothing goes negative.
    const Case cases[] = {
        { 10000, u"500"_s, true, 11210, 1710 },
        { 10000, u"20000"_s, false, 0, 0 }, // the discount is clamped to the subtotal
        { 10000, u"20000"_s, true, 0, 0 },
        { 10000, u"1.2.3"_s, false, 10000, 0 }, // does not parse: no discount
    };
    for (const Case& c : cases) {
        SaleTicket t;
        t.start({ PosCartLine { product(u"p"_s, u"Cloth"_s, 5, c.price), 1 } });
        t.discountText = c.discount;
        t.vatEnabled = c.vat;
        EXPECT_DOUBLE_EQ(t.grandTotal(), c.total);
        EXPECT_DOUBLE_EQ(t.vat(), c.vatAmount);
        // SaleChecks works the amount out again from the draft. Both must agree, or a total shown
        // on the ticket could differ from the one that is checked.
        EXPECT_DOUBLE_EQ(SaleChecks::amounts(t.draft()).grandTotal, t.grandTotal());
    }
}

TEST_F(SaleTicketTest, PaymentCustomerAndResetForTheNextSale)
{
    ticket.start({ PosCartLine { product(u"a"_s, u"A"_s, 5), 2 }, PosCartLine { product(u"b"_s, u"B"_s, 5), 3 } });
    // Counts pieces and not lines: 2 + 3 = 5.
    EXPECT_EQ(ticket.headerSubtitle(QDateTime(QDate(2026, 12, 24), QTime(9, 5))), u"5 items · 24 Dec, 09:05"_s);
    // A line still being searched is no item yet.
    ticket.setProducts(indexOf({ product(u"m"_s, u"Milk"_s, 9, 1200) }));
    const int searching = ticket.addItem();
    ticket.setName(searching, u"Mi"_s);
    ASSERT_TRUE(ticket.line(searching)->showSuggestions);
    EXPECT_EQ(ticket.itemCount(), 5);
    // Taken away again, as the unfinished line would otherwise remain in the ticket for the checks
    // that follow.
    ticket.removeLine(searching);
    ticket.setPayAccount(SaleAccount { u"pm_mpesa"_s, u"M-Pesa"_s });
    EXPECT_TRUE(ticket.showsMpesaRef());
    // A partial payment leaves a debt that needs a name, so the customer panel opens and the save
    // label asks for a customer.
    ticket.setPayStatus(SalePayStatus::partial);
    EXPECT_TRUE(ticket.customerBodyShown());
    EXPECT_EQ(ticket.saveLabel(), u"Select a customer first"_s);
    // Stands in for a message on the customer field, which choosing a customer must clear.
    ticket.setMessage(u"x"_s, SaleField::customer);
    ticket.setCustomer(TicketCustomer { .id = u"c"_s, .name = u"Asha"_s });
    EXPECT_FALSE(ticket.errorText());
    EXPECT_EQ(ticket.saveLook(), SaleTicket::SaveLook::ready);
    ticket.setPayStatus(SalePayStatus::paid);
    EXPECT_TRUE(ticket.customerExpanded); // going back to paid leaves the panel open

    // Moves the fields away from their defaults, so that the checks after the reset mean
    // something.
    ticket.discountText = u"100"_s;
    ticket.vatEnabled = true;
    ticket.dueDate = QDate(2026, 12, 31);
    ticket.resetForNextSale();
    ASSERT_EQ(ticket.lines().size(), 1);
    EXPECT_TRUE(ticket.lines().first().isBlank());
    EXPECT_EQ(ticket.payStatus(), SalePayStatus::paid);
    EXPECT_FALSE(ticket.customer());
    EXPECT_FALSE(ticket.vatEnabled);
    EXPECT_FALSE(ticket.dueDate);
    EXPECT_TRUE(ticket.discountText.isEmpty());
    EXPECT_EQ(ticket.payAccount()->id, u"pm_mpesa"_s); // the till keeps its account
}

TEST_F(SaleTicketTest, CustomerSearchSuggestsSelectsAndKeepsAWalkInName)
{
    QList<TicketCustomer> customers;
    for (const char* name : { "Asha Juma", "ASHURA Ali", "Baraka", "Mashaka", "Shabani", "Nashe", "Ashley" })
        customers.append(TicketCustomer { .id = QString::fromLatin1(name), .name = QString::fromLatin1(name) });
    // Only Baraka has a phone, so the search for digits can have just one answer.
    customers[2].phone = u"0712345678"_s;
    int reads = 0;
    // The ticket is given a function rather than a list, and the counter shows whether it was
    // called. It need not be when the text still names the chosen customer.
    const auto list = [&] {
        ++reads;
        return customers;
    };
    // Hides the free function names() inside this test; it lists the customers suggested at the
    // moment of the call.
    const auto names = [&] {
        QStringList out;
        for (const TicketCustomer& c : ticket.customerSuggestions())
            out << c.name;
        return out;
    };

    struct Case {
        const char* typed;
        QStringList suggested;
    } const cases[] = {
        { "ash", { u"Asha Juma"_s, u"ASHURA Ali"_s, u"Mashaka"_s, u"Nashe"_s, u"Ashley"_s } }, // five at most, list order
        { "  SHA ", { u"Asha Juma"_s, u"Mashaka"_s, u"Shabani"_s } }, // trimmed, any case
        { "2345", { u"Baraka"_s } }, // a phone fragment as typed
        { "Zawadi", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Typing alone chooses nobody, even when a single customer matches; that takes
        // setCustomer().
        ticket.setCustomerText(QString::fromLatin1(c.typed), list);
        EXPECT_TRUE(ticket.showsCustomerSuggestions());
        EXPECT_EQ(names(), c.suggested);
        EXPECT_FALSE(ticket.customer());
    }

    // A name nobody has is the walk-in name of the sale.
    EXPECT_EQ(ticket.draft().customerSearchText, u"Zawadi"_s);
    EXPECT_FALSE(ticket.draft().customer);

    // Choosing fills the text with the customer's own spelling and closes the suggestions.
    ticket.setCustomer(customers[1]);
    EXPECT_EQ(ticket.customerText(), u"ASHURA Ali"_s);
    EXPECT_FALSE(ticket.showsCustomerSuggestions());
    // Starts the count afresh, so that the check below is about the next call alone.
    reads = 0;
    ticket.setCustomerText(u"ashura ali"_s, list); // letter case only: still chosen
    EXPECT_EQ(ticket.customer()->id, u"ASHURA Ali"_s);
    EXPECT_EQ(reads, 0);
    ticket.setCustomerText(u"ashura alii"_s, list); // one more letter drops the choice
    EXPECT_FALSE(ticket.customer());
    EXPECT_TRUE(ticket.showsCustomerSuggestions());
    // The suggestions are open but empty here: the choice is gone, and no customer's name contains
    // the longer text.
    EXPECT_TRUE(ticket.customerSuggestions().isEmpty());

    // Empty text closes the suggestions, unlike text that matches nobody.
    ticket.setCustomerText({}, list);
    EXPECT_FALSE(ticket.showsCustomerSuggestions());
    // While the customers have not loaded the text still works as a walk-in name.
    ticket.setCustomerText(u"Mama Neema"_s, [] { return QList<TicketCustomer>(); });
    EXPECT_TRUE(ticket.customerSuggestions().isEmpty());
    EXPECT_EQ(ticket.draft().customerSearchText, u"Mama Neema"_s);
    ticket.clearCustomer();
    EXPECT_TRUE(ticket.customerText().isEmpty());
    EXPECT_FALSE(ticket.showsCustomerSuggestions());

    ticket.setCustomer(customers[0]);
    ticket.resetForNextSale();
    EXPECT_TRUE(ticket.customerText().isEmpty());
    EXPECT_FALSE(ticket.customer());
}

TEST(SaleTicketPct, Texts)
{
    // One decimal is kept for small values, 2.46 giving 2.5, and dropped for a whole number or a
    // larger value such as 12.34. The sign is left out, also that of a negative zero.
    EXPECT_EQ(SaleTicket::pctText(12.34), u"12%"_s);
    EXPECT_EQ(SaleTicket::pctText(5), u"5%"_s);
    EXPECT_EQ(SaleTicket::pctText(2.46), u"2.5%"_s);
    EXPECT_EQ(SaleTicket::pctText(-7.5), u"7.5%"_s);
    EXPECT_EQ(SaleTicket::pctText(-0.0), u"0%"_s);
}

// An index may be built on the one before it so that unchanged products need not be prepared
// again. That must not show in the answers, so every case makes one edit and puts the same
// questions to such an index and to one built from nothing.
TEST(TicketProductIndexTest, AnIndexBuiltOnTheLastOneAnswersAsAFreshOne)
{
    const QList<QVariantMap> products {
        product(u"1"_s, u"Sugar"_s, 5, 1000, { { u"sku"_s, u"SUG-1"_s }, { u"barcode"_s, u"600100"_s } }),
        product(u"2"_s, u"Salt"_s, 3, 500, { { u"sku"_s, u"SLT-1"_s } }),
        product(u"3"_s, u"Soap"_s, 9, 800, { { u"barcode"_s, u"600300"_s } }),
    };
    const TicketProductIndex first(products);
    // Covers a value the searches do not use, a name, a code and a removal. When the first product
    // goes, the others move up one place, so positions carried over from the first index would
    // name the wrong product.
    const struct {
        const char* label;
        std::function<void(QList<QVariantMap>&)> edit;
    } cases[] = {
        { "stock moved", [](QList<QVariantMap>& next) { next[0].insert(u"currentStock"_s, 4); } },
        { "renamed", [](QList<QVariantMap>& next) { next[1].insert(u"name"_s, u"Sea Salt"_s); } },
        { "new code", [](QList<QVariantMap>& next) { next[2].insert(u"barcode"_s, u"600999"_s); } },
        { "one gone", [](QList<QVariantMap>& next) { next.removeAt(0); } },
    };
    for (const auto& c : cases) {
        QList<QVariantMap> next = products; // shares every map
        // Qt copies a shared map when it is written to, so the edited product gets a map of its
        // own, and both the original list and the first index keep the old one.
        c.edit(next);
        const TicketProductIndex reused(next, first);
        const TicketProductIndex fresh(next);
        // The questions cover old and new names and codes, which exposes an entry left over from
        // the first index as well as one that was not taken in.
        for (const QString& q : { u"s"_s, u"sea"_s, u"slt"_s, u"6001"_s })
            EXPECT_EQ(reused.suggest(q), fresh.suggest(q)) << c.label << " " << q.toStdString();
        for (const QString& code : { u"600100"_s, u"slt-1"_s, u"600300"_s, u"600999"_s })
            EXPECT_EQ(reused.byCode(code), fresh.byCode(code)) << c.label << " " << code.toStdString();
        for (const QString& name : { u"sugar"_s, u"salt"_s, u"sea salt"_s })
            EXPECT_EQ(reused.byName(name), fresh.byName(name)) << c.label << " " << name.toStdString();
        // a moved stock is read from the new map
        EXPECT_EQ(reused.byName(u"sugar"_s), fresh.byName(u"sugar"_s)) << c.label;
    }
}

} // namespace

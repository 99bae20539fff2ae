/*
 * Checks the pure presentation logic of the customer list, the customer info sheet and the edit
 * sheet without building a widget. Most tests walk a table of inputs and expected texts, colours
 * or row orders, with SCOPED_TRACE naming the failing row. customer() and shop() build the shared
 * sample data, and ids() turns the row indexes returned by shown() back into ids so that an order
 * can be read. The last two tests keep one logic alive over several queries and deliveries and
 * compare it with a freshly filled one, because reused results must not change an answer.
 */
#include "features/customer/presentation/screens/customer_list_logic.h"
#include "features/customer/presentation/widgets/customer_info_logic.h"
#include "features/customer/presentation/widgets/edit_customer_logic.h"

#include <gtest/gtest.h>

using namespace kivora;
using Logic = CustomerListLogic;
using Segment = CustomerListLogic::Segment;
using Sort = CustomerListLogic::Sort;

namespace {

// Takes the balance as text, since the record stores it that way, which lets a test pass something
// unparsable such as "abc". The defaults describe a customer with a zero balance, no tags, no
// contact details and a credit limit of 0.
Customer customer(const char* id, const char* name, const char* balance = "0", QStringList tags = {},
    const char* phone = "", double limit = 0, const char* email = "", const char* address = "")
{
    Customer::Fields f;
    f.id = QString::fromUtf8(id);
    f.name = QString::fromUtf8(name);
    f.balance = QString::fromUtf8(balance);
    f.tags = std::move(tags);
    f.phone = QString::fromUtf8(phone);
    f.creditLimit = limit;
    f.email = QString::fromUtf8(email);
    f.address = QString::fromUtf8(address);
    return Customer(std::move(f));
}

// The rows are indexes into customers(), which stays in delivered order whatever the sort. With
// shop(), the rows { 2, 0 } therefore read as alice, zed.
QStringList ids(const Logic& logic, const std::vector<int>& rows)
{
    QStringList out;
    for (int i : rows)
        out.append(logic.customers()[size_t(i)].id());
    return out;
}

// Five customers picked so that each rule has both a match and a near miss: mixed-case tags, a
// Swahili and an English blacklist tag, a negative balance, an unparsable one and a zero. Tests
// address them by delivered position, so zed is row 0 and alice row 2; inserting a customer in the
// middle would shift those numbers.
Logic shop()
{
    Logic logic;
    logic.setCustomers({
                           customer("zed", "Zed", "1200", { "VIP" }, "0712345678"),
                           customer("adam", "adam", "-500", { "Jumla" }, "", 0, "Adam@Mail.com"),
                           customer("alice", "Alice", "50000", { "contact", "Orodha Nyeusi" }),
                           customer("bad", "Bad balance", "abc", { "reja reja" }, "", 0, "", "Kariakoo Street"),
                           customer("bob", "Bob", "0", { "Blacklisted", "vip" }, "+255 754 111"),
                       },
        { { QStringLiteral("alice"), 80'000.0 } });
    return logic;
}

} // namespace

TEST(CustomerListLogicTest, SegmentsSearchAndSorts)
{
    const Logic logic = shop();
    struct Case {
        Segment segment;
        Sort sort;
        const char* query;
        QStringList expected;
    };
    // The name sorts compare code units: 'a' is 97 and 'Z' is 90, so "adam" lands behind "Zed". In
    // both pairs of sorts the second order is the exact reverse of the first. This also covers
    // ties: bad and bob both count as 0 and come as bad, bob with the highest first, but as bob,
    // bad with the lowest first.
    const Case cases[] = {
        // Code-unit order: capitals first, so adam comes after Zed.
        { Segment::all, Sort::nameAz, "", { "alice", "bad", "bob", "zed", "adam" } },
        { Segment::all, Sort::nameZa, "", { "adam", "zed", "bob", "bad", "alice" } },
        // An unparsable balance sorts as 0; equal keys keep the delivered order.
        { Segment::all, Sort::balanceHigh, "", { "alice", "zed", "bad", "bob", "adam" } },
        { Segment::all, Sort::balanceLow, "", { "adam", "bob", "bad", "zed", "alice" } },
        { Segment::vip, Sort::nameAz, "", { "bob", "zed" } }, // equals "vip" in any case
        { Segment::wholesale, Sort::nameAz, "", { "adam" } },
        { Segment::retail, Sort::nameAz, "", { "bad" } },
        { Segment::blacklisted, Sort::nameAz, "", { "alice", "bob" } },
        { Segment::hasBalance, Sort::nameAz, "", { "alice", "zed" } }, // not "abc", not net position
        { Segment::all, Sort::nameAz, "  ALI ", { "alice" } },
        { Segment::all, Sort::nameAz, "0712", { "zed" } },
        { Segment::all, Sort::nameAz, "+255 754", { "bob" } }, // phones as stored, blanks kept
        { Segment::all, Sort::nameAz, "mail.COM", { "adam" } },
        { Segment::all, Sort::nameAz, "kariakoo", { "bad" } },
        { Segment::all, Sort::nameAz, "contact", { "alice" } }, // hidden tags still searched
        { Segment::vip, Sort::nameAz, "zed", { "zed" } },
        { Segment::wholesale, Sort::nameAz, "zed", {} },
        { Segment::all, Sort::nameAz, "   ", { "alice", "bad", "bob", "zed", "adam" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " segment " + std::to_string(int(c.segment)) + " sort "
            + std::to_string(int(c.sort)));
        // Queries are trimmed and matched without regard to case, so "  ALI " finds Alice and a
        // query of blanks filters nothing. Segment and query must both match: zed passes vip with
        // "zed" but drops out of wholesale.
        EXPECT_EQ(ids(logic, logic.shown(c.segment, c.sort, QString::fromUtf8(c.query))), c.expected);
    }
}

// The net position is the balance minus what the shop owes the same party on payables. It drives
// the amount on a customer, while the credit line and the header figures keep using the plain
// balance.
TEST(CustomerListLogicTest, NetPositionAgainstPayablesLeavesBalanceFiguresAlone)
{
    const Logic logic = shop();
    // alice: balance 50,000, owed 80,000 on payables.
    EXPECT_EQ(logic.netPositionOf(2), -30'000.0);
    // A negative net position is shown without its minus sign, with a plus and in green: 50,000 -
    // 80,000 = -30,000 becomes "+TZS 30K".
    EXPECT_EQ(Logic::amountText(logic.netPositionOf(2), false),
        (Logic::ColoredText { QStringLiteral("+TZS 30K"), Logic::Colors::green }));
    // 50,000 of a 100,000 limit is 50%. The percentage comes from the balance and the limit of the
    // record alone.
    EXPECT_EQ(Logic::creditLine(customer("a", "A", "50000", {}, "", 100'000), false).text, QStringLiteral("50% used"));

    // The argument says whether balances may be shown. Had the payables been taken off, the total
    // would be 50,700 - 80,000 = -29,300 instead of the 50.7K expected below.
    const Logic::HeaderFigures figures = logic.headerFigures(true);
    EXPECT_EQ(figures.customers, (Logic::Figure { QStringLiteral("5"), Logic::Colors::teal }));
    // 1,200 + 50,000 - 500; the unparsable balance adds nothing.
    EXPECT_EQ(figures.owed, (Logic::Figure { QStringLiteral("TSh 50.7K"), Logic::Colors::orange }));
    // Counts the customers with a balance above zero, here zed and alice. Alice counts although
    // her net position is negative, just as she stays in the hasBalance segment.
    EXPECT_EQ(figures.owing, (Logic::Figure { QStringLiteral("2"), Logic::Colors::red }));

    // Without the right to see balances both figures turn into a dash, and their colours become
    // green, so that an orange or red figure does not give away that somebody owes.
    const Logic::HeaderFigures hidden = logic.headerFigures(false);
    EXPECT_EQ(hidden.owed, (Logic::Figure { QStringLiteral("—"), Logic::Colors::green }));
    EXPECT_EQ(hidden.owing, (Logic::Figure { QStringLiteral("—"), Logic::Colors::green }));
}

// Builds the map that setCustomers takes as its second argument: party id to the sum still open on
// that party's payables.
TEST(CustomerListLogicTest, PayableMapSumsWhatOpenPayablesStillOwePerParty)
{
    // The due date lies two months before the moment passed in below, so these payables are
    // overdue, and an overdue payable must still count as owed.
    const auto payable = [](const char* party, double original, double paid) {
        Debt::Fields f;
        f.partyId = QString::fromUtf8(party);
        f.type = DebtType::payable;
        f.originalAmount = original;
        f.paidAmount = paid;
        f.dueDate = QStringLiteral("2025-01-01");
        return Debt(std::move(f));
    };
    const QDateTime now(QDate(2025, 3, 1), QTime(12, 0));
    const QHash<QString, double> owed = Logic::payableOwed(
        { payable("p", 50'000, 10'000), payable("p", 30'000, 0), payable("q", 1'000, 5'000), payable("", 9'000, 0) },
        now);
    // Both payables of p add up: (50,000 - 10,000) + 30,000 = 70,000. For q, 1,000 - 5,000 would
    // be -4,000, which must not turn into a credit. QHash::value also returns 0 for an absent key,
    // so the check on q accepts a zero entry as well as none.
    EXPECT_EQ(owed.value(QStringLiteral("p")), 70'000.0);
    EXPECT_EQ(owed.value(QStringLiteral("q")), 0.0); // overpaid counts as nothing
    // A payable without a party id belongs to no customer and must not gather under an empty key.
    EXPECT_FALSE(owed.contains(QString()));
}

TEST(CustomerListLogicTest, AmountAndCreditTexts)
{
    struct Case {
        double net;
        const char* english;
        const char* swahili;
        Logic::Argb color;
    };
    // The unit is chosen before rounding: 999,999 is below a million, so it is divided by 1,000
    // and rounds to "1000K", not "1M". -1,250 gives 1.25, which must round up to 1.3, where
    // rounding half to even would give 1.2. NaN is treated like zero, so a bad number reads as
    // settled instead of printing "nan".
    const Case amounts[] = {
        { 950, "TZS 950", "TZS 950", Logic::Colors::red },
        { 12'400, "TZS 12.4K", "TZS 12.4K", Logic::Colors::red }, // a debt of 12,400 is not "12K"
        { 999'999, "TZS 1000K", "TZS 1000K", Logic::Colors::red },
        { 2'500'000, "TZS 2.5M", "TZS 2.5M", Logic::Colors::red },
        { 0, "Clear", "Safi", Logic::Colors::green },
        { std::nan(""), "Clear", "Safi", Logic::Colors::green },
        { -1'250, "+TZS 1.3K", "+TZS 1.3K", Logic::Colors::green },
    };
    for (const Case& c : amounts) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(Logic::amountText(c.net, false), (Logic::ColoredText { QString::fromUtf8(c.english), c.color }));
        EXPECT_EQ(Logic::amountText(c.net, true), (Logic::ColoredText { QString::fromUtf8(c.swahili), c.color }));
    }

    struct Credit {
        const char* balance;
        double limit;
        const char* english;
        const char* swahili;
        Logic::Argb color;
    };
    // The line appears only when there is both a limit and a positive balance. 25,000 without a
    // limit, 0 and -5 give an empty text with colour 0. The red text needs a balance strictly
    // above the limit: 100,000 of 100,000 is still "100% used", one shilling more is over.
    const Credit credits[] = {
        { "100000", 100'000, "100% used", "100% used", Logic::Colors::orange }, // equal is not over
        { "100001", 100'000, "Over limit!", "Imezidi!", Logic::Colors::red },
        { "25000", 100'000, "25% used", "25% used", Logic::Colors::orange },
        { "25000", 0, "", "", 0 },
        { "0", 100'000, "", "", 0 },
        { "-5", 100'000, "", "", 0 },
    };
    for (const Credit& c : credits) {
        SCOPED_TRACE(c.balance);
        const Customer cu = customer("c", "C", c.balance, {}, "", c.limit);
        EXPECT_EQ(Logic::creditLine(cu, false), (Logic::ColoredText { QString::fromUtf8(c.english), c.color }));
        EXPECT_EQ(Logic::creditLine(cu, true).text, QString::fromUtf8(c.swahili));
    }
}

// Age is counted in elapsed blocks of 24 hours, not in calendar dates. With now at 10:00 on 30
// June, 23 hours ago is 11:00 on 29 June and still reads "Today".
TEST(CustomerListLogicTest, RelativeLastPurchaseInWholeDays)
{
    const QDateTime now(QDate(2025, 6, 30), QTime(10, 0));
    // The type must be 64 bits wide: a day is 86,400,000 ms, so 30 days are already 2,592,000,000
    // and would overflow a 32-bit int.
    constexpr qint64 h = 3'600'000, d = 24 * h;
    struct Case {
        qint64 ago;
        const char* english;
        const char* swahili;
    };
    // A date in the future counts as today. Months are blocks of 30 days, so 359 / 30 gives 11,
    // and day 360 completes the twelfth and becomes "1y ago", where dividing by 365 would still
    // give 0.
    const Case cases[] = {
        { -3 * d, "Today", "Leo" },
        { 23 * h, "Today", "Leo" },
        { d, "Yesterday", "Jana" },
        { 29 * d, "29 days ago", "Siku 29 zilizopita" },
        { 30 * d, "1mo ago", "Miezi 1 iliyopita" },
        { 359 * d, "11mo ago", "Miezi 11 iliyopita" },
        { 360 * d, "1y ago", "Zaidi ya mwaka 1" },
        { 800 * d, "2y ago", "Zaidi ya mwaka 2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        Customer::Fields f;
        f.lastTransactionDate = now.addMSecs(-c.ago).toString(Qt::ISODateWithMs);
        const Customer cu(f);
        EXPECT_EQ(Logic::relativeLastPurchase(cu, now, false), QString::fromUtf8(c.english));
        EXPECT_EQ(Logic::relativeLastPurchase(cu, now, true), QString::fromUtf8(c.swahili));
    }
    // These three stored values mean that there was no purchase, so the text is empty and not a
    // date error.
    for (const char* raw : { "", "0", "—" }) {
        Customer::Fields f;
        f.lastTransactionDate = QString::fromUtf8(raw);
        EXPECT_EQ(Logic::relativeLastPurchase(Customer(f), now, false), QString());
    }
    // Text that is neither a placeholder nor a date is passed through unchanged, so what was
    // stored stays readable.
    Customer::Fields f;
    f.lastTransactionDate = QStringLiteral("last Tuesday");
    EXPECT_EQ(Logic::relativeLastPurchase(Customer(f), now, false), QStringLiteral("last Tuesday"));
}

// The vip tag has to match as a whole word by itself, while wholesale also matches inside a longer
// tag such as "Wa Jumla". A tag without a rule gets dark blue, the same colour as retail.
TEST(CustomerListLogicTest, TagColoursAccentAndShownTags)
{
    EXPECT_EQ(Logic::tagColor(QStringLiteral("VIP")), Logic::Colors::brown);
    EXPECT_EQ(Logic::tagColor(QStringLiteral("vip customer")), Logic::Colors::darkBlue); // equals only
    EXPECT_EQ(Logic::tagColor(QStringLiteral("Blacklist")), Logic::Colors::red);
    EXPECT_EQ(Logic::tagColor(QStringLiteral("Wa Jumla")), Logic::Colors::teal);
    EXPECT_EQ(Logic::tagColor(QStringLiteral("retail")), Logic::Colors::darkBlue);
    // A blacklisted VIP is red.
    EXPECT_EQ(Logic::accentColor({ QStringLiteral("vip"), QStringLiteral("orodha nyeusi") }), Logic::Colors::red);
    // The accent follows a ranking and not the order of the tags: red beats brown above, and brown
    // beats the teal of "jumla" here although "jumla" is listed first. Without tags it falls back
    // to navy.
    EXPECT_EQ(Logic::accentColor({ QStringLiteral("jumla"), QStringLiteral("VIP") }), Logic::Colors::brown);
    EXPECT_EQ(Logic::accentColor({}), Logic::Colors::navy);
    // Only a tag equal to "contact", in any case, is hidden; "contacts" is a different tag and
    // stays.
    EXPECT_EQ(Logic::shownTags({ QStringLiteral("Contact"), QStringLiteral("vip"), QStringLiteral("contacts") }),
        (QStringList { QStringLiteral("vip"), QStringLiteral("contacts") }));
    EXPECT_EQ(Logic::initial(QString()), QStringLiteral("?"));
    EXPECT_EQ(Logic::initial(QStringLiteral("juma")), QStringLiteral("J"));
}

// The dot combines two signals. Red needs the right to see debt and somebody who owes; otherwise
// one or more active filters give amber, and with neither there is no dot.
TEST(CustomerListLogicTest, DotFilterCountAndEmptyStates)
{
    const Logic logic = shop();
    // The only customer here has a zero balance, so even a user who may see debt gets the amber of
    // the two filters and not red.
    Logic clear;
    clear.setCustomers({ customer("a", "A", "0") }, {});
    EXPECT_EQ(logic.dot(true, 0), Logic::Dot::red);
    EXPECT_EQ(logic.dot(false, 0), Logic::Dot::none); // no red dot without viewDebt
    EXPECT_EQ(logic.dot(false, 1), Logic::Dot::amber);
    EXPECT_EQ(clear.dot(true, 2), Logic::Dot::amber);
    EXPECT_EQ(Logic::activeFilterCount(Segment::all, Sort::nameAz), 0);
    // Segment and sort count one each when they differ from all and nameAz, so changing both gives
    // 2.
    EXPECT_EQ(Logic::activeFilterCount(Segment::vip, Sort::balanceLow), 2);
    EXPECT_EQ(Logic::activeFilterCount(Segment::all, Sort::nameZa), 1);

    // The search is looked at before the segment: with both set, the text speaks of the search.
    // The segment is blamed only when the query is empty.
    EXPECT_EQ(Logic::emptyKind(QStringLiteral("x"), Segment::vip), Logic::Empty::noSearchResults);
    EXPECT_EQ(Logic::emptyKind(QString(), Segment::vip), Logic::Empty::noMatchInSegment);
    EXPECT_EQ(Logic::emptyKind(QString(), Segment::all), Logic::Empty::noCustomers);
    // The title quotes the query as typed, with its leading blank, although matching ignores that
    // blank.
    EXPECT_EQ(Logic::emptyTitle(Logic::Empty::noSearchResults, QStringLiteral(" zz"), false),
        QStringLiteral("No results for \" zz\""));
    EXPECT_EQ(Logic::emptyTitle(Logic::Empty::noSearchResults, QStringLiteral("zz"), true),
        QStringLiteral("Hakuna matokeo ya \"zz\""));
}

// The box takes the net position and, separately, the payable. The sign of the net picks the side,
// and the payable tells two negative cases apart: with one open the shop owes the customer,
// without one the customer has paid ahead.
TEST(CustomerInfoLogicTest, BalanceBoxes)
{
    using Info = CustomerInfoLogic;
    struct Case {
        double balance;
        double payable;
        Info::BoxKind kind;
        const char* english;
        const char* swahili;
    };
    const Case cases[] = {
        { 0, 0, Info::BoxKind::clear, "No outstanding balance", "Hakuna deni" },
        { 30'000, 50'000, Info::BoxKind::youOweThem, "You owe them: TZS 20K", "Unamdaiwa: TZS 20K" },
        { -5'000, 0, Info::BoxKind::reserve, "Reserve: +TZS 5K", "Akiba: +TZS 5K" },
        { 12'400, 0, Info::BoxKind::outstanding, "Outstanding: TZS 12.4K", "Deni: TZS 12.4K" },
        { 50'000, 50'000, Info::BoxKind::clear, "No outstanding balance", "Hakuna deni" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        // The caller subtracts the payable first: 30,000 - 50,000 = -20,000 gives "You owe them:
        // TZS 20K". Two equal sums of 50,000 cancel out and read as clear although a payable is
        // open.
        const Info::BalanceBox en = Info::balanceBox(c.balance - c.payable, c.payable, false);
        EXPECT_EQ(en.kind, c.kind);
        EXPECT_EQ(en.text, QString::fromUtf8(c.english));
        EXPECT_EQ(Info::balanceBox(c.balance - c.payable, c.payable, true).text, QString::fromUtf8(c.swahili));
    }
}

TEST(CustomerInfoLogicTest, PhonesAndLinksCarryOnlyTheNumber)
{
    using Info = CustomerInfoLogic;
    struct Case {
        const char* phone;
        const char* e164;
        const char* tel;
        const char* whatsApp;
    };
    // A leading 0 becomes +255 in the international form, while the tel link keeps the number as
    // stored apart from blanks and dashes. A number with neither prefix is left as it is. In the
    // row with "?body=", only the digits 0712, 20 and 0999 survive and join up. A lone "+" has no
    // digits, so it yields no link.
    const Case cases[] = {
        { "0712 345-678", "+255712345678", "tel:0712345678", "https://wa.me/255712345678" },
        { "+255 712-345-678", "+255712345678", "tel:+255712345678", "https://wa.me/255712345678" },
        { "712345678", "712345678", "tel:712345678", "https://wa.me/712345678" },
        // Stored text that would add a body or another recipient stays out of the link.
        { "0712?body=pay%20here&to=0999", "+255712200999", "tel:0712200999", "https://wa.me/255712200999" },
        { "٠٧١٢", "", "", "" }, // other scripts' digits do not dial
        { "none", "", "", "" },
        { "+", "+", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        const QString phone = QString::fromUtf8(c.phone);
        EXPECT_EQ(Info::e164(phone), QString::fromUtf8(c.e164));
        EXPECT_EQ(Info::telLink(phone).toString(), QString::fromUtf8(c.tel));
        EXPECT_EQ(Info::whatsAppLink(phone).toString(), QString::fromUtf8(c.whatsApp));
        // An SMS link must exist exactly when a tel link does. A query part would mean that stored
        // text had slipped in as a message body.
        const QUrl sms = Info::smsLink(phone);
        EXPECT_EQ(sms.isValid(), !QString::fromUtf8(c.tel).isEmpty());
        EXPECT_FALSE(sms.hasQuery());
    }
}

// Takes the first letters of at most the first two words, so "smith" adds nothing. Runs of blanks
// do not count as empty words, and a name without letters to take gives "?".
TEST(CustomerInfoLogicTest, Initials)
{
    EXPECT_EQ(CustomerInfoLogic::initials(QStringLiteral("  mary   ann smith ")), QStringLiteral("MA"));
    EXPECT_EQ(CustomerInfoLogic::initials(QStringLiteral("juma")), QStringLiteral("J"));
    EXPECT_EQ(CustomerInfoLogic::initials(QStringLiteral("   ")), QStringLiteral("?"));
    EXPECT_EQ(CustomerInfoLogic::initials(QString()), QStringLiteral("?"));
}

TEST(EditCustomerLogicTest, CreditLimitTexts)
{
    struct Case {
        const char* text;
        std::optional<double> limit;
    };
    // Empty text means 0, no limit, while nullopt means the text is refused; the two must stay
    // apart, or a typing error would silently remove a limit. Commas and blanks are dropped as
    // separators. 1e400 exceeds the range of a double, and "inf" must be refused even though
    // number parsers commonly accept it.
    const Case cases[] = {
        { "", 0.0 },
        { "   ", 0.0 },
        { "1,000", 1000.0 }, // once saved as 0, which removed the limit
        { " 250 000 ", 250000.0 },
        { "1500.5", 1500.5 },
        { "12abc", std::nullopt },
        { "-500", std::nullopt },
        { "1e400", std::nullopt },
        { "1.2.3", std::nullopt },
        { "inf", std::nullopt },
        { "١٠٠", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EditCustomerLogic::parseLimit(QString::fromUtf8(c.text)), c.limit);
    }
    EXPECT_EQ(EditCustomerLogic::limitText(250000), QStringLiteral("250000"));
    // A zero limit is shown as an empty field, which parseLimit reads back as 0, so opening and
    // saving leaves it unchanged.
    EXPECT_EQ(EditCustomerLogic::limitText(0), QString());
}

// build() starts from the original record and lays the form over it. Each call here reuses the
// same form with one more field spoiled, so the order of the steps matters.
TEST(EditCustomerLogicTest, BuildKeepsWhatTheSheetDoesNotEdit)
{
    Customer::Fields f;
    f.id = QStringLiteral("c1");
    f.name = QStringLiteral("Old");
    f.phone = QStringLiteral("0711");
    f.balance = QStringLiteral("5000");
    f.tags = { QStringLiteral("vip") };
    f.creditLimit = 90'000;
    f.createdByUserId = QStringLiteral("u1");
    const Customer original(f);
    EditCustomerLogic::Form form = EditCustomerLogic::start(original);
    EXPECT_EQ(form.limit, QStringLiteral("90000"));
    form.name = QStringLiteral("  New Name ");
    form.tin = QStringLiteral(" 100-1 ");
    form.isOrganisation = false;
    form.limit = QStringLiteral("1,000");

    const auto granted = EditCustomerLogic::build(original, form, true, EditCustomerLogic::Variant::list, false);
    ASSERT_TRUE(granted.customer);
    EXPECT_EQ(granted.customer->name(), QStringLiteral("New Name"));
    // The TIN survives although isOrganisation is false, so switching the type back later finds it
    // again.
    EXPECT_EQ(granted.customer->tinNumber(), QStringLiteral("100-1")); // kept for an individual
    EXPECT_EQ(granted.customer->creditLimit(), 1000.0);
    EXPECT_EQ(granted.customer->balance(), QStringLiteral("5000"));
    EXPECT_EQ(granted.customer->tags(), QStringList { QStringLiteral("vip") });
    EXPECT_EQ(granted.customer->createdByUserId(), std::optional<QString>(QStringLiteral("u1")));

    // Without grantCredit the stored limit is saved, whatever was typed.
    form.limit = QStringLiteral("junk");
    const auto member = EditCustomerLogic::build(original, form, false, EditCustomerLogic::Variant::list, false);
    ASSERT_TRUE(member.customer);
    EXPECT_EQ(member.customer->creditLimit(), 90'000.0);

    // The same "junk" that was ignored for the member is refused once the right to grant credit is
    // there. No customer is returned, and the message follows the language flag, here Swahili.
    const auto refused = EditCustomerLogic::build(original, form, true, EditCustomerLogic::Variant::list, true);
    EXPECT_FALSE(refused.customer);
    EXPECT_EQ(refused.limitError, QStringLiteral("Weka kikomo halali cha mkopo."));

    // Both messages come from a single call, so the user sees what is missing at once. The limit
    // is still "junk", but without the right to grant credit it adds no obstacle.
    form.name = QStringLiteral(" ");
    form.phone.clear();
    const auto blanks = EditCustomerLogic::build(original, form, false, EditCustomerLogic::Variant::list, false);
    EXPECT_FALSE(blanks.customer);
    EXPECT_EQ(blanks.nameError, QStringLiteral("Please enter a name"));
    EXPECT_EQ(blanks.phoneError, QStringLiteral("Please enter phone number"));
    EXPECT_EQ(EditCustomerLogic::build(original, form, false, EditCustomerLogic::Variant::full, false).nameError,
        QStringLiteral("Required"));
}

TEST(CustomerListLogicTest, TypingOnNarrowsTheLastAnswerToTheSameRows)
{
    // One logic answers a sequence of queries as typed; each answer must equal a fresh logic's.
    Logic typed = shop();
    struct Step {
        Logic::Segment segment;
        Logic::Sort sort;
        const char* query;
    };
    // The steps alternate between extending a query and breaking the chain. "a" matches four
    // customers and "ad" only bad and adam, so going back to "a" must bring alice and bob back. A
    // changed sort or segment must not reuse rows in the wrong order or from the wrong group, and
    // " 07" to "0712" extends only after trimming.
    const Step steps[] = {
        { Logic::Segment::all, Logic::Sort::nameAz, "" }, { Logic::Segment::all, Logic::Sort::nameAz, "a" },
        { Logic::Segment::all, Logic::Sort::nameAz, "ad" }, { Logic::Segment::all, Logic::Sort::nameAz, "a" },
        { Logic::Segment::all, Logic::Sort::nameZa, "a" }, { Logic::Segment::all, Logic::Sort::nameZa, "al" },
        { Logic::Segment::vip, Logic::Sort::nameZa, "" }, { Logic::Segment::vip, Logic::Sort::nameZa, "b" },
        { Logic::Segment::all, Logic::Sort::balanceLow, " 07" }, { Logic::Segment::all, Logic::Sort::balanceLow, "0712" },
        { Logic::Segment::all, Logic::Sort::nameAz, "KARIAKOO" }, { Logic::Segment::all, Logic::Sort::nameAz, "kariakoo x" },
    };
    for (const Step& s : steps) {
        // Built anew for each step, so it has no earlier answer to lean on and serves as the
        // reference.
        const Logic fresh = shop();
        EXPECT_EQ(ids(typed, typed.shown(s.segment, s.sort, QString::fromUtf8(s.query))),
            ids(fresh, fresh.shown(s.segment, s.sort, QString::fromUtf8(s.query))))
            << s.query;
    }
    // A new delivery is never narrowed from the old one.
    typed.shown(Logic::Segment::all, Logic::Sort::nameAz, QStringLiteral("zed"));
    typed.setCustomers({ customer("zed2", "Zedd", "0"), customer("x", "Zed X", "0") }, {});
    // The query equals the one just answered, where only row 0 matched. Narrowing from that answer
    // would lose x, which is row 1 now. "Zed X" sorts before "Zedd" because a blank is 32 and 'd'
    // is 100.
    EXPECT_EQ(ids(typed, typed.shown(Logic::Segment::all, Logic::Sort::nameAz, QStringLiteral("zed"))),
        (QStringList { "x", "zed2" }));
}

TEST(CustomerListLogicTest, ANewDeliveryKeepsOnlyTheKeysOfUnchangedCustomers)
{
    // Deliveries share unchanged customers with the last one; the answers must equal a fresh
    // logic's whatever changed, moved, came or went.
    const Customer asha = customer("a", "Asha", "100", { "VIP" });
    const Customer baraka = customer("b", "Baraka", "0", { "Jumla" });
    const Customer juma = customer("j", "Juma", "-50");
    Logic kept;
    kept.setCustomers({ asha, baraka, juma }, {});
    // Asks once before the deliveries start, so that there is an earlier answer and earlier search
    // and sort keys which could wrongly be carried over.
    kept.shown(Segment::all, Sort::nameAz, QStringLiteral("a"));
    const std::vector<std::vector<Customer>> deliveries {
        { asha, customer("b", "Bahati", "900", { "contact" }), juma }, // one changed in place
        { customer("0", "Zuhura", "5"), asha, baraka, juma }, // one came first
        { asha, juma }, // one went
        { juma, baraka, asha }, // another order
        { asha, asha }, // one record twice
    };
    // Juma's record stays the same, but this payable is new after the first delivery, so his net
    // position must move from -50 to -70. Reusing anything for an unchanged customer must not
    // freeze that.
    const QHash<QString, double> payables { { QStringLiteral("j"), 20.0 } };
    for (const std::vector<Customer>& delivery : deliveries) {
        kept.setCustomers(delivery, payables);
        Logic fresh;
        fresh.setCustomers(delivery, payables);
        // kept runs through the deliveries in order, so each one is compared with its predecessor:
        // Bahati turns back into Baraka in the second, and the third drops two rows at once. Each
        // delivery is asked 5 x 3 x 2 = 30 questions.
        for (const char* query : { "", "a", "bah", "zu", "vip" })
            for (Segment segment : { Segment::all, Segment::vip, Segment::hasBalance })
                for (Sort sort : { Sort::nameAz, Sort::balanceHigh })
                    EXPECT_EQ(ids(kept, kept.shown(segment, sort, QString::fromUtf8(query))),
                        ids(fresh, fresh.shown(segment, sort, QString::fromUtf8(query))))
                        << query << " of " << delivery.size();
        for (int i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept.netPositionOf(i), fresh.netPositionOf(i));
    }
}

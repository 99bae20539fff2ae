/*
 * Checks the dashboard's wording and layout rules as plain function calls, with no widget,
 * database or cloud behind them. Each test hands fixed inputs to static functions of one logic
 * class and compares the exact texts, flags or indexes that come back, often through a table of
 * cases walked in a loop. Dates, hours and language are passed in as arguments, so the results do
 * not hang on the device clock or on a language setting, and the tests share no state.
 */
#include "features/dashboard/presentation/screens/dashboard_screen_logic.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using L = DashboardScreenLogic;

// The hours sit on both sides of each boundary: 4 is still midnight and 5 is morning, 11 and 12
// part morning from afternoon, 16 and 17 afternoon from evening, 20 and 21 evening from night.
// Swahili has one wording for midnight and night.
TEST(DashboardScreenLogicTest, GreetingByHourAndFirstName)
{
    struct Case {
        int hour;
        const char* english;
        const char* swahili;
    };
    const Case cases[] = {
        { 0, "Good midnight", "Usiku mwema" }, { 4, "Good midnight", "Usiku mwema" },
        { 5, "Good morning", "Habari za asubuhi" }, { 11, "Good morning", "Habari za asubuhi" },
        { 12, "Good afternoon", "Habari za mchana" }, { 16, "Good afternoon", "Habari za mchana" },
        { 17, "Good evening", "Habari za jioni" }, { 20, "Good evening", "Habari za jioni" },
        { 21, "Good night", "Usiku mwema" }, { 23, "Good night", "Usiku mwema" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(L::greeting(c.hour, false), QString::fromUtf8(c.english)) << c.hour;
        EXPECT_EQ(L::greeting(c.hour, true), QString::fromUtf8(c.swahili)) << c.hour;
    }

    struct NameCase {
        const char* what;
        std::optional<QVariantMap> profile;
        QString account;
        QString shown;
    };
    // The search goes displayName, name, fullName, then the account name, then "there". A key that
    // is present but empty ends the search inside the profile: with displayName "" and name
    // "Baraka" the result is "Neema" from the account, not "Baraka". Blanks around a name are
    // dropped before the first word is taken.
    const std::vector<NameCase> names = {
        { "two words with blanks", QVariantMap { { "displayName", "  Amina Juma  " } }, {}, "Amina" },
        { "present empty name stops the search", QVariantMap { { "displayName", "" }, { "name", "Baraka" } },
            "Neema Mushi", "Neema" },
        { "name when no display name", QVariantMap { { "name", "Baraka Ally" } }, {}, "Baraka" },
        { "full name last", QVariantMap { { "fullName", "Zawadi" } }, {}, "Zawadi" },
        { "no profile, no account name", std::nullopt, "  ", "there" },
        { "no profile, account name", std::nullopt, "Juma Kassim", "Juma" },
    };
    for (const NameCase& n : names)
        EXPECT_EQ(L::firstName(n.profile, n.account), n.shown) << n.what;
    EXPECT_EQ(L::greetingLine(9, QVariantMap { { "displayName", "Amina" } }, {}, false),
        QString::fromUtf8("Good morning, Amina \U0001F44B"));
}

TEST(DashboardScreenLogicTest, DateLineFromFixedTables)
{
    // 16 March 2026 is a Monday.
    EXPECT_EQ(L::dateLine(QDate(2026, 3, 16), false), QStringLiteral("Mon, 16 Mar"));
    // Here the language changes just the weekday: the month stays "Mar", and the day number has no
    // leading zero.
    EXPECT_EQ(L::dateLine(QDate(2026, 3, 16), true), QStringLiteral("Jt3, 16 Mar"));
    EXPECT_EQ(L::dateLine(QDate(2026, 1, 4), true), QStringLiteral("Jp2, 4 Jan"));
    EXPECT_EQ(L::dateLine(QDate(2026, 12, 5), false), QStringLiteral("Sat, 5 Dec"));
}

TEST(DashboardScreenLogicTest, HeroTextsByRightAndEye)
{
    // A default DashboardRights grants everything, so an owner needs no setup and the lesser roles
    // are made by switching rights off.
    DashboardRights owner;
    DashboardRights cashier;
    cashier.viewFinancialReports = false;
    cashier.viewCustomers = false;
    cashier.manageExpenses = false;
    cashier.viewInventory = false;
    DashboardRights clientsOnly = cashier;
    clientsOnly.viewCustomers = true;
    struct Case {
        const char* what;
        DashboardRights rights;
        bool eyeOpen;
        bool eyeButton;
        const char* balance;
        const char* clients;
        const char* profit;
    };
    // Balance and profit need both the financial right and an open eye; without that right an open
    // eye reveals nothing and there is no eye button. The client count follows the eye only where
    // the button exists: a member with the customer right alone reads "12" at once, since no
    // button could uncover it.
    const Case cases[] = {
        { "owner masked", owner, false, true, "•••• ••••", "••", "••••" },
        { "owner shown", owner, true, true, "-TSh 1,500", "12", "-TSh 250" },
        { "cashier: nothing to reveal", cashier, true, false, "•••• ••••", "••", "••••" },
        { "customers without the money right", clientsOnly, false, false, "•••• ••••", "12", "••••" },
    };
    for (const Case& c : cases) {
        const auto t = L::heroTexts(-1500, 4000, -250, 12, QStringLiteral("Duka la Mama"), c.eyeOpen, c.rights, false);
        EXPECT_EQ(t.eyeButton, c.eyeButton) << c.what;
        EXPECT_EQ(t.balance, QString::fromUtf8(c.balance)) << c.what;
        EXPECT_EQ(t.clients, QString::fromUtf8(c.clients)) << c.what;
        EXPECT_EQ(t.netProfit, QString::fromUtf8(c.profit)) << c.what;
        EXPECT_EQ(t.businessName, QStringLiteral("DUKA LA MAMA"));
    }
    // Strictly below zero counts as a loss, so a profit of exactly 0 is not negative.
    EXPECT_TRUE(L::heroTexts(0, 0, -1, 0, {}, true, owner, false).profitNegative);
    EXPECT_FALSE(L::heroTexts(0, 0, 0, 0, {}, true, owner, false).profitNegative);

    struct NameCase {
        std::optional<QString> name;
        bool swahili;
        const char* shown;
        const char* initial;
    };
    // Only a missing name gets the default in the chosen language. A present name is kept even
    // when empty or blank, but the initial then falls back to "M" so that it is never empty.
    const NameCase names[] = {
        { std::nullopt, false, "MY BUSINESS", "M" },
        { std::nullopt, true, "BIASHARA YANGU", "B" },
        { QString(), false, "", "M" },
        { QStringLiteral("   "), false, "   ", "M" },
        { QStringLiteral("kariakoo"), false, "KARIAKOO", "K" },
    };
    for (const NameCase& n : names) {
        const auto t = L::heroTexts(0, 0, 0, 0, n.name, false, owner, n.swahili);
        EXPECT_EQ(t.businessName, QString::fromUtf8(n.shown));
        EXPECT_EQ(t.initial, QString::fromUtf8(n.initial));
    }
}

TEST(DashboardScreenLogicTest, CardsByRightAndArrangementByWidth)
{
    // The figures hold content for the cards, so a card absent further down is absent because of
    // the rights and not for want of data.
    DashboardFigures f;
    f.lowStockItems = { QVariantMap { { "name", "Sukari" } } };
    f.scopedSaleCount = 2;
    f.topProducts = { { QStringLiteral("Sukari"), 5000 } };
    DashboardRights none;
    none.viewSales = none.viewInventory = none.viewFinancialReports = none.viewCustomers = none.manageExpenses = false;

    const auto owner = L::cards(DashboardRights {}, f, { QStringLiteral("x") });
    EXPECT_TRUE(owner.revenue && owner.insights && owner.performance && owner.lowStock && owner.topPerformers);
    // Insights and recent activity stay without a single right; the other cards checked here each
    // go with a right.
    const auto member = L::cards(none, f, { QStringLiteral("x") });
    EXPECT_FALSE(member.revenue || member.performance || member.lowStock || member.topPerformers);
    EXPECT_TRUE(member.insights);
    EXPECT_TRUE(member.recentActivity);
    // The right alone is not enough: low stock also needs at least one item.
    EXPECT_FALSE(L::cards(DashboardRights {}, DashboardFigures {}, {}).lowStock);

    // 720 is the first width that goes side by side, and the second argument must hold as well,
    // however wide the area is.
    EXPECT_FALSE(L::sideBySide(719, true));
    EXPECT_TRUE(L::sideBySide(720, true));
    EXPECT_FALSE(L::sideBySide(1200, false));
}

TEST(DashboardScreenLogicTest, RatePromptOnlyOverTheDashboardItself)
{
    // The first call meets every condition; each call after it breaks exactly one, so a failure
    // points at the condition at fault.
    EXPECT_TRUE(L::mayShowRatePrompt(true, false, 0, QStringLiteral("/")));
    EXPECT_FALSE(L::mayShowRatePrompt(false, false, 0, QStringLiteral("/")));
    EXPECT_FALSE(L::mayShowRatePrompt(true, true, 0, QStringLiteral("/")));
    EXPECT_FALSE(L::mayShowRatePrompt(true, false, 1, QStringLiteral("/")));
    EXPECT_FALSE(L::mayShowRatePrompt(true, false, 0, QStringLiteral("/sales")));
}

TEST(DashboardScreenLogicTest, PeriodAndChangeTexts)
{
    EXPECT_EQ(L::periodLabel(DashPeriod::month, true), QStringLiteral("Mwezi"));
    EXPECT_EQ(L::comparisonLabel(DashPeriod::week, false), QStringLiteral("vs last week"));
    EXPECT_TRUE(L::comparisonLabel(DashPeriod::year, false).isEmpty());
    // The change text always carries a sign and one decimal, with zero counted as a plus. The
    // badge text below drops the sign: -12.5 reads "12.5%".
    const std::pair<double, const char*> changes[] = { { 12.5, "+12.5%" }, { 0, "+0.0%" }, { -3.2, "-3.2%" },
        { -25, "-25.0%" }, { 100, "+100.0%" } };
    for (const auto& [value, text] : changes)
        EXPECT_EQ(L::changeText(value), QString::fromLatin1(text)) << value;
    EXPECT_EQ(L::badgeText(-12.5), QStringLiteral("12.5%"));
    EXPECT_EQ(L::badgeText(0), QStringLiteral("0.0%"));
    // Amounts are rounded to whole shillings, 999.5 to 1,000, and a minus goes before the
    // currency.
    EXPECT_EQ(L::amountText(999.5), QStringLiteral("TSh 1,000"));
    EXPECT_EQ(L::amountText(-2500), QStringLiteral("-TSh 2,500"));
}

TEST(DashboardScreenLogicTest, SevenDaysPeakAndTones)
{
    const QDate today(2026, 3, 15); // a Sunday
    const QList<double> none { 0, 0, 0, 0, 0, 0, 0 };
    // With no sales the top is 1 and not 0, which leaves the chart a usable scale, and no bar is
    // called the peak.
    EXPECT_EQ(L::chartTop(none), 1.0);
    EXPECT_EQ(L::barTone(6, 6, none), BarTone::selected);
    EXPECT_EQ(L::barTone(2, 6, none), BarTone::plain);
    EXPECT_EQ(L::peakLine(today, none, false), QStringLiteral("Record a sale to start seeing daily trends."));

    const QList<double> twoPeaks { 0, 500, 200, 500, 0, 0, 100 };
    EXPECT_EQ(L::peakIndex(twoPeaks), 1); // the older of two equal days
    // The top leaves room above the highest bar: 500 x 1.22 = 610.
    EXPECT_DOUBLE_EQ(L::chartTop(twoPeaks), 610);
    EXPECT_EQ(L::barTone(1, 6, twoPeaks), BarTone::peak);
    EXPECT_EQ(L::barTone(3, 6, twoPeaks), BarTone::plain);
    // Day 1 is both peak and selected here; selected wins.
    EXPECT_EQ(L::barTone(1, 1, twoPeaks), BarTone::selected);
    // Index 6 is today and index 0 six days earlier, so index 1 is 10 March, a Tuesday.
    EXPECT_EQ(L::peakLine(today, twoPeaks, false), QStringLiteral("Tuesday was your strongest day at TSh 500."));
    EXPECT_EQ(L::peakLine(today, twoPeaks, true), QStringLiteral("Jumanne ilikuwa siku bora kwa TSh 500."));

    QStringList swahili;
    for (int i = 0; i < 7; ++i)
        swahili << L::dayLabel(today, i, false, true);
    EXPECT_EQ(swahili.join(u' '), QStringLiteral("Jt3 Jn4 Jt5 Alh Ijm Jm1 Jp2"));
    EXPECT_TRUE(L::dayLabel(today, 7, false, false).isEmpty());

    EXPECT_EQ(L::sharePercent(1, 3), 33);
    EXPECT_EQ(L::sharePercent(5, 0), 0);
    // A choice past the end moves to the last category, index 1 of two; with no categories there
    // is none to choose.
    EXPECT_EQ(L::selectedCategory(3, 2), 1);
    EXPECT_EQ(L::selectedCategory(0, 0), std::nullopt);
    EXPECT_EQ(L::contributionLine(QStringLiteral("Vinywaji"), 12000, false),
        QStringLiteral("Vinywaji contributed TSh 12,000 this week."));
    EXPECT_EQ(L::contributionLine(QStringLiteral("Vinywaji"), 12000, true),
        QStringLiteral("Vinywaji imechangia TSh 12,000 wiki hii."));
}

TEST(DashboardScreenLogicTest, LowStockCards)
{
    struct Case {
        QVariantMap item;
        bool out;
        const char* label;
        const char* line;
    };
    // Zero or less is out, anything above is low. Missing fields get defaults, 5 for the reorder
    // point and "pcs" for the unit; "stock" stands in for a missing "currentStock", and 4.7 is cut
    // to 4, not rounded.
    const Case cases[] = {
        { { { "name", "Sukari" }, { "currentStock", 0 } }, true, "Out", "0 / 5 pcs" },
        { { { "name", "Chumvi" }, { "currentStock", -2 }, { "reorderPoint", 3 } }, true, "Out", "-2 / 3 pcs" },
        { { { "name", "Mchele" }, { "currentStock", 3 } }, false, "Low", "3 / 5 pcs" },
        { { { "name", "Maziwa" }, { "stock", 4.7 }, { "unit", "l" } }, false, "Low", "4 / 5 l" },
    };
    for (const Case& c : cases) {
        const LowStockCard card = L::lowStockCard(c.item, false);
        EXPECT_EQ(card.out, c.out) << card.name.toStdString();
        EXPECT_EQ(card.label, QString::fromLatin1(c.label));
        EXPECT_EQ(card.stockLine, QString::fromLatin1(c.line));
    }
    EXPECT_EQ(L::lowStockCard({ { "currentStock", 0 } }, true).label, QStringLiteral("Imekwisha"));
}

TEST(DashboardScreenLogicTest, RecentActivityHeadings)
{
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0));
    const auto row = [](std::optional<QDateTime> date) {
        DashActivityRow r;
        r.title = QStringLiteral("Asha");
        r.amount = QStringLiteral("+TSh 1,000");
        r.date = date;
        return r;
    };
    // Midnight sharp belongs to the new day, and a row without a date lands under "Earlier".
    const std::vector<DashActivityRow> rows = { row(QDateTime(QDate(2026, 3, 15), QTime(9, 0))),
        row(QDateTime(QDate(2026, 3, 15), QTime(0, 0))), row(QDateTime(QDate(2026, 3, 14), QTime(18, 0))),
        row(QDateTime(QDate(2026, 3, 12), QTime(8, 0))), row(std::nullopt) };
    QStringList headings;
    int items = 0;
    // Headings and rows come in one list. The two rows of today share a heading, so five rows give
    // four headings and nine entries.
    for (const ActivityDisplayRow& d : L::displayList(rows, now, false)) {
        if (d.heading)
            headings << d.label;
        else
            ++items;
    }
    EXPECT_EQ(headings, (QStringList { "Today", "Yesterday", "This Week", "Earlier" }));
    EXPECT_EQ(items, 5);
}

} // namespace
} // namespace kivora

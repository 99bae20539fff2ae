// What the home page's lower cards and a member's rights make of the figures.

#include "features/dashboard/domain/dashboard_figures.h"

#include <QVariantList>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Checks the recent activity rows, their day headings, the month's best products and customers,
// and how a member's rights thin out the figures, all without a database. Sales and items start as
// maps, pass through fromMap into DashboardInputs, and Dashboard::compute turns them into the
// figures compared here. The time is handed in with the inputs, so the expected dates hold on
// whatever day the tests run.
const QDateTime kNow(QDate(2026, 3, 15), QTime(10, 0)); // local time
const QDate kToday = kNow.date();

// The extra values are laid over the defaults, since insert replaces what is stored under the same
// key; that is how a test gives a sale a date unlike its creation time. Without them both are the
// same moment, and a total of 1000 gets the number INV-1000.
QVariantMap sale(const char* status, double total, QDateTime created, QVariantMap extra = {})
{
    QVariantMap m { { "status", QString::fromLatin1(status) }, { "totalAmount", total },
        { "date", created.toString(Qt::ISODate) }, { "createdAt", created.toString(Qt::ISODate) },
        { "invoiceNumber", QStringLiteral("INV-%1").arg(int(total)) } };
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// The inputs are an owner's with default rights, so nothing is held back until a test changes
// them. Expenses come before items in the arguments.
DashboardInputs inputs(const QList<QVariantMap>& sales, std::vector<DashExpense> expenses = {},
    const QList<QVariantMap>& items = {})
{
    DashboardInputs in;
    for (const QVariantMap& s : sales)
        in.sales.push_back(DashSale::fromMap(s));
    for (const QVariantMap& i : items)
        in.items.push_back(DashItem::fromMap(i));
    in.expenses = std::move(expenses);
    in.isOwner = true;
    in.visibleCustomers = 4;
    in.now = kNow;
    return in;
}

QStringList titles(const std::vector<DashActivityRow>& rows)
{
    QStringList out;
    for (const DashActivityRow& r : rows)
        out << r.title + QStringLiteral(" ") + r.amount;
    return out;
}

TEST(DashboardActivity, TheFiveNewestRowsOfSalesAndExpenses)
{
    const QDateTime at9(kToday, QTime(9, 0));
    QList<QVariantMap> sales;
    for (int i = 1; i <= 6; ++i)
        sales << sale("paid", 1000 * i, at9.addDays(-i), { { "customerName", QStringLiteral("C%1").arg(i) } });
    // A customer name made of spaces counts as none, so the row reads Walk-in.
    sales << sale("paid", 12000, at9, { { "customerName", "  " }, { "invoiceNumber", "INV-9" } });
    // The draft is newer than every sale here and the quotation as new as the latest, yet neither
    // may appear among the rows.
    sales << sale("draft", 50, at9.addSecs(60)) << sale("paid", 60, at9, { { "type", "quotation" } });
    // Nine rows qualify, seven sales and two expenses, so C3 to C6 fall off the end. A rejected
    // expense is still shown as activity, and a blank category gives the title Expense.
    const DashboardFigures f = Dashboard::compute(inputs(sales,
        { { 5000, "2026-03-15", "approved", "Rent" }, { 700, "2026-03-16", "rejected", "  " } }));
    // Tomorrow's expense first, then today's sale at 09:00 above today's expense (midnight).
    EXPECT_EQ(titles(f.recentActivity),
        (QStringList { "Expense -TSh 700", "Walk-in +TSh 12,000", "Rent -TSh 5,000", "C1 +TSh 1,000",
            "C2 +TSh 2,000" }));
    EXPECT_EQ(f.recentActivity[0].subtitle, QStringLiteral("Expense  2026-03-16"));
    EXPECT_EQ(f.recentActivity[1].subtitle, QStringLiteral("INV-9"));
    EXPECT_EQ(f.recentActivity[1].kind, DashActivityRow::Kind::sale);
    EXPECT_EQ(f.recentActivity[2].kind, DashActivityRow::Kind::expense);
}

TEST(DashboardActivity, UndatedRowsComeLastAndOnlyToFillTheFive)
{
    // The sale's own date is readable and falls today, but its creation time is not readable. The
    // rows are ordered by creation time without falling back on the date, otherwise this one would
    // come first.
    QVariantMap noCreation = sale("paid", 300, QDateTime(kToday, QTime(8, 0)), { { "createdAt", "someday" } });
    noCreation.remove("invoiceNumber");
    const DashboardFigures few = Dashboard::compute(inputs({ noCreation, sale("paid", 100, kNow.addDays(-1)) }, {}));
    ASSERT_EQ(few.recentActivity.size(), 2u);
    EXPECT_EQ(few.recentActivity[1].title, QStringLiteral("Walk-in"));
    EXPECT_EQ(few.recentActivity[1].subtitle, QStringLiteral("Sale"));
    EXPECT_EQ(Dashboard::groupLabel(few.recentActivity[1].date, kNow, false), QStringLiteral("Earlier"));

    // The undated sale goes in first, so its place in the input cannot be what pushes it out.
    QList<QVariantMap> many { noCreation };
    for (int i = 1; i <= 5; ++i)
        many << sale("paid", i, kNow.addDays(-i));
    const DashboardFigures full = Dashboard::compute(inputs(many));
    ASSERT_EQ(full.recentActivity.size(), 5u);
    for (const DashActivityRow& r : full.recentActivity)
        EXPECT_TRUE(r.date.has_value());
}

TEST(DashboardActivity, GroupLabels)
{
    struct Case {
        std::optional<QDateTime> date;
        const char* english;
        const char* swahili;
    };
    // Labels go by calendar days, not by hours passed. Yesterday at 23:59 is only ten hours back,
    // and noon eight days ago is 7 days and 22 hours back, which would still be This Week if whole
    // elapsed days were counted.
    const Case cases[] = {
        { QDateTime(kToday, QTime(0, 0)), "Today", "Leo" },
        { QDateTime(kToday.addDays(-1), QTime(23, 59)), "Yesterday", "Jana" },
        { QDateTime(kToday.addDays(-3), QTime(12, 0)), "This Week", "Wiki Hii" },
        { QDateTime(kToday.addDays(-7), QTime(12, 0)), "This Week", "Wiki Hii" },
        { QDateTime(kToday.addDays(-8), QTime(12, 0)), "Earlier", "Mapema" },
        { QDateTime(kToday.addDays(1), QTime(0, 0)), "This Week", "Wiki Hii" },
        { std::nullopt, "Earlier", "Mapema" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dashboard::groupLabel(c.date, kNow, false), QString::fromLatin1(c.english));
        EXPECT_EQ(Dashboard::groupLabel(c.date, kNow, true), QString::fromLatin1(c.swahili));
    }
}

TEST(DashboardActivity, TopPerformersOfTheMonth)
{
    const QDateTime thisMonth(QDate(2026, 3, 2), QTime(9, 0));
    // Names are trimmed but keep their case, so these are two products: the 400 joins the next
    // sale's 800 under Soda, and soda stays at 100.
    const QVariantList lines { QVariantMap { { "name", " Soda " }, { "total", 400 } },
        QVariantMap { { "name", "soda" }, { "total", 100 } } };
    // Created in March but dated in February: the date decides the month, so the 9,000 must not
    // show up under Soda or as a customer.
    QVariantMap lastMonthCreatedNow = sale("paid", 9000, thisMonth, { { "date", "2026-02-27T09:00:00" },
        { "customerName", "Old" }, { "items", QVariantList { QVariantMap { { "name", "Soda" }, { "total", 9000 } } } } });
    const DashboardFigures f = Dashboard::compute(inputs({
        sale("paid", 500, thisMonth, { { "items", lines }, { "customerName", "Asha" } }),
        sale("partial", 800, thisMonth, { { "amountPaid", 100 }, { "customerName", "Asha" },
            { "items", QVariantList { QVariantMap { { "name", "Soda" }, { "total", 800 } } } } }),
        sale("paid", 300, thisMonth, { { "type", "quotation" }, { "customerName", "Quote" } }),
        sale("draft", 300, thisMonth, { { "customerName", "Draft" } }),
        sale("paid", 200, thisMonth.addDays(20), { { "customerName", "Later" } }),
        lastMonthCreatedNow,
    }));
    using Entries = std::vector<std::pair<QString, double>>;
    EXPECT_EQ(f.topProducts, (Entries { { "Soda", 1200 }, { "soda", 100 } }));
    // 500 and 800 make 1,300, because a partly paid sale counts in full and not by the 100
    // received. The sale of 22 March counts although that day is still to come.
    EXPECT_EQ(f.topCustomers, (Entries { { "Asha", 1300 }, { "Later", 200 } }));
    // This count takes in all six maps, including the quotation, the draft and the February sale.
    EXPECT_EQ(f.scopedSaleCount, 6);
}

// What each right leaves of one busy business's figures.
TEST(DashboardActivity, FiguresAMemberMayNotSeeAreLeftOut)
{
    struct Case {
        const char* who;
        DashboardRights rights;
        bool money, clients, sales, stock, saleRows, expenseRows;
        QStringList insightStarts;
    };
    const DashboardRights owner;
    // The flags are filled by position, so reordering the fields of DashboardRights would silently
    // change what these members may see.
    const DashboardRights cashier { true, false, false, false, false };
    const DashboardRights storekeeper { false, true, false, false, false };
    const DashboardRights accountant { false, false, true, true, true };
    // The owner qualifies for more insights than the three shown. The last two kinds surface only
    // for the accountant, whose missing rights remove the ones that come before them.
    const Case cases[] = {
        { "owner", owner, true, true, true, true, true, true,
            { "Sales increased", "Your top 3", "1 product" } },
        { "cashier", cashier, false, false, true, false, true, false, { "Sales increased", "Your top 3" } },
        { "storekeeper", storekeeper, false, false, false, true, false, false, { "1 product" } },
        { "accountant", accountant, true, true, false, false, false, true,
            { "You have", "Business is profitable" } },
    };
    const QDateTime at(kToday, QTime(9, 0));
    // The last seven days hold 6,500 against 1,000 in the seven before, which gives the rise. A, B
    // and C hold 6,000 of the month's 7,500, or 80%. The partial sale leaves 400 owed for the
    // accountant's first insight.
    const QList<QVariantMap> sales {
        sale("paid", 3000, at, { { "customerName", "A" } }), sale("paid", 2000, at, { { "customerName", "B" } }),
        sale("paid", 1000, at, { { "customerName", "C" } }),
        sale("paid", 1000, at.addDays(-8)), sale("partial", 500, at.addDays(-1), { { "amountPaid", 100 } }),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        DashboardInputs in = inputs(sales, { { 400, "2026-03-10", "approved", "Rent" } },
            { { { "id", "p1" }, { "currentStock", 2 }, { "reorderPoint", 5 } } });
        in.rights = c.rights;
        in.accountsBalance = 9000;
        const DashboardFigures f = Dashboard::compute(in);
        EXPECT_EQ(f.totalBalance != 0 && f.netProfit != 0 && f.totalExpenses != 0, c.money);
        EXPECT_EQ(f.clientCount != 0, c.clients);
        EXPECT_EQ(f.periodRevenue != 0 && !f.dailySales.isEmpty() && !f.categorySales.empty()
                && !f.topCustomers.empty(),
            c.sales);
        EXPECT_EQ(!f.lowStockItems.isEmpty(), c.stock);
        bool saleRows = false, expenseRows = false;
        // The conditional yields one of the two variables itself, not a copy, so the assignment
        // sets that flag.
        for (const DashActivityRow& r : f.recentActivity)
            (r.kind == DashActivityRow::Kind::sale ? saleRows : expenseRows) = true;
        EXPECT_EQ(saleRows, c.saleRows);
        EXPECT_EQ(expenseRows, c.expenseRows);
        // The sizes have to match before the loop, which uses one index for both lists.
        ASSERT_EQ(f.insights.size(), c.insightStarts.size());
        for (qsizetype i = 0; i < f.insights.size(); ++i)
            EXPECT_TRUE(f.insights[i].startsWith(c.insightStarts[i])) << f.insights[i].toStdString();
    }
}

} // namespace

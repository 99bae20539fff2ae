// The home page's figures over sale, item and expense maps, against a fixed clock.

#include "features/dashboard/domain/dashboard_figures.h"

#include <QVariantList>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Checks the sums behind the home page: revenue, money owed, profit, cost of goods, categories,
// low stock, insights and number texts. The helpers turn maps into DashboardInputs through
// fromMap, and Dashboard::compute works the figures out from these inputs alone, with the clock
// among them. A test can therefore change the period or the time on the same inputs and compute
// again. Amounts are picked so that a row counted in the wrong place changes the expected sum.
const QDateTime kNow(QDate(2026, 3, 15), QTime(10, 0)); // a Sunday, local time

// The sale gets a date at 09:00 but no creation time, customer, lines or amount paid unless the
// extra values add them; these also replace a default under the same key.
QVariantMap sale(const char* status, double total, QDate day, QVariantMap extra = {})
{
    QVariantMap m { { "status", QString::fromLatin1(status) }, { "totalAmount", total },
        { "date", QDateTime(day, QTime(9, 0)).toString(Qt::ISODate) } };
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Items come before expenses in the arguments. The inputs are an owner's, so sales are not
// narrowed to one member unless a test says so.
DashboardInputs inputs(const QList<QVariantMap>& sales, const QList<QVariantMap>& items = {},
    std::vector<DashExpense> expenses = {})
{
    DashboardInputs in;
    for (const QVariantMap& s : sales)
        in.sales.push_back(DashSale::fromMap(s));
    for (const QVariantMap& i : items)
        in.items.push_back(DashItem::fromMap(i));
    in.expenses = std::move(expenses);
    in.isOwner = true;
    in.now = kNow;
    return in;
}

const QDate kToday = kNow.date();

TEST(DashboardFigures, ClassificationDecidesWhatCountsWhere)
{
    // Three of the six count as confirmed: the paid one, the partial one and the one without a
    // status, 1,000 + 800 + 400 = 2,200.
    const DashboardFigures f = Dashboard::compute(inputs({
        sale("Paid", 1000, kToday, { { "amountPaid", 1000 } }),
        sale("Paid", 500, kToday, { { "type", "quotation" }, { "amountPaid", 200 } }),
        sale("draft", 300, kToday, { { "amountPaid", 50 } }),
        sale("Cancelled", 300, kToday),
        sale("partial", 800, kToday, { { "amountPaid", 300 } }),
        { { "totalAmount", 400 }, { "date", QDateTime(kToday, QTime(8, 0)).toString(Qt::ISODate) } }, // no status: Pending
    }));
    EXPECT_DOUBLE_EQ(f.totalRevenue, 2200); // every confirmed sale, paid or not
    // 1,000 + 200 + 50 + 300, so money taken on a quotation or a draft is included although its
    // sale is not revenue.
    EXPECT_DOUBLE_EQ(f.amountCollected, 1550); // every map's amount paid
    // The partial sale owes 800 less 300 and the one without a status its full 400. What is unpaid
    // on the quotation and the draft is not owed.
    EXPECT_DOUBLE_EQ(f.outstandingReceivables, 500 + 400);
    EXPECT_DOUBLE_EQ(f.todayRevenue, 2200);
}

// The card's money: the balance is what the accounts hold; the profit is the period's, on sales
// without VAT, net of the goods' cost and of returns; a change from nothing is not shown.
TEST(DashboardFigures, HeroFiguresFollowTheBooks)
{
    // The cost stands on the line itself, so these sales need no item to look it up in: 4 at 100
    // make 400.
    const QVariantList lines { QVariantMap { { "productId", "p1" }, { "quantity", 4 }, { "costPrice", 100 } } };
    // Of the second sale's 2,360, half was returned. That leaves 1,000 of its 2,000 without VAT,
    // and 200 of the 400 its goods cost.
    DashboardInputs in = inputs({ sale("paid", 1180, kToday, { { "vatAmount", 180 }, { "items", lines } }),
                                    sale("paid", 2360, kToday.addDays(-2),
                                        { { "vatAmount", 360 }, { "returnedAmount", 1180 }, { "items", lines } }),
                                    sale("paid", 5000, kToday.addDays(-20)) },
        {},
        { { 300, kToday.toString(Qt::ISODate), "approved", "Rent" },
            { 1000, kToday.toString(Qt::ISODate), "approved", "Taxes", "VAT" } });
    in.accountsBalance = 244770;
    in.period = DashPeriod::week;
    const DashboardFigures f = Dashboard::compute(in);
    EXPECT_DOUBLE_EQ(f.totalBalance, 244770);
    // 1,000 - 400 + (1,000 - 200) - 300; the VAT paid over is no expense.
    EXPECT_DOUBLE_EQ(f.netProfit, 1000 - 400 + 800 - 300);
    // 1,000 from each of the two sales, after VAT and the return. The 5,000 of twenty days ago
    // lies before both this week and the one compared with it.
    EXPECT_DOUBLE_EQ(f.weekRevenue, 2000);
    EXPECT_FALSE(f.weekHasBase); // nothing in the seven days before
    in.period = DashPeriod::today;
    const DashboardFigures today = Dashboard::compute(in);
    // The sale of two days ago drops out, while both expenses are dated today and only the rent of
    // 300 counts.
    EXPECT_DOUBLE_EQ(today.netProfit, 1000 - 400 - 300);
    EXPECT_FALSE(today.periodHasBase); // nothing yesterday
    in.period = DashPeriod::month;
    EXPECT_TRUE(Dashboard::compute(in).periodHasBase); // February had 5,000
}

// "Business is profitable this month" speaks of the month's net profit as the profit and loss
// works it: after the goods' cost, without VAT, and not counting VAT paid over.
TEST(DashboardFigures, TheProfitableInsightFollowsTheMonthsNetProfit)
{
    const auto lines = [](double cost) {
        return QVariantList { QVariantMap { { "productId", "p1" }, { "quantity", 1 }, { "costPrice", cost } } };
    };
    const QString today = kToday.toString(Qt::ISODate);
    const struct {
        const char* name;
        // The goods' cost is the one value of the sale that differs between cases; its revenue
        // stays at 10,000.
        double cost;
        std::vector<DashExpense> expenses;
        bool profitable;
    } cases[] = {
        // 11,800 with 1,800 VAT: 10,000 of revenue.
        { "a margin left", 6000, { { 3000, today, "approved", "Rent" } }, true },
        { "eaten by the goods' cost", 7000, { { 3000, today, "approved", "Rent" } }, false },
        { "VAT paid over is no expense", 6000, { { 3000, today, "approved", "Rent" }, { 1800, today, "approved", "Taxes", "VAT" } }, true },
        { "last month's rent is not this month's", 9000, { { 3000, "2026-02-27", "approved", "Rent" } }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 50,000 of February would turn the second case into a profit if it leaked into the
        // month. That case comes to 10,000 - 7,000 - 3,000 = 0, and breaking even is not
        // profitable.
        DashboardInputs in = inputs(
            { sale("paid", 11800, kToday, { { "vatAmount", 1800 }, { "items", lines(c.cost) } }),
                sale("paid", 50000, QDate(2026, 2, 20)) },
            {}, c.expenses);
        in.period = DashPeriod::month;
        const DashboardFigures f = Dashboard::compute(in);
        EXPECT_EQ(f.insights.contains(QStringLiteral("Business is profitable this month — great work!")), c.profitable)
            << f.insights.join(u'|').toStdString();
        // The text and the figure are checked against the same flag, so the two cannot drift apart
        // while the period is the month.
        EXPECT_EQ(f.netProfit > 0, c.profitable);
    }
}

TEST(DashboardFigures, WindowsFollowTheCalendar)
{
    // Each sale is a different power of ten, so the digits of a sum tell which sales are in it:
    // 111 is the first three and nothing else.
    const DashboardFigures f = Dashboard::compute(inputs({
        sale("paid", 1, kToday.addDays(3)), // future: today, week, month, year; not daily
        sale("paid", 10, kToday.addDays(-1)),
        sale("paid", 100, kToday.addDays(-6)),
        sale("paid", 1000, kToday.addDays(-7)),
        sale("paid", 10000, kToday.addDays(-13)),
        sale("paid", 100000, QDate(2026, 2, 28)),
        sale("paid", 1000000, QDate(2025, 12, 31)),
    }));
    EXPECT_DOUBLE_EQ(f.todayRevenue, 1);
    // A week is today and the six days before it, so the sale six days back is in and the one
    // seven days back is not.
    EXPECT_DOUBLE_EQ(f.weekRevenue, 111);
    EXPECT_DOUBLE_EQ(f.yesterdayRevenue, 10);
    // 1,000 from seven days back and 10,000 from thirteen: both ends of the earlier week belong to
    // it.
    EXPECT_DOUBLE_EQ(f.previousWeekRevenue, 11000);
    EXPECT_TRUE(f.weekHasBase);
    EXPECT_DOUBLE_EQ(f.monthRevenue, 11111);
    EXPECT_DOUBLE_EQ(f.lastMonthRevenue, 100000);
    EXPECT_DOUBLE_EQ(f.yearRevenue, 111111);
    // The keys run from 0, six days ago, to 6, today. Here each day stands for itself, unlike
    // todayRevenue, which takes in later dates.
    EXPECT_EQ(f.dailySales.value(6), 0); // the future sale is left out
    EXPECT_EQ(f.dailySales.value(5), 10);
    EXPECT_EQ(f.dailySales.value(0), 100);

    // On 1 January last month is December of the year before; the year compares with nothing.
    DashboardInputs january = inputs({ sale("paid", 7, QDate(2025, 12, 5)), sale("paid", 3, QDate(2026, 1, 1)) });
    // Subtracting one from January has to step the year back as well, or the sale of December 2025
    // would be missed.
    january.now = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    january.period = DashPeriod::year;
    const DashboardFigures j = Dashboard::compute(january);
    EXPECT_DOUBLE_EQ(j.lastMonthRevenue, 7);
    EXPECT_DOUBLE_EQ(j.periodChangePercent, 100);
    // Nothing to nothing is no change, while any rise from nothing, 50 here, reads as 100 because
    // there is no base to divide by.
    EXPECT_DOUBLE_EQ(Dashboard::percentChange(0, 0), 0);
    EXPECT_DOUBLE_EQ(Dashboard::percentChange(50, 0), 100);
}

TEST(DashboardFigures, CostOfGoodsPrefersTheLinesOwnCost)
{
    // Three ways a line can name its product, quantity and cost. The first and third take the cost
    // from item p1, where it is the text TSh 150.
    const QVariantList lines { QVariantMap { { "productId", "p1" }, { "quantity", 2 } },
        QVariantMap { { "productId", "p2" }, { "qty", 3 }, { "costPrice", 0 } }, // present 0 stops the fallback
        QVariantMap { { "inventoryItemId", "p1" } } }; // quantity 1
    DashboardInputs in = inputs({ sale("paid", 1000, kToday, { { "items", lines } }) },
        { { { "id", "p1" }, { "costPrice", "TSh 150" } }, { { "id", "p2" }, { "buyingPrice", 90 } } },
        { { 100, "2026-03-02", "approved" }, { 50, "2026-02-27", "Rejected" }, { 30, "2026-03-03", "rejected" } });
    in.period = DashPeriod::month;
    const DashboardFigures f = Dashboard::compute(in);
    EXPECT_DOUBLE_EQ(f.costOfGoodsSold, 2 * 150 + 0 + 150);
    // 100 + 50: the capitalised "Rejected" is not matched, so it counts. The month's figure is 100
    // because that expense is from February.
    EXPECT_DOUBLE_EQ(f.totalExpenses, 150); // only "rejected" is left out
    EXPECT_DOUBLE_EQ(f.monthExpenses, 100);
    EXPECT_DOUBLE_EQ(f.netProfit, 1000 - 450 - 100); // the month's
}

TEST(DashboardFigures, CategoriesShareTheNetTotalAndFoldTheTail)
{
    const QVariantList zeroLines { QVariantMap { { "productId", "a" } }, QVariantMap { { "productId", "b" } } };
    // The lines come to 200 each, 400 for a sale of 800, so both are doubled to share what was
    // really charged. Product c has no item, and its category comes from the line with the spaces
    // trimmed.
    const QVariantList priced { QVariantMap { { "productId", "a" }, { "unitPrice", 100 }, { "quantity", 2 } },
        QVariantMap { { "productId", "c" }, { "total", 200 }, { "categoryName", " Drinks " } } };
    const DashboardFigures f = Dashboard::compute(inputs(
        { sale("paid", 800, kToday, { { "items", priced } }), sale("paid", 100, kToday, { { "items", zeroLines } }) },
        { { { "id", "a" }, { "categoryName", "Food" } }, { { "id", "b" }, { "category", "Soap" } } }));
    // The shares are 450, 400 and 50, largest first, and add up to the 900 of the two sales. The
    // second sale's lines carry no price, so its 100 is split evenly.
    ASSERT_EQ(f.categorySales.size(), 3u);
    EXPECT_EQ(f.categorySales[0], std::pair(QString("Food"), 450.0)); // 400 scaled from 200, plus 50 spread
    EXPECT_EQ(f.categorySales[1], std::pair(QString("Drinks"), 400.0));
    EXPECT_EQ(f.categorySales[2], std::pair(QString("Soap"), 50.0));

    QList<QVariantMap> five;
    // These sales have no lines, so the category comes from the sale itself.
    for (int i = 0; i < 5; ++i)
        five << sale("paid", 100 * (i + 1), kToday, { { "category", QStringLiteral("C%1").arg(i) } });
    const auto four = Dashboard::compute(inputs(five.mid(0, 4))).categorySales;
    EXPECT_EQ(four.size(), 4u);
    const auto folded = Dashboard::compute(inputs(five)).categorySales;
    ASSERT_EQ(folded.size(), 4u);
    // Four categories are shown as they are, but with five only the largest three keep their
    // names: 500, 400 and 300 stay, and 200 + 100 fold into Other.
    EXPECT_EQ(folded[3], std::pair(QString("Other"), 300.0));
}

TEST(DashboardFigures, LowStockAndScope)
{
    // Without a reorder point a stock of 5 is low and 6 is not. An item standing exactly at its
    // point is low too, so c with 0 and 0 is listed. A service never is, whatever its stock says.
    const DashboardFigures f = Dashboard::compute(inputs({},
        { { { "id", "a" }, { "currentStock", 5 } }, { { "id", "b" }, { "currentStock", 6 } },
            { { "id", "c" }, { "currentStock", 0 }, { "reorderPoint", 0 } },
            { { "id", "s" }, { "currentStock", 0 }, { "productType", "service" } } }));
    QStringList low;
    for (const QVariantMap& m : f.lowStockItems)
        low << m.value("id").toString();
    EXPECT_EQ(low, (QStringList { "a", "c" }));

    DashboardInputs own = inputs({ sale("paid", 10, kToday, { { "createdBy", "u1" } }), sale("paid", 20, kToday, { { "createdBy", "u2" } }) },
        {}, { { 5, "2026-03-01", "approved" } });
    own.isOwner = false;
    own.scope = DataScope::own;
    own.uid = "u1";
    const DashboardFigures mine = Dashboard::compute(own);
    EXPECT_TRUE(mine.ownRecordsOnly);
    // Only the sale u1 created is left of the 30.
    EXPECT_DOUBLE_EQ(mine.totalRevenue, 10);
    EXPECT_DOUBLE_EQ(mine.totalExpenses, 5); // expenses are not scoped
}

TEST(DashboardFigures, InsightsInOrderAtMostThree)
{
    struct Case {
        const char* name;
        double previousWeek, week;
        bool expectTrend;
    };
    // The bound is five percent and includes it: 100 to 105 makes the insight, 1,000 to 1,049 does
    // not.
    for (const Case& c : { Case { "five percent", 100, 105, true }, Case { "4.9 percent", 1000, 1049, false } }) {
        SCOPED_TRACE(c.name);
        const QStringList texts = Dashboard::insights(0, {}, {}, c.previousWeek, 0, 0, c.week, kNow, false);
        EXPECT_EQ(!texts.isEmpty(), c.expectTrend);
    }
    // Three named customers holding 39.6 % read 40 and make the insight.
    QList<QVariantMap> month;
    // The three hold 396 of the month's 1,000. The largest share, 604, belongs to no name and must
    // not be taken for a top customer.
    for (const auto& [name, amount] : { std::pair { "A", 132.0 }, { "B", 132.0 }, { "C", 132.0 }, { "", 604.0 } })
        month << sale("paid", amount, kToday, { { "customerName", QString::fromLatin1(name) } });
    DashboardInputs in = inputs(month, { { { "id", "x" }, { "currentStock", 0 } } });
    // Dated last month, the sale leaves the 1,000 unchanged, but its 50 is still owed: receivables
    // are not limited to a period. The paid sales owe nothing even without an amount paid.
    in.sales.push_back(DashSale::fromMap(sale("pending", 50, kToday.addMonths(-1))));
    const DashboardFigures f = Dashboard::compute(in);
    // The week before has no sales, so no trend takes the first place. The month's profit would
    // qualify as well, but the list stops at three.
    ASSERT_EQ(f.insights.size(), 3);
    EXPECT_EQ(f.insights[0], "Your top 3 customers account for 40% of this month's revenue.");
    EXPECT_EQ(f.insights[1], "1 product is out of stock. Reorder to avoid lost sales.");
    EXPECT_EQ(f.insights[2], "You have TSh 50 in outstanding receivables. Follow up to improve cash flow.");
}

TEST(DashboardFigures, NumberTexts)
{
    EXPECT_EQ(Dashboard::wholeNumber(1234567.6), "1,234,568");
    // The sign is dropped and the half rounds away from zero, so a caller that needs the minus has
    // to add it.
    EXPECT_EQ(Dashboard::wholeNumber(-2.5), "3");
    EXPECT_EQ(Dashboard::compactAmount(-1500), "-TSh 1,500");
    EXPECT_EQ(Dashboard::compactAmount(0), "TSh 0");
    // The sign comes from the amount before rounding, so a small negative keeps its minus although
    // the digits read 0.
    EXPECT_EQ(Dashboard::compactAmount(-0.4), "-TSh 0");
    // The currency text and the thousands comma are skipped, which is what lets a cost stored as
    // TSh 150 be used in sums.
    EXPECT_DOUBLE_EQ(Dashboard::numericValue(QStringLiteral("TSh 1,200")), 1200);
}

} // namespace

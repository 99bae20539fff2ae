/*
 * Runs the real report providers against a database and checks when they read, recompute and let
 * go of the rows. A test inserts sales and expenses, opens a report by listening to its provider,
 * calls settle() so that pending work is done, and then reads the result. Changes to the rows,
 * period, business or rights are made while the report is open, and each needs another settle()
 * before the next read.
 */
#include "reports_provider_fixture.h"

#include "features/reports/data/reports_providers.h"

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

class ReportsProvidersTest : public ReportsProviderTest {
protected:
    // Keeps the report alive as a screen would and counts the reads of the rows.
    template <class P> Subscription open(const P& provider)
    {
        // The callback does nothing, because the tests read the value themselves; listening is
        // what counts as an open report.
        return c().listen(provider, &owner_, [](const auto&, const auto&) {}, true);
    }
    int reads() const { return reads_; }
    void countReads()
    {
        // Only states that carry data are counted, so a loading state in between does not add a
        // read. Call this before opening a report, or its first read may be missed. This listener
        // also keeps the sources alive, so it does not suit a test that expects them to be
        // released.
        readCounter_ = c().listen(reportSourcesProvider(false), &owner_,
            [this](const auto&, const auto& next) {
                if (next.isData())
                    ++reads_;
            });
    }

    QObject owner_;
    Subscription readCounter_;
    int reads_ = 0;
};

TEST_F(ReportsProvidersTest, ASaleWhileTheReportIsOpenUpdatesIt)
{
    addSale(QStringLiteral("s1"), QStringLiteral("2026-03-02T10:00:00"), QStringLiteral("paid"), 10000, 1800);
    addExpense(QStringLiteral("e1"), QStringLiteral("2026-03-03"), QStringLiteral("Rent"), 4000);
    const Subscription s = open(pnlReportProvider);
    settle();
    PnlReport r = c().read(pnlReportProvider);
    EXPECT_DOUBLE_EQ(r.totalRevenue, 8200); // without its VAT
    EXPECT_DOUBLE_EQ(r.totalExpenses, 4000);
    EXPECT_DOUBLE_EQ(r.vatCollected, 1800);
    EXPECT_EQ(r.invoiceCount, 1);

    // A completed sale counts as revenue although no money is booked for it: 8200 + 5000 = 13200,
    // less the 4000 of rent leaves 9200.
    addSale(QStringLiteral("s2"), QStringLiteral("2026-03-10T10:00:00"), QStringLiteral("completed"), 5000);
    settle();
    r = c().read(pnlReportProvider);
    EXPECT_DOUBLE_EQ(r.totalRevenue, 13200);
    EXPECT_EQ(r.invoiceCount, 2);
    EXPECT_DOUBLE_EQ(r.netProfit, 9200);
}

TEST_F(ReportsProvidersTest, NothingIsReadWhileNoReportIsOpen)
{
    addSale(QStringLiteral("s1"), QStringLiteral("2026-03-02T10:00:00"), QStringLiteral("paid"), 10000);
    settle();
    EXPECT_FALSE(c().exists(reportSourcesProvider(false)));
    {
        // The scope stands for a visit to the screen. The report and the shared sources are
        // expected to be gone only after the close and the settle() that follows it.
        const Subscription s = open(balanceSheetProvider);
        settle();
        EXPECT_TRUE(c().exists(reportSourcesProvider(false)));
        s.close();
    }
    settle();
    EXPECT_FALSE(c().exists(reportSourcesProvider(false)));
    EXPECT_FALSE(c().exists(balanceSheetProvider));
}

TEST_F(ReportsProvidersTest, WithoutTheRightEveryFigureIsZero)
{
    addSale(QStringLiteral("s1"), QStringLiteral("2026-03-02T10:00:00"), QStringLiteral("paid"), 10000, 1800);
    addSale(QStringLiteral("s2"), QStringLiteral("2026-03-02T10:00:00"), QStringLiteral("unpaid"), 7000);
    const Subscription a = open(pnlReportProvider);
    const Subscription b = open(balanceSheetProvider);
    const Subscription v = open(vatSummaryProvider);
    settle();
    ASSERT_DOUBLE_EQ(c().read(pnlReportProvider).totalRevenue, 8200 + 7000);
    ASSERT_DOUBLE_EQ(c().read(balanceSheetProvider).accountsReceivable, 7000);

    // The member has no rights but the full data scope, so the zeros come from the missing right
    // and not from a narrower set of rows. The trend must still hold its six months, only without
    // amounts.
    reportsRights.set(c(), PermissionService::forMember({}, DataScope::all));
    settle();
    EXPECT_DOUBLE_EQ(c().read(pnlReportProvider).totalRevenue, 0);
    EXPECT_DOUBLE_EQ(c().read(balanceSheetProvider).accountsReceivable, 0);
    EXPECT_DOUBLE_EQ(c().read(vatSummaryProvider).outputVat, 0);
    EXPECT_EQ(c().read(pnlReportProvider).monthlyTrend.size(), 6);
}

TEST_F(ReportsProvidersTest, AnotherBusinessSeesNoneOfTheShopsRows)
{
    addSale(QStringLiteral("s1"), QStringLiteral("2026-03-02T10:00:00"), QStringLiteral("paid"), 10000);
    const Subscription a = open(pnlReportProvider);
    settle();
    ASSERT_DOUBLE_EQ(c().read(pnlReportProvider).totalRevenue, 10000);
    // The switch happens under an open report, so the shop's figures have to leave the one already
    // on screen, not just be absent from a new one.
    reportsBusiness.set(c(), QString::fromLatin1(kKiosk));
    settle();
    EXPECT_DOUBLE_EQ(c().read(pnlReportProvider).totalRevenue, 0);
}

TEST_F(ReportsProvidersTest, ARangeThatMovesTheFirstDayReadsAgainAnotherOnlyRecomputes)
{
    addSale(QStringLiteral("old"), QStringLiteral("2025-05-02T10:00:00"), QStringLiteral("paid"), 3000);
    addSale(QStringLiteral("feb"), QStringLiteral("2026-02-20T10:00:00"), QStringLiteral("paid"), 2000);
    addSale(QStringLiteral("mar"), QStringLiteral("2026-03-02T10:00:00"), QStringLiteral("paid"), 1000);
    countReads();
    const Subscription a = open(pnlReportProvider);
    settle();
    // The number of first reads is not fixed, only that there is at least one; the later checks
    // compare against this count. At 15 March 2026 the six trend months reach back to October
    // 2025, which covers February but not May 2025.
    const int first = reads();
    EXPECT_GE(first, 1);
    EXPECT_DOUBLE_EQ(c().read(pnlReportProvider).totalRevenue, 1000);

    // Last month starts inside the six trend months: the same rows serve it.
    reportDateRangeProvider.notifier(c()).setPeriod(ReportPeriod::lastMonth);
    settle();
    EXPECT_EQ(reads(), first);
    EXPECT_DOUBLE_EQ(c().read(pnlReportProvider).totalRevenue, 2000);

    // A range from last May reaches before the trend: the rows are read again.
    reportDateRangeProvider.notifier(c()).setCustomRange(
        QDateTime(QDate(2025, 5, 1), QTime(0, 0)), QDateTime(QDate(2025, 5, 31), QTime(0, 0)));
    settle();
    EXPECT_GT(reads(), first);
    EXPECT_DOUBLE_EQ(c().read(pnlReportProvider).totalRevenue, 3000);
}

TEST_F(ReportsProvidersTest, EveryReportFollowsTheOneSelectedPeriod)
{
    addSale(QStringLiteral("feb"), QStringLiteral("2026-02-20T10:00:00"), QStringLiteral("paid"), 2000, 300);
    // 1180 with tax holds 180 of VAT at 18 percent, as 1180 x 18 / 118 = 180; the division is why
    // that check allows a small difference.
    addExpense(QStringLiteral("e1"), QStringLiteral("2026-02-21"), QStringLiteral("Stock"), 1180, QStringLiteral("Invoice with VAT"));
    const Subscription a = open(vatSummaryProvider);
    const Subscription b = open(cashFlowReportProvider);
    const Subscription s = open(salesReportProvider);
    const Subscription e = open(expenseReportProvider);
    settle();
    EXPECT_DOUBLE_EQ(c().read(vatSummaryProvider).outputVat, 0);
    reportDateRangeProvider.notifier(c()).setPeriod(ReportPeriod::lastMonth);
    settle();
    // The one February sale gives each report its own figure: 300 of output VAT, the full 2000 as
    // cash received, and 1700 as revenue without VAT.
    EXPECT_DOUBLE_EQ(c().read(vatSummaryProvider).outputVat, 300);
    EXPECT_NEAR(c().read(vatSummaryProvider).inputVat, 180, 1e-9);
    EXPECT_DOUBLE_EQ(c().read(cashFlowReportProvider).totalInflows, 2000);
    EXPECT_DOUBLE_EQ(c().read(salesReportProvider).totalRevenue, 1700);
    EXPECT_DOUBLE_EQ(c().read(expenseReportProvider).totalExpenses, 1180);
}

TEST_F(ReportsProvidersTest, PeriodsAreTakenAtTheSyncClocksNow)
{
    const ReportDateRange start = c().read(reportDateRangeProvider);
    EXPECT_EQ(start.period(), ReportPeriod::thisMonth);
    EXPECT_EQ(start.start().date(), QDate(2026, 3, 1));
    // Moving the clock is not enough for this test: the same period is chosen again, and that
    // choice must work out its dates from the new time, giving 1 April instead of 1 March.
    time.advance(20LL * 24 * kHourMicros); // 4 April
    reportDateRangeProvider.notifier(c()).setPeriod(ReportPeriod::thisMonth);
    settle();
    EXPECT_EQ(c().read(reportDateRangeProvider).start().date(), QDate(2026, 4, 1));
}

} // namespace

/*
 * Checks the figures, tones and labels that the report screens take from their logic classes, with
 * no widgets involved. Each test fills a plain report struct or passes fixed dates, calls the
 * logic and compares the finished texts. Most of the inputs sit on a boundary, such as zero,
 * not-a-number, a tie or one line too many, since that is where a small change in a comparison or
 * a rounding would show. The cash flow test switches the shared language to Swahili and must set
 * it back to English for the tests after it.
 */
#include "core/services/localization_service.h"
#include "features/reports/presentation/screens/balance_sheet_logic.h"
#include "features/reports/presentation/screens/cash_flow_report_logic.h"
#include "features/reports/presentation/screens/profit_loss_logic.h"
#include "features/reports/presentation/screens/reports_hub_logic.h"
#include "features/reports/presentation/widgets/report_view_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kivora;

namespace {

TEST(ReportViewLogic, SignsColourZeroAsPositiveAndNotANumberAsNegative)
{
    struct Case {
        double value;
        ReportTone tone;
    };
    // These outcomes are those of value >= 0, which is false for not-a-number. Testing value < 0
    // for the negative tone instead would colour not-a-number as positive.
    const Case cases[] = { { 0, ReportTone::positive }, { 0.4, ReportTone::positive },
        { -0.01, ReportTone::negative }, { std::numeric_limits<double>::quiet_NaN(), ReportTone::negative },
        { std::numeric_limits<double>::infinity(), ReportTone::positive },
        { -std::numeric_limits<double>::infinity(), ReportTone::negative } };
    for (const Case& c : cases)
        EXPECT_EQ(ReportViewLogic::signTone(c.value), c.tone) << c.value;
}

TEST(ReportViewLogic, ChipsAndTheCustomPickerOnTheSeventeenthOfDecember)
{
    // A fixed moment is passed in instead of the device clock, so the expected dates hold on
    // whatever day the test runs.
    const QDateTime now(QDate(2026, 12, 17), QTime(15, 30));
    const ReportDateRange custom(QDateTime(QDate(2026, 1, 5), QTime(0, 0)), QDateTime(QDate(2026, 2, 1), QTime(0, 0)),
        ReportPeriod::custom);
    // The last chip's text runs from the first of the current month to today, even though the
    // range passed in is 5 January to 1 February. The range decides only which chip is selected.
    const auto en = ReportViewLogic::chips(custom, now, false);
    ASSERT_EQ(en.size(), 5);
    const QStringList texts { en[0].text, en[1].text, en[2].text, en[3].text, en[4].text };
    EXPECT_EQ(texts, (QStringList { QStringLiteral("This Month"), QStringLiteral("Last Month"),
                         QStringLiteral("This Quarter"), QStringLiteral("This Year"),
                         QStringLiteral("1/12/2026 \u2013 17/12/2026") }));
    EXPECT_TRUE(en[4].selected);
    EXPECT_FALSE(en[0].selected);
    EXPECT_EQ(en[4].objectName, QStringLiteral("customPeriodButton"));
    const auto sw = ReportViewLogic::chips(ReportDateRange::forPeriod(ReportPeriod::thisYear, now), now, true);
    EXPECT_EQ(sw[0].text, QStringLiteral("Mwezi huu"));
    EXPECT_EQ(sw[1].text, QStringLiteral("Mwezi uliopita"));
    EXPECT_EQ(sw[2].text, QStringLiteral("Robo hii"));
    EXPECT_EQ(sw[3].text, QStringLiteral("Mwaka huu"));
    EXPECT_TRUE(sw[3].selected);
    EXPECT_EQ(sw[4].text, QStringLiteral("1/12/2026 \u2013 17/12/2026"));

    // The picker opens on the month so far, 1 to 17 December, and today is also the last day it
    // offers.
    const auto b = ReportViewLogic::customPickerBounds(now);
    EXPECT_EQ(b.first, QDate(2023, 1, 1));
    EXPECT_EQ(b.last, QDate(2026, 12, 17));
    EXPECT_EQ(b.start, QDate(2026, 12, 1));
    EXPECT_EQ(b.end, QDate(2026, 12, 17));
    // A start and end on the same day must still cover that day, so 23:59 falls inside. A range
    // ending at the midnight that begins its last day would fail here.
    const ReportDateRange picked = ReportViewLogic::customRange(QDate(2026, 3, 1), QDate(2026, 3, 1));
    EXPECT_TRUE(picked.contains(QDateTime(QDate(2026, 3, 1), QTime(23, 59))));
    EXPECT_EQ(picked.label(), QStringLiteral("1/3/2026 \u2013 1/3/2026"));
}

TEST(ReportViewLogic, MonthsAreEnglishAbbreviations)
{
    EXPECT_EQ(ReportViewLogic::monthAbbreviation(1), QStringLiteral("Jan"));
    EXPECT_EQ(ReportViewLogic::monthAbbreviation(12), QStringLiteral("Dec"));
    // Month numbers run from 1 to 12; one outside that range gives an empty text instead of
    // reading past the names.
    EXPECT_EQ(ReportViewLogic::monthAbbreviation(0), QString());
    EXPECT_EQ(ReportViewLogic::monthAbbreviation(13), QString());
}

TEST(ProfitLossLogic, TwelveCategoriesShowTheTenLargestAndTheTotalOfAll)
{
    PnlReport r;
    for (int i = 1; i <= 12; ++i)
        r.expensesByCategory.add(QStringLiteral("C%1").arg(i), i * 1000.0);
    // Tie equals C12 and is added after it, so it must come second. The ten lines are then C12,
    // Tie and C11 down to C4. C3, C2 and C1 are not listed, but their 6,000 still counts in the
    // total of 90,000.
    r.expensesByCategory.add(QStringLiteral("Tie"), 12000.0);
    r.totalExpenses = r.expensesByCategory.sum();
    const ProfitLossLogic::View v = ProfitLossLogic::view(r);
    ASSERT_EQ(v.expenseLines.size(), 10);
    EXPECT_EQ(v.expenseLines[0], (ProfitLossLogic::Line { QStringLiteral("C12"), QStringLiteral("TZS 12,000") }));
    EXPECT_EQ(v.expenseLines[1].label, QStringLiteral("Tie")); // equal amounts keep their order
    EXPECT_EQ(v.expenseLines[9].label, QStringLiteral("C4"));
    EXPECT_EQ(v.totalExpenses, QStringLiteral("TZS 90,000"));
}

TEST(ProfitLossLogic, EmptyAndLossFigures)
{
    PnlReport empty;
    // Wraps the month number past December: m = 12 gives 12, and m = 13 gives 12 % 12 + 1 = 1, so
    // the six labels run from Oct to Mar.
    for (int m = 10; m <= 15; ++m)
        empty.monthlyTrend.append({ 0, (m - 1) % 12 + 1, 0, 2025 });
    ProfitLossLogic::View v = ProfitLossLogic::view(empty);
    EXPECT_EQ(v.revenue, QStringLiteral("TZS 0"));
    EXPECT_EQ(v.netProfit, QStringLiteral("TZS 0"));
    EXPECT_EQ(v.margin, QStringLiteral("0.0%"));
    EXPECT_EQ(v.netTone, ReportTone::positive);
    EXPECT_TRUE(v.expenseLines.isEmpty());
    EXPECT_EQ(v.months, (QStringList { QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec"),
                            QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar") }));

    // The view formats the figures it is given, so they are set by hand to agree: 1,000 - 6,000 =
    // -5,000. The margin is held as a percent, not a fraction: -5,000 / 1,000 is stored as -500.
    PnlReport loss;
    loss.totalRevenue = 1000;
    loss.totalExpenses = 6000;
    loss.netProfit = -5000;
    loss.profitMargin = -500;
    v = ProfitLossLogic::view(loss);
    EXPECT_EQ(v.netProfit, QStringLiteral("TZS -5,000"));
    EXPECT_EQ(v.netTone, ReportTone::negative);
    EXPECT_EQ(v.margin, QStringLiteral("-500.0%"));
    EXPECT_EQ(v.marginTone, ReportTone::negative);
}

TEST(ReportsHubLogic, NineCardsInThreeSectionsWithTheirPathsAndNames)
{
    const auto sections = ReportsHubLogic::sections();
    ASSERT_EQ(sections.size(), 3);
    QStringList paths, names;
    // Flattening the sections keeps their order, so paths and names share an index: position 1 is
    // the balance sheet in both lists.
    for (const auto& s : sections) {
        EXPECT_EQ(s.cards.size(), 3);
        for (const auto& c : s.cards) {
            paths << c.path;
            names << c.objectName;
        }
    }
    EXPECT_EQ(paths, (QStringList { "/reports/pnl", "/reports/balance-sheet", "/reports/cash-flow",
                         "/reports/sales", "/reports/expenses", "/reports/vat", "/reports/ar-aging",
                         "/reports/ap-aging", "/reports/inventory-valuation" }));
    EXPECT_EQ(names.at(1), QStringLiteral("balanceSheetReportCardButton"));
    EXPECT_EQ(names.at(8), QStringLiteral("inventoryValuationReportCardButton"));
    EXPECT_EQ(names.at(0), QStringLiteral("pnlReportCardButton"));
}

TEST(BalanceSheetLogic, BalancesUnderOneShillingAndNeverWithATotalThatIsNotFinite)
{
    struct Case {
        double assets, liabilities, equity;
        bool balances;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Assets are compared with liabilities plus equity, and the gap must be strictly under 1:
    // 999.2 leaves 0.8 and balances, 999 leaves exactly 1 and does not. Infinity on both sides
    // looks equal, but inf - inf is not a number, so that case has to be refused too.
    const Case cases[] = { { 0, 0, 0, true }, { 1000, 8000, -7000, true }, { 1000, 0, 999.2, true },
        { 1000, 0, 999, false }, { inf, 0, inf, false },
        { std::numeric_limits<double>::quiet_NaN(), 0, 0, false } };
    for (const Case& c : cases) {
        BalanceSheet s;
        s.totalAssets = c.assets;
        s.totalLiabilities = c.liabilities;
        s.ownersEquity = c.equity;
        EXPECT_EQ(BalanceSheetLogic::balances(s), c.balances) << c.assets << " " << c.equity;
    }
    BalanceSheet negative;
    negative.ownersEquity = -1;
    EXPECT_EQ(BalanceSheetLogic::equityTone(negative), ReportTone::negative);
    EXPECT_EQ(BalanceSheetLogic::asOf(QDate(2026, 12, 17)), QStringLiteral("As of 17/12/2026"));
}

TEST(VatSummaryLogic, PayableFromZeroRefundableBelowAlwaysTheMagnitude)
{
    struct Case {
        double net;
        bool payable;
        const char* heading;
        const char* amount;
    };
    // Zero belongs to the payable side. The refund case is 18,000 - 27,000 = -9,000, shown without
    // its sign because the heading already tells the direction. Amounts are rounded to whole
    // shillings, so 1,234.4 shows as 1,234 and 500.5 as 501.
    const Case cases[] = { { 0, true, "NET VAT PAYABLE TO TRA", "TZS 0" },
        { 18000 - 27000, false, "NET VAT REFUNDABLE", "TZS 9,000" },
        { -1234.4, false, "NET VAT REFUNDABLE", "TZS 1,234" },
        { 500.5, true, "NET VAT PAYABLE TO TRA", "TZS 501" } };
    for (const Case& c : cases) {
        VatSummary v;
        v.netVat = c.net;
        const VatSummaryLogic::Net n = VatSummaryLogic::net(v);
        EXPECT_EQ(n.payable, c.payable) << c.net;
        EXPECT_EQ(n.heading, QString::fromLatin1(c.heading));
        EXPECT_EQ(n.amount, QString::fromLatin1(c.amount));
    }
    EXPECT_EQ(VatSummaryLogic::banner(QStringLiteral("This Month")),
        QStringLiteral("TRA-compliant VAT report for period: This Month"));
}

TEST(CashFlowReportLogic, VerdictNetTextAxisAndTheTwentyLineCut)
{
    // A report with no movement counts as a surplus: a net of 0 takes the plus sign and the
    // positive verdict, and the axis stays at 0.
    CashFlowReport r;
    EXPECT_TRUE(CashFlowReportLogic::isSurplus(r));
    EXPECT_EQ(CashFlowReportLogic::netText(r), QStringLiteral("+TZS 0"));
    EXPECT_EQ(CashFlowReportLogic::verdict(r), QStringLiteral("Positive \u2014 cash surplus"));
    EXPECT_EQ(CashFlowReportLogic::axisTop(r), 0);
    EXPECT_TRUE(CashFlowReportLogic::rows(r, true).isEmpty());

    // The amounts rise from 100 to 124, so the first twenty lines are also the smallest. Expecting
    // Invoice #0 to #19 therefore proves that the cut keeps the order added and does not sort by
    // amount.
    for (int i = 0; i < 25; ++i)
        r.lines.append({ 100.0 + i, true, QStringLiteral("Invoice #%1").arg(i) });
    r.lines.append({ 700, false, QStringLiteral("Rent: Landlord") });
    // These totals are set by hand and are not the sums of the lines above. They agree among
    // themselves, as 1,000 - 2,000 = -1,000, and the expected axis top of 6,000 leaves room above
    // the largest of them, 5,000.
    r.openingBalance = 1000;
    r.totalOutflows = 5000;
    r.netCashFlow = -2000;
    r.closingBalance = -1000;
    EXPECT_FALSE(CashFlowReportLogic::isSurplus(r));
    EXPECT_EQ(CashFlowReportLogic::netText(r), QStringLiteral("TZS -2,000"));
    EXPECT_DOUBLE_EQ(CashFlowReportLogic::axisTop(r), 6000);
    const auto inflows = CashFlowReportLogic::rows(r, true);
    ASSERT_EQ(inflows.size(), 20);
    EXPECT_EQ(inflows.first().label, QStringLiteral("Invoice #0"));
    EXPECT_EQ(inflows.last().label, QStringLiteral("Invoice #19"));
    // 25 inflows less the 20 shown leave 5. The single outflow is not counted with them, and as it
    // fits under the limit its side has no overflow text.
    EXPECT_EQ(CashFlowReportLogic::overflow(r, true), QStringLiteral("+ 5 more transactions"));
    EXPECT_EQ(CashFlowReportLogic::overflow(r, false), QString());
    EXPECT_EQ(CashFlowReportLogic::rows(r, false), (QList<CashFlowReportLogic::Row> { { QStringLiteral("Rent: Landlord"), QStringLiteral("TZS 700"), false } }));
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(CashFlowReportLogic::overflow(r, true), QStringLiteral("+ 5 miamala mingine"));
    EXPECT_EQ(CashFlowReportLogic::verdict(r), QStringLiteral("Hasi \u2014 upungufu wa pesa"));
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
}

} // namespace

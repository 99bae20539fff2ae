/*
 * Checks the titles, amounts, order, cut-offs and shares that the report lists show, using small
 * hand-built reports. The helpers amounts, items and aging make inputs whose ranking and totals
 * can be worked out by hand; the tests pass them to a logic class and compare the finished rows,
 * slices or buckets. Texts follow the language held by one shared notifier, so a test that
 * switches to Swahili has to switch back to English before it ends, or later tests in the same
 * process would compare English texts with Swahili ones.
 */
#include "core/services/localization_service.h"
#include "features/reports/presentation/screens/report_lists_logic.h"

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Amounts grow with the index, so the largest is added last: n = 12 gives P1 = 1,000 up to P12 =
// 12,000. A list left in the order added would therefore fail the tests that expect P12 first.
OrderedAmounts amounts(int n, double step = 1000)
{
    OrderedAmounts a;
    for (int i = 1; i <= n; ++i)
        a.add(QStringLiteral("P%1").arg(i), i * step);
    return a;
}

TEST(SalesReportLogic, TwelveProductsRankTheTenLargestWithBarsOfTheirShare)
{
    const OrderedAmounts products = amounts(12);
    // The second argument is the whole that the bars are measured against, not the sum of the
    // rows: 12,000 / 39,000 is about 0.31. Against 5,000 the same row would reach 2.4, which has
    // to be held at 1.0.
    const QList<ReportListRow> rows = SalesReportLogic::ranking(products, 39000);
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows.first().title, QStringLiteral("P12"));
    EXPECT_EQ(rows.first().rank, 1);
    EXPECT_EQ(rows.first().value, QStringLiteral("TZS 12,000"));
    EXPECT_EQ(rows.last().title, QStringLiteral("P3"));
    EXPECT_EQ(rows.last().rank, 10);
    EXPECT_NEAR(rows.first().fraction, 12000.0 / 39000, 1e-12);
    // Line values may pass the revenue (stored as they were), and no revenue gives empty bars.
    EXPECT_EQ(SalesReportLogic::ranking(products, 5000).first().fraction, 1.0);
    EXPECT_EQ(SalesReportLogic::ranking(products, 0).first().fraction, 0.0);
}

TEST(SalesReportLogic, SalesWithoutACustomerNameRankAsWalkInInEitherLanguage)
{
    OrderedAmounts customers;
    // A null name and a name of blanks both count as no name, yet they stay two rows, 9,000 at the
    // top and 500 at the bottom. Merging them would fail the size check of 3.
    customers.add(QString(), 9000);
    customers.add(QStringLiteral("Baraka Mushi"), 6000);
    customers.add(QStringLiteral("  "), 500);
    const QList<ReportListRow> rows = SalesReportLogic::customerRanking(customers, 15500);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].title, QStringLiteral("Walk-in"));
    EXPECT_EQ(rows[0].value, QStringLiteral("TZS 9,000"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Baraka Mushi"));
    EXPECT_EQ(rows[2].title, QStringLiteral("Walk-in"));
    // The title is chosen when the ranking is built, so the same amounts are ranked again after
    // the switch. The check in between is an EXPECT, which lets the test run on after a failure
    // and reach the reset to English.
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(SalesReportLogic::customerRanking(customers, 15500).first().title, QStringLiteral("Mteja wa kawaida"));
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
}

TEST(SalesReportLogic, PaymentSlicesInTheOrderMetWithWholePercents)
{
    SalesReport r;
    r.byPaymentMethod.add(QStringLiteral("cash"), 50);
    r.byPaymentMethod.add(QStringLiteral("Other"), 30);
    r.byPaymentMethod.add(QString(), 20);
    // Five zero amounts bring the list to eight slices, past the six colours, so index 6 starts
    // again at colour 0. They also show that a method with nothing paid keeps its slice.
    for (int i = 0; i < 5; ++i)
        r.byPaymentMethod.add(QStringLiteral("m%1").arg(i), 0);
    r.totalRevenue = 100;
    const QList<ReportSlice> s = SalesReportLogic::paymentSlices(r);
    ASSERT_EQ(s.size(), 8);
    EXPECT_EQ(s[0].sliceLabel, QStringLiteral("50%"));
    EXPECT_EQ(s[1].label, QStringLiteral("Other"));
    EXPECT_EQ(s[1].sliceLabel, QStringLiteral("30%"));
    EXPECT_EQ(s[2].label, QString());
    EXPECT_EQ(s[2].sliceLabel, QStringLiteral("20%"));
    EXPECT_EQ(s[6].colorIndex, 0); // six colours by position
    // Here the method holds 10 but the revenue is still 0, so the percent has to be 0% instead of
    // the result of a division by zero.
    SalesReport none;
    none.byPaymentMethod.add(QStringLiteral("cash"), 10);
    EXPECT_EQ(SalesReportLogic::paymentSlices(none).first().sliceLabel, QStringLiteral("0%"));
}

TEST(ExpenseReportLogic, TenCategoriesShowEightWithSharesOfTheWholeTotal)
{
    ExpenseReport r;
    r.byCategory = amounts(10, 1000);
    r.totalExpenses = r.byCategory.sum(); // 55,000
    // The first row is 10,000 / 55,000, or 18.2%. The eight rows kept add up to 52,000, so their
    // fractions sum to about 0.945; dividing by the shown rows instead of the whole total would
    // give 1 and fail the check below.
    const QList<ReportListRow> rows = ExpenseReportLogic::categoryList(r);
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows.first().value, QStringLiteral("TZS 10,000 (18.2%)"));
    EXPECT_EQ(rows.last().title, QStringLiteral("P3"));
    double shares = 0;
    for (const ReportListRow& row : rows)
        shares += row.fraction;
    EXPECT_LT(shares, 1.0);
    EXPECT_EQ(rows.at(6).colorIndex, 0);

    ExpenseReport empty;
    empty.byCategory.add(QString(), 0);
    EXPECT_EQ(ExpenseReportLogic::categoryList(empty).first().value, QStringLiteral("TZS 0 (0.0%)"));
    EXPECT_EQ(ExpenseReportLogic::categoryList(empty).first().title, QString());
}

TEST(ExpenseReportLogic, MethodsAllSortedAndVendorsTheEightLargest)
{
    ExpenseReport r;
    // The smaller amount is added first, so mpesa can lead only if the rows are sorted by amount.
    // The vendors below end at P5, the eighth largest of twelve.
    r.byPaymentMethod.add(QStringLiteral("cash"), 40000);
    r.byPaymentMethod.add(QStringLiteral("mpesa"), 60000);
    r.byVendor = amounts(12);
    r.totalExpenses = 100000;
    const QList<ReportListRow> methods = ExpenseReportLogic::methodRows(r);
    ASSERT_EQ(methods.size(), 2);
    EXPECT_EQ(methods[0].title, QStringLiteral("mpesa"));
    EXPECT_EQ(methods[0].value, QStringLiteral("TZS 60,000 \u00b7 60.0%"));
    const QList<ReportListRow> vendors = ExpenseReportLogic::vendorList(r);
    ASSERT_EQ(vendors.size(), 8);
    EXPECT_EQ(vendors[0].title, QStringLiteral("P12"));
    EXPECT_EQ(vendors[7].rank, 8);
}

// Values fall by 100 from item to item, so the items are already in descending order, and the last
// has neither stock nor value. With n = 10 they run 1,000, 900 and so on to 200, then 0.
// Categories repeat after eight items, and the totals are built up in the same loop so that they
// agree with the rows.
InventoryValuationReport items(int n)
{
    InventoryValuationReport r;
    for (int i = 0; i < n; ++i) {
        InventoryValuationItem item;
        item.name = QStringLiteral("Item %1").arg(i);
        item.category = QStringLiteral("C%1").arg(i % 8);
        item.stock = i == n - 1 ? 0 : 2.6;
        item.unit = QStringLiteral("pcs");
        item.totalValue = i == n - 1 ? 0 : (n - i) * 100.0;
        r.items.append(item);
        r.valueByCategory.add(item.category, item.totalValue);
        r.totalValue += item.totalValue;
    }
    r.itemCount = n;
    return r;
}

TEST(InventoryValuationLogic, FiftyRowsThenTheCountOfTheRest)
{
    struct Case {
        int items;
        int rows;
        const char* more;
        const char* moreSw;
    };
    // 53 items are three past the limit, 50 sit exactly on it and must give no text about a rest,
    // and 0 checks that an empty report yields neither rows nor text.
    const Case cases[] = { { 53, 50, "+ 3 more items", "+ 3 bidhaa zaidi" }, { 50, 50, "", "" }, { 0, 0, "", "" } };
    for (const Case& c : cases) {
        const InventoryValuationReport r = items(c.items);
        const QList<ReportListRow> rows = InventoryValuationLogic::itemRows(r);
        EXPECT_EQ(rows.size(), c.rows) << c.items;
        EXPECT_EQ(InventoryValuationLogic::moreItems(r), QString::fromUtf8(c.more));
        LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
        EXPECT_EQ(InventoryValuationLogic::moreItems(r), QString::fromUtf8(c.moreSw));
        LocalizationService::languageNotifier().setValue(AppLanguage::english);
    }
    const QList<ReportListRow> rows = InventoryValuationLogic::itemRows(items(10));
    // The stock of 2.6 is shown as a whole number, rounded up to 3.
    EXPECT_EQ(rows[0].middle, QStringLiteral("3 pcs"));
    EXPECT_FALSE(rows[0].shaded);
    EXPECT_TRUE(rows[1].shaded);
    // An item with no stock comes last with nothing of the total.
    EXPECT_EQ(rows.last().value, QStringLiteral("TZS 0"));
    EXPECT_EQ(rows.last().valueNote, QStringLiteral("0.0%"));
}

TEST(InventoryValuationLogic, EightCategoriesRingTheSixLargestAndTheNoteOnlyForSellingPrices)
{
    const InventoryValuationReport r = items(16);
    // Two items fall in each category: C0 gets 1,600 + 800 = 2,400, C6 gets 1,200 and C7 only 900.
    // The six largest come to 11,400 of 13,500, so the ring leaves out 2,100.
    const QList<ReportSlice> slices = InventoryValuationLogic::categorySlices(r);
    ASSERT_EQ(slices.size(), 6);
    double shown = 0;
    for (const ReportSlice& s : slices)
        shown += s.value;
    EXPECT_LT(shown, r.totalValue);
    EXPECT_EQ(slices.first().label, QStringLiteral("C0"));
    EXPECT_FALSE(InventoryValuationLogic::showsSellingPriceNote(r));
    // The change is made on a copy, and one item valued at its selling price is enough to bring up
    // the note.
    InventoryValuationReport atSelling = r;
    atSelling.itemsAtSellingPrice = 1;
    EXPECT_TRUE(InventoryValuationLogic::showsSellingPriceNote(atSelling));
    EXPECT_EQ(InventoryValuationLogic::unitsText(12.5), QStringLiteral("13"));
}

// The total is kept equal to the four buckets, so an expected weight can be worked out as bucket /
// total.
AgingReport aging(double a, double b, double c, double d)
{
    AgingReport r;
    r.bucket0To30.total = a;
    r.bucket31To60.total = b;
    r.bucket61To90.total = c;
    r.bucketOver90.total = d;
    r.totalOutstanding = a + b + c + d;
    return r;
}

TEST(AgingLogic, WeightsAreWholePercentsAndASmallShareDrawsNoSegment)
{
    struct Case {
        AgingReport report;
        std::array<int, 4> weights;
    };
    // Weights are rounded one by one and not adjusted to reach 100. In the third case 0.1% and
    // 0.3% become 0 while 99.6% becomes 100; in the last, 12.5% twice becomes 13, and the four
    // weights add up to 101.
    const Case cases[] = {
        { aging(0, 0, 0, 0), { 0, 0, 0, 0 } },
        { aging(0, 500, 0, 0), { 0, 100, 0, 0 } },
        { aging(1, 996, 3, 0), { 0, 100, 0, 0 } },
        { aging(125, 125, 250, 500), { 13, 13, 25, 50 } },
    };
    for (const Case& c : cases) {
        const QList<AgingLogic::Bucket> b = AgingLogic::buckets(c.report, AgingLogic::Side::receivables);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b[i].weight, c.weights[i]) << i;
    }
    // Empty reports are enough here, since the labels depend on the side and the language and not
    // on the amounts.
    const QList<AgingLogic::Bucket> ar = AgingLogic::buckets({}, AgingLogic::Side::receivables);
    const QList<AgingLogic::Bucket> ap = AgingLogic::buckets({}, AgingLogic::Side::payables);
    EXPECT_EQ(ar[3].cardLabel, QStringLiteral("Over 90 Days \u2014 CRITICAL"));
    EXPECT_EQ(ap[3].cardLabel, QStringLiteral("Over 90 Days \u2014 OVERDUE"));
    EXPECT_EQ(ap[2].cardLabel, QStringLiteral("60\u201390 Days \u2014 Pay Soon"));
    EXPECT_EQ(ar[0].legendCount, QStringLiteral("0 inv"));
    EXPECT_EQ(ap[0].legendCount, QStringLiteral("0"));
    EXPECT_EQ(ar[1].objectName, QStringLiteral("bucket31To60Button"));
}

TEST(AgingLogic, RowTexts)
{
    // Without an invoice number the text falls back to the id. Either one is cut to its first four
    // characters, so INV-0042 shows only its prefix.
    const QVariantMap noNumber { { QStringLiteral("id"), QStringLiteral("abcdef123") }, { QStringLiteral("_amount"), 1500.4 },
        { QStringLiteral("_ageDays"), 41 } };
    EXPECT_EQ(AgingLogic::invoiceText(noNumber), QStringLiteral("#abcd"));
    EXPECT_EQ(AgingLogic::invoiceText({ { QStringLiteral("invoiceNumber"), QStringLiteral("INV-0042") } }), QStringLiteral("#INV-"));
    EXPECT_EQ(AgingLogic::customerText(noNumber), QStringLiteral("Unknown"));
    EXPECT_EQ(AgingLogic::customerText({ { QStringLiteral("customer"), QStringLiteral("Juma") } }), QStringLiteral("Juma"));
    EXPECT_EQ(AgingLogic::vendorText({}), QStringLiteral("Unknown vendor"));
    // A recipient that is present but empty reads differently from one that is missing, so the two
    // cases must not be folded into one.
    EXPECT_EQ(AgingLogic::vendorText({ { QStringLiteral("recipient"), QString() } }), QStringLiteral("Unknown"));
    LocalizationService::languageNotifier().setValue(AppLanguage::swahili);
    EXPECT_EQ(AgingLogic::customerText(noNumber), QStringLiteral("Haijulikani"));
    EXPECT_EQ(AgingLogic::vendorText({}), QStringLiteral("Muuzaji asiyejulikana"));
    EXPECT_EQ(AgingLogic::vendorText({ { QStringLiteral("recipient"), QString() } }), QStringLiteral("Haijulikana"));
    AgingBucket b;
    b.items = { noNumber };
    // The rows are built anew after each language switch because the day count is turned into text
    // at that moment.
    EXPECT_EQ(AgingLogic::rows(b, AgingLogic::Side::receivables).first().valueNote, QStringLiteral("41 siku"));
    LocalizationService::languageNotifier().setValue(AppLanguage::english);
    const ReportListRow row = AgingLogic::rows(b, AgingLogic::Side::receivables).first();
    EXPECT_EQ(row.value, QStringLiteral("TZS 1,500"));
    EXPECT_EQ(row.valueNote, QStringLiteral("41 days"));
    const ReportListRow vendor = AgingLogic::rows(b, AgingLogic::Side::payables).first();
    EXPECT_EQ(vendor.subtitle, QString()); // no category: the vendor line alone
}

} // namespace

/*
 * Checks the report calculations on small hand-made sales and stock items, with testNow as the
 * clock so that months and ages come out the same on each run. Sales start as variant maps;
 * reportSalesFromMaps turns them into typed sales, which the range filter, the sales report and
 * the aging report then read. The aging report takes the source maps as well, since its entries
 * carry them whole. Stock items go to the valuation directly as maps. Many cases pin what happens
 * to a missing or odd field, or the exact minute at which a month or a bucket begins.
 */
#include "features/reports/domain/aging_report.h"
#include "features/reports/domain/inventory_valuation_report.h"
#include "features/reports/domain/report_readers.h"
#include "features/reports/domain/report_sale.h"
#include "features/reports/domain/report_trend.h"
#include "features/reports/domain/sales_report.h"

#include "report_fixtures.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

using testing::localAt;
using testing::map;
using testing::sale;
using testing::testNow;

// A read sale refers to its map by position (mapIndex), so both arguments have to come from the
// same list in the same order.
ArAgingReport arAging(const SaleMapList& sales, const QDateTime& now)
{
    return computeArAging(reportSalesFromMaps(sales), sales, now);
}

TEST(ReportReaders, SaleStatusTotalAndVat)
{
    // The status is lowercased but not trimmed, and paymentStatus steps in when status is missing
    // or null. The total is looked up as totalAmount, then total, then amount, where a null counts
    // as missing. Text amounts lose their currency and group commas, so "TSh 1,200" reads as 1200,
    // while text without a number gives 0.
    const struct {
        const char* name;
        QVariantMap sale;
        const char* status;
        double total;
        double vat;
    } cases[] = {
        { "capitalPaid", map({ { "status", "Paid" }, { "total", 10 } }), "paid", 10, 0 },
        { "leadingBlankKept", map({ { "status", " paid" } }), " paid", 0, 0 },
        { "paymentStatusWhenStatusMissing",
            map({ { "paymentStatus", "completed" }, { "totalAmount", 5 } }), "completed", 5, 0 },
        { "paymentStatusWhenStatusNull",
            map({ { "status", QVariant() }, { "paymentStatus", "partial" } }), "partial", 0, 0 },
        { "textWithCurrencyAndGroups", map({ { "totalAmount", "TSh 1,200" } }), "", 1200, 0 },
        { "totalAmountFirst", map({ { "totalAmount", 7 }, { "total", 8 }, { "amount", 9 } }), "",
            7, 0 },
        { "nullTotalAmountSkipped", map({ { "totalAmount", QVariant() }, { "total", 8 } }), "", 8,
            0 },
        { "amountLast", map({ { "amount", "450.5" } }), "", 450.5, 0 },
        { "unparsableTotal", map({ { "totalAmount", "abc" } }), "", 0, 0 },
        { "vatAmountFirst", map({ { "vatAmount", 18 }, { "vat", 20 } }), "", 0, 18 },
        { "vatFallback", map({ { "vat", "36" } }), "", 0, 36 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three readers run on each map, so a case about the total also pins that a missing
        // status reads as empty text and a missing VAT as 0.
        EXPECT_EQ(reportSaleStatus(c.sale), QString::fromUtf8(c.status));
        EXPECT_DOUBLE_EQ(reportSaleTotal(c.sale), c.total);
        EXPECT_DOUBLE_EQ(reportSaleVat(c.sale), c.vat);
    }
}

TEST(ReportReaders, AmountOwedOnConfirmedSalesOnly)
{
    // What is owed is the total less returns and payments, never below zero: 1000 - 300 - 200 =
    // 500, and 1000 - 1200 gives 0. A missing status still owes the full amount. Settled,
    // cancelled and draft sales owe nothing, nor does a quotation, whose type decides even though
    // its status is pending. Blanks around "paid" are ignored here, although reportSaleStatus
    // keeps them.
    const struct {
        const char* name;
        QVariantMap sale;
        double owed;
    } cases[] = {
        { "partialOwesTheRest",
            map({ { "status", "partial" }, { "totalAmount", 1000 }, { "amountPaid", 400 } }), 600 },
        { "unpaidOwesAll", map({ { "status", "unpaid" }, { "totalAmount", 1000 } }), 1000 },
        { "missingStatusReadsPending", map({ { "totalAmount", 1000 } }), 1000 },
        { "returnsComeOff", map({ { "status", "sent" }, { "totalAmount", 1000 },
                                    { "returnedAmount", 300 }, { "amountPaid", 200 } }),
            500 },
        { "overpaidOwesNothing",
            map({ { "status", "partial" }, { "totalAmount", 1000 }, { "amountPaid", 1200 } }), 0 },
        { "paid", map({ { "status", "Paid" }, { "totalAmount", 1000 } }), 0 },
        { "paidWithBlanks", map({ { "status", " paid " }, { "totalAmount", 1000 } }), 0 },
        { "completed", map({ { "status", "completed" }, { "totalAmount", 1000 } }), 0 },
        { "cancelled", map({ { "status", "cancelled" }, { "totalAmount", 1000 } }), 0 },
        { "draft", map({ { "status", "Draft" }, { "totalAmount", 1000 } }), 0 },
        { "quotation",
            map({ { "status", "pending" }, { "type", "Quotation" }, { "totalAmount", 1000 } }),
            0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(saleAmountOwed(c.sale), c.owed);
    }
}

TEST(ReportReaders, SalesInRangeKeepOrderAndNeedADate)
{
    // The range covers whole days: it takes in 23:30 on the selection day, which is later than
    // testNow, and midnight on 1 December, but not 23:59 on 30 November.
    const ReportDateRange december = ReportDateRange::forPeriod(ReportPeriod::thisMonth, testNow());
    const SaleMapList sales {
        sale("paid", 1, localAt(2026, 12, 17, 23, 30)), // later on the selection day
        sale("paid", 2, localAt(2026, 11, 30, 23, 59)),
        map({ { "id", "noDate" }, { "status", "paid" } }),
        map({ { "id", "createdAtOnly" }, { "date", "" },
            { "createdAt", localAt(2026, 12, 2).toString(Qt::ISODate) } }),
        sale("paid", 3, localAt(2026, 12, 1, 0, 0)),
    };
    const ReportSaleList kept = filterSalesInRange(reportSalesFromMaps(sales), december);
    // Two of the five sales drop out, the November one and the one without a date. An empty date
    // does not count as a date, so createdAt is read in its place.
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[0].id, sales[0].value("id"));
    EXPECT_EQ(kept[1].id, QStringLiteral("createdAtOnly"));
    // The index is the position in the source list, not in the filtered one: this sale is second
    // among those kept but fourth among the maps. Renumbering after filtering would lose the way
    // back to the source map.
    EXPECT_EQ(kept[1].mapIndex, 3);
    EXPECT_EQ(kept[2].id, sales[4].value("id"));
}

TEST(SixMonthTrend, MonthsRollBackOverTheYear)
{
    // The window is six calendar months ending with the month of the given date. Five months back
    // from February 2025 crosses the year and lands on September 2024.
    const SixMonthTrend february(localAt(2025, 2, 10));
    const QList<TrendMonth> expected { { 2024, 9 }, { 2024, 10 }, { 2024, 11 }, { 2024, 12 },
        { 2025, 1 }, { 2025, 2 } };
    EXPECT_EQ(february.months(), expected);
    // Index 0 is the oldest month and 5 the current one. A month runs from its first midnight to
    // its last minute, and the rest of the current month counts even when it lies after the given
    // date. Dates outside the window and invalid dates give -1, so callers must check before using
    // the result as an index.
    EXPECT_EQ(february.indexOf(localAt(2024, 9, 1, 0, 0)), 0);
    EXPECT_EQ(february.indexOf(localAt(2024, 8, 31, 23, 59)), -1);
    EXPECT_EQ(february.indexOf(localAt(2025, 2, 28, 23, 59)), 5);
    EXPECT_EQ(february.indexOf(localAt(2025, 3, 1, 0, 0)), -1);
    EXPECT_EQ(february.indexOf(QDateTime()), -1);
}

TEST(SalesReport, GroupsInFirstAppearanceOrder)
{
    // All sales share one day, so the order of the groups can come only from the order of the
    // sales and their lines.
    const QDateTime day = localAt(2026, 12, 5);
    const SaleMapList sales {
        sale("paid", 300, day, { { "paymentMethod", "mpesa" }, { "customerName", "Zawadi" },
            { "items", QVariantList {
                map({ { "name", "Soda" }, { "total", 200 } }),
                map({ { "productName", "Bread" }, { "name", "ignored" }, { "lineTotal", 100 } }),
            } } }),
        sale("completed", 100, day, { { "customer", "Amani" },
            { "items", QVariantList {
                map({ { "name", "Rice" }, { "unitPrice", 2500 }, { "qty", 3 } }),
                map({ { "name", "Soda" }, { "price", 50 } }), // no quantity: one
                QStringLiteral("not a line"),
            } } }),
        sale("partial", 50, day, { { "paymentMethod", "" }, { "items", QStringLiteral("x") } }),
        sale("pending", 999, day, { { "paymentMethod", "cash" }, { "customerName", "Nobody" } }),
        sale("paid", 25, day, { { "paymentMethod", QVariant() }, { "customerName", "Zawadi" } }),
    };
    const ReportSaleList read = reportSalesFromMaps(sales);
    // The first list feeds the totals and groups, the second the monthly trend. Here both are the
    // same because no period is being chosen.
    const SalesReport report = computeSalesReport(read, read, testNow());
    // Every confirmed sale, paid or not.
    EXPECT_DOUBLE_EQ(report.totalRevenue, 1474);
    // The pending and partial sales count as invoices too, which makes the average 1474 / 5 =
    // 294.8.
    EXPECT_EQ(report.invoiceCount, 5);
    EXPECT_DOUBLE_EQ(report.averageInvoiceValue, 1474.0 / 5);
    // The money received by method, in words, and what is still owed as unpaid.
    EXPECT_EQ(report.byPaymentMethod.keys(), (QStringList { "M-Pesa", "Other", "Unpaid" }));
    // A missing, empty or null method is grouped as Other: 100 + 25 = 125. The partial sale has no
    // amount paid, so all of its 50 is unpaid, next to the pending 999.
    EXPECT_DOUBLE_EQ(report.byPaymentMethod.value("Other"), 125);
    EXPECT_DOUBLE_EQ(report.byPaymentMethod.value("Unpaid"), 50 + 999);
    // The name comes from customerName or customer, and a sale with neither goes to the walk-in
    // group. Zawadi's second sale adds to her first entry, 300 + 25, without moving it.
    EXPECT_EQ(report.byCustomer.keys(),
        (QStringList { "Zawadi", "Amani", "Walk-in Customer", "Nobody" }));
    EXPECT_DOUBLE_EQ(report.byCustomer.value("Zawadi"), 325);
    // Each line's share of its sale's revenue; a sale without lines counts as other goods.
    EXPECT_EQ(report.byProduct.keys(), (QStringList { "Soda", "Bread", "Rice", "Other" }));
    // The second sale's lines come to 2500 * 3 + 50 = 7550 but it brought in only 100, so each
    // line is scaled by 100 / 7550: Rice gets about 99.34 and Soda about 0.66. The entry that is
    // not a map is skipped. The first sale's lines match its 300 and keep their amounts.
    EXPECT_DOUBLE_EQ(report.byProduct.value("Soda"), 200 + 100.0 * 50 / 7550);
    EXPECT_DOUBLE_EQ(report.byProduct.value("Rice"), 100.0 * 7500 / 7550);
    double products = 0;
    for (const auto& [name, value] : report.byProduct.entries())
        products += value;
    // The products must add up to the revenue, or the two parts of the report would disagree. The
    // scaled shares are rounded fractions, hence a tolerance instead of an exact comparison.
    EXPECT_NEAR(products, report.totalRevenue, 1e-9);
}

// With VAT and a discount the products share the revenue without VAT: 11,800 charged with
// 1,800 VAT on lines of 6,000 and 6,000 less a discount of 2,000 is 5,000 each.
TEST(SalesReport, ProductsAddUpToRevenueWithoutVat)
{
    const SaleMapList sales { sale("paid", 11800, localAt(2026, 12, 5),
        { { "vatAmount", 1800 }, { "paymentMethod", "cash" },
            { "items", QVariantList { map({ { "name", "Rice" }, { "total", 6000 } }),
                           map({ { "name", "Oil" }, { "total", 6000 } }) } } }) };
    const ReportSaleList read = reportSalesFromMaps(sales);
    const SalesReport report = computeSalesReport(read, read, testNow());
    EXPECT_DOUBLE_EQ(report.totalRevenue, 10000);
    EXPECT_DOUBLE_EQ(report.byProduct.value("Rice"), 5000);
    EXPECT_DOUBLE_EQ(report.byProduct.value("Oil"), 5000);
    // The payment groups leave out VAT as well, so they add up to the revenue of 10,000 and not to
    // the 11,800 the customer paid.
    EXPECT_DOUBLE_EQ(report.byPaymentMethod.value("Cash"), 10000);
}

TEST(SalesReport, NoSaleAndTrend)
{
    const SalesReport empty = computeSalesReport({}, {}, testNow());
    // With no invoices the average is 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(empty.averageInvoiceValue, 0);
    // The trend has its six months even without a sale, July to December 2026. TrendTotal is
    // written month, total, year, whereas TrendMonth puts the year first.
    ASSERT_EQ(empty.monthlyTrend.size(), 6);
    EXPECT_EQ(empty.monthlyTrend.front(), (TrendTotal { 7, 0.0, 2026 }));
    EXPECT_EQ(empty.monthlyTrend.back(), (TrendTotal { 12, 0.0, 2026 }));

    // The trend reads every sale, not only the range's, and only revenue statuses.
    const SaleMapList all { sale("paid", 100, localAt(2026, 12, 1)),
        sale("partial", 40, localAt(2026, 7, 1, 0, 0)), sale("pending", 70, localAt(2026, 9, 9)),
        sale("paid", 5, localAt(2026, 6, 30, 23, 59)) };
    const SalesReport report = computeSalesReport({}, reportSalesFromMaps(all), testNow());
    // The July sale falls on the very first minute of the window and counts. The sale of 5 a
    // minute before it, on 30 June, must not slip into this month.
    EXPECT_DOUBLE_EQ(report.monthlyTrend[0].total, 40);
    EXPECT_DOUBLE_EQ(report.monthlyTrend[2].total, 70); // owed, still sold
    EXPECT_DOUBLE_EQ(report.monthlyTrend[5].total, 100);
    EXPECT_EQ(report.invoiceCount, 0);
}

// Revenue is what the customer kept: the same sale with a return of 400 gives 600, not 1000.
TEST(SalesReport, RevenueIsNetOfReturns)
{
    const SaleMapList sales { sale("paid", 1000, localAt(2026, 12, 3),
        { { "returnedAmount", 400 }, { "paymentMethod", "cash" }, { "customerName", "A" } }) };
    const ReportSaleList read = reportSalesFromMaps(sales);
    const SalesReport report = computeSalesReport(read, read, testNow());
    // The return has to come off in all four places, the total, the payment method, the customer
    // and the trend, or the parts would no longer match.
    EXPECT_DOUBLE_EQ(report.totalRevenue, 600);
    EXPECT_DOUBLE_EQ(report.byPaymentMethod.value("Cash"), 600);
    EXPECT_DOUBLE_EQ(report.byCustomer.value("A"), 600);
    EXPECT_DOUBLE_EQ(report.monthlyTrend.back().total, 600);
}

TEST(AgingReport, BucketLimits)
{
    // The cases lean on the time of day in testNow: eleven hours back must already be yesterday,
    // while one minute back must still be today. Another clock time could change the expected
    // ages.
    const QDateTime now = testNow();
    const struct {
        const char* name;
        QDateTime date;
        qint64 age;
        int bucket;
    } cases[] = {
        { "future", now.addDays(3), 0, 0 },
        { "hoursAhead", now.addSecs(3600), 0, 0 },
        { "today", now.addSecs(-60), 0, 0 },
        { "thirty", now.addDays(-30), 30, 0 },
        // Calendar days: 30 days and 23 hours back is 31 days ago by the calendar.
        { "thirtyAndTwentyThreeHours", now.addDays(-30).addSecs(-23 * 3600), 31, 1 },
        { "yesterdayLate", now.addSecs(-11 * 3600), 1, 0 },
        { "thirtyOne", now.addDays(-31), 31, 1 },
        { "sixty", now.addDays(-60), 60, 1 },
        { "sixtyOne", now.addDays(-61), 61, 2 },
        { "ninety", now.addDays(-90), 90, 2 },
        { "ninetyOne", now.addDays(-91), 91, 3 },
        { "years", now.addYears(-2), 730, 3 },
    };
    // Each upper limit belongs to its own bucket: 30 days is still the first, 31 the second.
    // Future dates count as 0 days old. Two years back gives 730 because no 29 February lies
    // between December 2024 and December 2026.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(agingDays(c.date, now), c.age);
        const ArAgingReport report = arAging({ sale("unpaid", 100, c.date) }, now);
        const AgingBucket* buckets[] = { &report.bucket0To30, &report.bucket31To60,
            &report.bucket61To90, &report.bucketOver90 };
        // The other three buckets must be empty, so that a sale is never counted in two of them.
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(buckets[b]->items.size(), b == c.bucket ? 1 : 0) << b;
        }
        // value(0) gives an empty map when the bucket has no entry, so a wrong bucket shows up as
        // failed checks instead of an access past the end.
        const QVariantMap entry = buckets[c.bucket]->items.value(0);
        // The age and the amount owed are added to the sale's map under keys with a leading
        // underscore, next to the sale's own fields.
        EXPECT_EQ(entry.value("_ageDays").toLongLong(), c.age);
        EXPECT_DOUBLE_EQ(entry.value("_amount").toDouble(), 100);
        EXPECT_EQ(entry.value("status"), QStringLiteral("unpaid")); // the whole map is kept
    }
}

TEST(AgingReport, LabelsAndEmptyReport)
{
    const ArAgingReport report = arAging({}, testNow());
    // The labels are set even when no sale is given. The range dash is not a Latin-1 character, so
    // the text has to be read as UTF-8.
    EXPECT_EQ(report.bucket0To30.label, QString::fromUtf8("0\u201330 days"));
    EXPECT_EQ(report.bucket31To60.label, QString::fromUtf8("31\u201360 days"));
    EXPECT_EQ(report.bucket61To90.label, QString::fromUtf8("61\u201390 days"));
    EXPECT_EQ(report.bucketOver90.label, QStringLiteral("90+ days"));
    EXPECT_DOUBLE_EQ(report.totalOutstanding, 0);
}

// Only what is still owed on confirmed sales is a receivable. Counting every sale that is not
// paid or completed at its full total would give 1000 + 1000 + 500 + 800 = 3300 here; what
// customers owe is 600 + 800 = 1400.
TEST(AgingReport, ReceivablesAreWhatIsStillOwed)
{
    const QDateTime now = testNow();
    const SaleMapList sales {
        sale("partial", 1000, now.addDays(-40), { { "amountPaid", 400 } }),
        sale("cancelled", 1000, now.addDays(-5)),
        sale("pending", 500, now.addDays(-5), { { "type", "quotation" } }),
        sale("paid", 700, now.addDays(-100)),
        map({ { "id", "dueOnly" }, { "status", "unpaid" }, { "totalAmount", 800 },
            { "dueDate", now.addDays(-70).toString(Qt::ISODate) } }),
        map({ { "id", "noDate" }, { "status", "unpaid" }, { "totalAmount", 900 } }),
    };
    const ArAgingReport report = arAging(sales, now);
    // The undated sale of 900 is unpaid too, but it has no age, so it is left out of the total as
    // well as of the buckets. That keeps the total equal to the sum of the buckets.
    EXPECT_DOUBLE_EQ(report.totalOutstanding, 1400);
    ASSERT_EQ(report.bucket31To60.items.size(), 1);
    EXPECT_DOUBLE_EQ(report.bucket31To60.total, 600);
    ASSERT_EQ(report.bucket61To90.items.size(), 1);
    // This sale has no date but its due date, which is then what its age of 70 days is counted
    // from.
    EXPECT_EQ(report.bucket61To90.items[0].value("id"), QStringLiteral("dueOnly"));
    EXPECT_TRUE(report.bucket0To30.items.isEmpty());
    EXPECT_TRUE(report.bucketOver90.items.isEmpty());
}

TEST(InventoryValuation, ValuesAtCostAndSaysWhereItCouldNot)
{
    const ItemMapList items {
        map({ { "id", "a" }, { "name", "Soap" }, { "category", "Household" },
            { "currentStock", 10 }, { "unitPrice", 1500 }, { "costPrice", 1000 } }),
        map({ { "id", "b" }, { "name", "Phone" }, { "stock", 2 }, { "sellingPrice", 90000 } }),
        map({ { "id", "c" }, { "name", "Gone" }, { "currentStock", 5 }, { "unitPrice", 10 },
            { "isActive", false } }),
        map({ { "id", "d" }, { "name", "Empty" }, { "category", "Household" },
            { "currentStock", 0 }, { "unitPrice", 700 }, { "buyingPrice", 500 },
            { "isActive", true } }),
    };
    const InventoryValuationReport report = computeInventoryValuation(items);
    // The inactive item is dropped, while an item that says nothing about being active stays. Zero
    // stock does not remove an item either.
    ASSERT_EQ(report.itemCount, 3);
    // At selling price the soap would read 15,000; at cost it is 10,000. The phone has no
    // cost price: its selling price is no cost, so it counts 0.
    EXPECT_EQ(report.items[0].id, QStringLiteral("a"));
    EXPECT_FALSE(report.items[0].valuedAtSellingPrice);
    EXPECT_DOUBLE_EQ(report.items[0].unitPrice, 1500);
    EXPECT_DOUBLE_EQ(report.items[0].unitCost, 1000);
    EXPECT_DOUBLE_EQ(report.items[0].totalValue, 10000);
    EXPECT_EQ(report.items[1].id, QStringLiteral("b"));
    // The flag marks an item without a cost price. Despite its name the selling price is not used
    // as the value, which stays 0.
    EXPECT_TRUE(report.items[1].valuedAtSellingPrice);
    EXPECT_DOUBLE_EQ(report.items[1].totalValue, 0);
    EXPECT_EQ(report.items[1].category, QStringLiteral("General"));
    EXPECT_EQ(report.items[1].unit, QStringLiteral("pcs"));
    EXPECT_EQ(report.items[2].id, QStringLiteral("d"));
    EXPECT_DOUBLE_EQ(report.items[2].totalValue, 0);
    EXPECT_DOUBLE_EQ(report.totalValue, 10000);
    // Stock is read from currentStock or stock: 10 + 2 + 0 = 12.
    EXPECT_DOUBLE_EQ(report.totalUnits, 12);
    // Only the phone is counted. The empty item has its cost under buyingPrice, which is accepted
    // as a cost price.
    EXPECT_EQ(report.itemsAtSellingPrice, 1);
    // A category is listed even when its value is 0, as General is here, where the phone goes for
    // want of a category of its own.
    EXPECT_EQ(report.valueByCategory.keys(), (QStringList { "Household", "General" }));
}

} // namespace
} // namespace kivora

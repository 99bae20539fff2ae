/*
 * Turns the report records into ordered JSON and maps report kinds to their URL paths and back.
 * computeReportJson is the way in for a whole report: it cuts the sources to the range, lets the
 * function for the kind compute the record, and passes that to the matching reportJson overload.
 * The overloads only format: totals are taken from the record and not summed again here. Small
 * helpers do the rounding, the integer counts and the nested lists, so that all reports write them
 * alike.
 */
#include "features/reports/data/report_json.h"

#include "core/utils/money.h"
#include "features/reports/data/reports_providers.h"

namespace kivora {

namespace {

using namespace Qt::Literals::StringLiterals;

// Also used for the profit margin, which is therefore cut to two decimals like an amount.
QVariant money(double v)
{
    return QVariant(Money::round(v, 2));
}

// Widens smaller counts to a 64-bit integer, so that they are not written as decimals.
QVariant count(qint64 n)
{
    return QVariant(qlonglong(n));
}

QVariant groups(const OrderedAmounts& amounts)
{
    // Each value is rounded by itself, so the groups need not add up to the rounded total: three
    // of 0.333 are written as 0.33 each, while their sum 0.999 is written as 1.00.
    OrderedMap m;
    for (const auto& [key, value] : amounts.entries())
        m.insert(key, money(value));
    return m.toVariant();
}

// An aged entry: its own keys in key order, the amount keys rounded.
QVariant entryJson(const QVariantMap& entry)
{
    // The entries are free-form maps, so the fields are told apart by name. A value under an
    // amount or age key that cannot be read as a number becomes 0; other keys pass unchanged.
    OrderedMap m;
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key() == "_amount"_L1 || it.key() == "amount"_L1)
            m.insert(it.key(), money(it.value().toDouble()));
        else if (it.key() == "_ageDays"_L1)
            m.insert(it.key(), count(it.value().toLongLong()));
        else
            m.insert(it.key(), it.value());
    }
    return m.toVariant();
}

QVariant bucketJson(const AgingBucket& b)
{
    // An empty bucket still writes an empty list, so the key is there for every bucket.
    QVariantList items;
    for (const QVariantMap& e : b.items)
        items << entryJson(e);
    return OrderedMap { { u"label"_s, b.label }, { u"items"_s, items }, { u"total"_s, money(b.total) } }
        .toVariant();
}

// The position is the link to ReportKind: "ar-aging" at index 4 stands for arAging, the enumerator
// with value 4. Reordering one without the other would serve the wrong report.
const char* const kPaths[] = { "pnl", "sales", "expenses", "vat", "ar-aging", "ap-aging", "cash-flow",
    "balance-sheet", "inventory-valuation" };

} // namespace

std::optional<ReportKind> reportKindFromPath(const QString& path)
{
    // The bound repeats the length of kPaths and has to grow with it. The match is exact, so
    // "Sales" and "/sales" both give none.
    for (int i = 0; i < 9; ++i) {
        if (path == QLatin1String(kPaths[i]))
            return static_cast<ReportKind>(i);
    }
    return std::nullopt;
}

// The kind is used as an index without a check, so it must be one of the enumerators.
QString reportKindPath(ReportKind kind)
{
    return QString::fromLatin1(kPaths[static_cast<int>(kind)]);
}

QStringList reportKindPaths()
{
    QStringList out;
    for (const char* p : kPaths)
        out << QString::fromLatin1(p);
    return out;
}

// Matches the withSaleLines argument of readReportSources. That read adds the cost of the lines to
// each sale either way; the flag decides whether the lines themselves are kept.
bool reportKindReadsLines(ReportKind kind)
{
    return kind == ReportKind::sales;
}

OrderedMap reportJson(const PnlReport& r)
{
    // The months stay in the record's order, with year and month as separate integers. This list
    // is built here and not by trendJson because each month carries two amounts, revenue and
    // expenses.
    QVariantList trend;
    for (const PnlTrendMonth& m : r.monthlyTrend) {
        trend << OrderedMap { { u"expenses"_s, money(m.expenses) }, { u"month"_s, count(m.month) },
            { u"revenue"_s, money(m.revenue) }, { u"year"_s, count(m.year) } }
                     .toVariant();
    }
    return { { u"totalRevenue"_s, money(r.totalRevenue) }, { u"costOfGoodsSold"_s, money(r.costOfGoodsSold) },
        { u"totalExpenses"_s, money(r.totalExpenses) },
        { u"grossProfit"_s, money(r.grossProfit) }, { u"netProfit"_s, money(r.netProfit) },
        { u"profitMargin"_s, money(r.profitMargin) }, { u"vatCollected"_s, money(r.vatCollected) },
        { u"invoiceCount"_s, count(r.invoiceCount) }, { u"expensesByCategory"_s, groups(r.expensesByCategory) },
        { u"monthlyTrend"_s, trend } };
}

OrderedMap reportJson(const BalanceSheet& r)
{
    return { { u"cashAndEquivalents"_s, money(r.cashAndEquivalents) },
        { u"accountsReceivable"_s, money(r.accountsReceivable) }, { u"inventoryValue"_s, money(r.inventoryValue) },
        { u"currentAssets"_s, money(r.currentAssets) }, { u"totalAssets"_s, money(r.totalAssets) },
        { u"accountsPayable"_s, money(r.accountsPayable) }, { u"vatPayable"_s, money(r.vatPayable) },
        { u"currentLiabilities"_s, money(r.currentLiabilities) },
        { u"totalLiabilities"_s, money(r.totalLiabilities) }, { u"ownersEquity"_s, money(r.ownersEquity) },
        { u"inventoryItemsAtSellingPrice"_s, count(r.inventoryItemsAtSellingPrice) } };
}

OrderedMap reportJson(const CashFlowReport& r)
{
    // The direction of a line is told by isInflow; the amount is written with whatever sign the
    // record gives it.
    QVariantList lines;
    for (const CashFlowLine& l : r.lines) {
        lines << OrderedMap { { u"amount"_s, money(l.amount) }, { u"isInflow"_s, l.isInflow }, { u"label"_s, l.label } }
                     .toVariant();
    }
    return { { u"totalInflows"_s, money(r.totalInflows) }, { u"totalOutflows"_s, money(r.totalOutflows) },
        { u"netCashFlow"_s, money(r.netCashFlow) }, { u"openingBalance"_s, money(r.openingBalance) },
        { u"closingBalance"_s, money(r.closingBalance) }, { u"lines"_s, lines } };
}

OrderedMap reportJson(const VatSummary& r)
{
    return { { u"outputVat"_s, money(r.outputVat) }, { u"inputVat"_s, money(r.inputVat) },
        { u"netVat"_s, money(r.netVat) }, { u"taxableInvoiceCount"_s, count(r.taxableInvoiceCount) },
        { u"taxableExpenseCount"_s, count(r.taxableExpenseCount) }, { u"taxableSales"_s, money(r.taxableSales) },
        { u"taxablePurchases"_s, money(r.taxablePurchases) } };
}

namespace {

// Shared by the sales and expense reports, whose months carry a single total.
QVariant trendJson(const QList<TrendTotal>& trend)
{
    QVariantList out;
    for (const TrendTotal& t : trend) {
        out << OrderedMap { { u"month"_s, count(t.month) }, { u"total"_s, money(t.total) }, { u"year"_s, count(t.year) } }
                   .toVariant();
    }
    return out;
}

} // namespace

OrderedMap reportJson(const SalesReport& r)
{
    return { { u"totalRevenue"_s, money(r.totalRevenue) }, { u"invoiceCount"_s, count(r.invoiceCount) },
        { u"averageInvoiceValue"_s, money(r.averageInvoiceValue) }, { u"byPaymentMethod"_s, groups(r.byPaymentMethod) },
        { u"byProduct"_s, groups(r.byProduct) }, { u"byCustomer"_s, groups(r.byCustomer) },
        { u"monthlyTrend"_s, trendJson(r.monthlyTrend) } };
}

OrderedMap reportJson(const ExpenseReport& r)
{
    return { { u"totalExpenses"_s, money(r.totalExpenses) }, { u"expenseCount"_s, count(r.expenseCount) },
        { u"byCategory"_s, groups(r.byCategory) }, { u"byVendor"_s, groups(r.byVendor) },
        { u"byPaymentMethod"_s, groups(r.byPaymentMethod) }, { u"monthlyTrend"_s, trendJson(r.monthlyTrend) } };
}

// Serves both receivables and payables. The result does not say which of the two it holds, so the
// caller has to know from the kind it asked for.
OrderedMap reportJson(const AgingReport& r)
{
    return { { u"bucket0To30"_s, bucketJson(r.bucket0To30) }, { u"bucket31To60"_s, bucketJson(r.bucket31To60) },
        { u"bucket61To90"_s, bucketJson(r.bucket61To90) }, { u"bucketOver90"_s, bucketJson(r.bucketOver90) },
        { u"totalOutstanding"_s, money(r.totalOutstanding) } };
}

OrderedMap reportJson(const InventoryValuationReport& r)
{
    // Stock and total units are quantities but are rounded to two decimals too, as they may be
    // fractions: 2.5 stays 2.5, where count would drop the half.
    QVariantList items;
    for (const InventoryValuationItem& i : r.items) {
        items << OrderedMap { { u"id"_s, i.id }, { u"name"_s, i.name }, { u"category"_s, i.category },
            { u"sku"_s, i.sku }, { u"stock"_s, Money::round(i.stock, 2) }, { u"unitPrice"_s, money(i.unitPrice) },
            { u"totalValue"_s, money(i.totalValue) }, { u"unit"_s, i.unit }, { u"unitCost"_s, money(i.unitCost) },
            { u"valuedAtSellingPrice"_s, i.valuedAtSellingPrice } }
                     .toVariant();
    }
    return { { u"items"_s, items }, { u"totalValue"_s, money(r.totalValue) },
        { u"valueByCategory"_s, groups(r.valueByCategory) }, { u"itemCount"_s, count(r.itemCount) },
        { u"totalUnits"_s, Money::round(r.totalUnits, 2) }, { u"itemsAtSellingPrice"_s, count(r.itemsAtSellingPrice) } };
}

// The sources must reach back far enough for the range and for the trend months before now;
// reportSourcesFrom gives a start day that covers both. The caller passes now, so one instant
// serves the whole computation.
OrderedMap computeReportJson(
    ReportKind kind, const ReportSources& s, const ReportDateRange& range, const QDateTime& now)
{
    // Used by the profit, expense, VAT and cash flow reports. Sales takes the range itself, while
    // the aging, balance sheet and inventory reports are not given the range at all.
    const ReportRangeLists lists = reportRangeListsOf(s, range);
    // Without a default label, compilers can warn when a new kind has no case.
    switch (kind) {
    case ReportKind::pnl:
        return reportJson(pnlFromSources(s, lists, now));
    case ReportKind::sales:
        return reportJson(salesFromSources(s, range, now));
    case ReportKind::expenses:
        return reportJson(expensesFromSources(s, lists, now));
    case ReportKind::vat:
        return reportJson(vatFromSources(lists));
    case ReportKind::arAging:
        return reportJson(arAgingFromSources(s, now));
    case ReportKind::apAging:
        return reportJson(apAgingFromSources(s, now));
    case ReportKind::cashFlow:
        return reportJson(cashFlowFromSources(s, lists, range));
    case ReportKind::balanceSheet:
        return reportJson(balanceSheetFromSources(s));
    case ReportKind::inventoryValuation:
        return reportJson(inventoryFromSources(s));
    }
    // Reached only by a value that is no enumerator; the result is then an empty map.
    return {};
}

} // namespace kivora

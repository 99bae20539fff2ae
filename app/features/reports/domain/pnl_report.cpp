/*
 * Adds up one range's confirmed sales and counted expenses into the profit figures, and spreads
 * the full lists over monthly buckets. The buckets are laid out first, in the order of the trend's
 * months, because the index the trend gives for a date is used directly as a position in the
 * report's list.
 */
#include "features/reports/domain/pnl_report.h"

#include "features/reports/domain/report_trend.h"

namespace kivora {

PnlReport computePnlReport(const ReportSaleList& rangeSales,
    const ReportExpenseList& rangeExpenses, const ReportSaleList& allSales,
    const ReportExpenseList& allExpenses, const QDateTime& now)
{
    PnlReport report;
    // A range over every sale holds the list itself: one pass sums both, each sum in list order.
    const bool rangeIsAll = isWholeList(rangeSales, allSales);
    const SixMonthTrend trend(now);
    for (const TrendMonth& month : trend.months()) {
        // The values are positional and follow the fields of PnlTrendMonth: expenses, month,
        // revenue, year.
        report.monthlyTrend.append({ 0.0, month.month, 0.0, month.year });
    }
    const auto addToTrend = [&report, &trend](const ReportSale& sale) {
        // An undated or unconfirmed sale gets -1 and adds to no month.
        const int index = sale.dateMs && sale.confirmed ? trend.indexOfMs(*sale.dateMs) : -1;
        if (index >= 0) {
            report.monthlyTrend[index].revenue += sale.valueExVat;
        }
    };
    for (const ReportSale& sale : rangeSales) {
        if (rangeIsAll) {
            addToTrend(sale);
        }
        if (!sale.confirmed) {
            continue;
        }
        report.totalRevenue += sale.valueExVat;
        report.vatCollected += sale.outputVat;
        report.costOfGoodsSold += sale.costOfGoods;
        ++report.invoiceCount;
    }
    for (const ReportExpense& expense : rangeExpenses) {
        // A VAT payment costs 0 anyway; skipping it also keeps its category from showing up with
        // an empty amount.
        if (!expense.counted || expense.vatPayment) {
            continue;
        }
        report.totalExpenses += expense.cost();
        report.expensesByCategory.add(expense.category, expense.cost());
    }
    report.grossProfit = report.totalRevenue - report.costOfGoodsSold;
    report.netProfit = report.grossProfit - report.totalExpenses;
    // Revenue 1000, goods 600 and expenses 100 give gross 400, net 300 and a margin of 30. Revenue
    // of 0 or less gives 0 instead of a division.
    report.profitMargin
        = report.totalRevenue > 0.0 ? report.netProfit / report.totalRevenue * 100.0 : 0.0;

    // When the range is the whole list, the first loop has already fed the trend, and a second
    // pass would count each sale twice.
    if (!rangeIsAll) {
        for (const ReportSale& sale : allSales) {
            addToTrend(sale);
        }
    }
    for (const ReportExpense& expense : allExpenses) {
        const int index
            = expense.dateMs && expense.counted ? trend.indexOfMs(*expense.dateMs) : -1;
        if (index >= 0) {
            report.monthlyTrend[index].expenses += expense.cost();
        }
    }
    return report;
}

} // namespace kivora

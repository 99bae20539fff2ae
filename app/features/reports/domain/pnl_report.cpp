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
        report.monthlyTrend.append({ 0.0, month.month, 0.0, month.year });
    }
    const auto addToTrend = [&report, &trend](const ReportSale& sale) {
        const int index = sale.dateMs && sale.isRevenue() ? trend.indexOfMs(*sale.dateMs) : -1;
        if (index >= 0) {
            report.monthlyTrend[index].revenue += sale.netTotal;
        }
    };
    for (const ReportSale& sale : rangeSales) {
        if (rangeIsAll) {
            addToTrend(sale);
        }
        if (!sale.isRevenue()) {
            continue;
        }
        // Returned goods are no revenue.
        report.totalRevenue += sale.netTotal;
        report.vatCollected += sale.vat;
        ++report.invoiceCount;
    }
    for (const ReportExpense& expense : rangeExpenses) {
        if (!expense.counted) {
            continue;
        }
        report.totalExpenses += expense.amount;
        report.expensesByCategory.add(expense.category, expense.amount);
    }
    report.grossProfit = report.totalRevenue;
    report.netProfit = report.totalRevenue - report.totalExpenses;
    report.profitMargin
        = report.totalRevenue > 0.0 ? report.netProfit / report.totalRevenue * 100.0 : 0.0;

    if (!rangeIsAll) {
        for (const ReportSale& sale : allSales) {
            addToTrend(sale);
        }
    }
    for (const ReportExpense& expense : allExpenses) {
        const int index
            = expense.dateMs && expense.counted ? trend.indexOfMs(*expense.dateMs) : -1;
        if (index >= 0) {
            report.monthlyTrend[index].expenses += expense.amount;
        }
    }
    return report;
}

} // namespace kivora

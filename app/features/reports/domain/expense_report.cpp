/*
 * Totals the range's counted expenses and groups them by category, vendor and payment method, then
 * fills a monthly trend from the full expense list, since its months follow `now` and can lie
 * outside the range.
 */
#include "features/reports/domain/expense_report.h"

#include "features/reports/domain/report_trend.h"

namespace kivora {

ExpenseReport computeExpenseReport(const ReportExpenseList& rangeExpenses,
    const ReportExpenseList& allExpenses, const QDateTime& now)
{
    ExpenseReport report;
    for (const ReportExpense& expense : rangeExpenses) {
        if (!expense.counted) {
            continue;
        }
        report.totalExpenses += expense.amount;
        ++report.expenseCount;
        report.byCategory.add(expense.category, expense.amount);
        if (!expense.recipient.isEmpty()) {
            report.byVendor.add(expense.recipient, expense.amount);
        }
        report.byPaymentMethod.add(expense.paymentMethod, expense.amount);
    }

    const SixMonthTrend trend(now);
    // One entry per trend month in the trend's own order, so indexOfMs can address the list
    // directly and a month without expenses stays at 0.
    for (const TrendMonth& month : trend.months()) {
        report.monthlyTrend.append({ month.month, 0.0, month.year });
    }
    for (const ReportExpense& expense : allExpenses) {
        const int index
            = expense.dateMs && expense.counted ? trend.indexOfMs(*expense.dateMs) : -1;
        if (index >= 0) {
            report.monthlyTrend[index].total += expense.amount;
        }
    }
    return report;
}

} // namespace kivora

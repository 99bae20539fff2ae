#include "features/reports/domain/cash_flow_report.h"

#include "features/finance/domain/models/cash_account.h"

namespace kivora {

CashFlowReport computeCashFlowReport(const ReportSaleList& rangeSales,
    const ReportExpenseList& rangeExpenses, const ReportSaleList& allSales,
    const ReportExpenseList& allExpenses, const CashAccountList& accounts,
    const ReportDateRange& range)
{
    CashFlowReport report;
    for (const ReportSale& sale : rangeSales) {
        if (!sale.isSettled()) {
            continue;
        }
        report.totalInflows += sale.total;
        report.lines.append({ sale.total, true, QStringLiteral("Invoice #") + sale.number.left(6) });
    }
    for (const ReportExpense& expense : rangeExpenses) {
        if (!expense.counted) {
            continue;
        }
        report.totalOutflows += expense.amount;
        report.lines.append({ expense.amount, false,
            expense.category + QStringLiteral(": ")
                + (expense.recipient.isEmpty() ? expense.note : expense.recipient) });
    }
    report.netCashFlow = report.totalInflows - report.totalOutflows;

    // Today's balances hold every flow up to now; take back those after the range to reach
    // the balance at its end, then the range's own flows to reach its start.
    double balanceToday = 0.0;
    for (const CashAccount& account : accounts) {
        balanceToday += account.balance();
    }
    double laterNet = 0.0;
    for (const ReportSale& sale : allSales) {
        if (sale.isSettled() && sale.dateMs && range.endsBeforeMs(*sale.dateMs)) {
            laterNet += sale.total;
        }
    }
    for (const ReportExpense& expense : allExpenses) {
        if (expense.counted && expense.dateMs && range.endsBeforeMs(*expense.dateMs)) {
            laterNet -= expense.amount;
        }
    }
    report.closingBalance = balanceToday - laterNet;
    report.openingBalance = report.closingBalance - report.netCashFlow;
    return report;
}

} // namespace kivora

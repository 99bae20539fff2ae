#include "features/reports/domain/cash_flow_report.h"

#include "features/finance/domain/models/cash_account.h"

#include <QStringView>

#include <utility>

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
        // Built in one allocation: a year holds tens of thousands of lines.
        const QStringView number = QStringView(sale.number).left(6);
        QString label;
        label.reserve(9 + number.size());
        label.append(u"Invoice #").append(number);
        report.lines.append({ sale.total, true, std::move(label) });
    }
    for (const ReportExpense& expense : rangeExpenses) {
        if (!expense.counted) {
            continue;
        }
        report.totalOutflows += expense.amount;
        const QString& party = expense.recipient.isEmpty() ? expense.note : expense.recipient;
        QString label;
        label.reserve(expense.category.size() + 2 + party.size());
        label.append(expense.category).append(u": ").append(party);
        report.lines.append({ expense.amount, false, std::move(label) });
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

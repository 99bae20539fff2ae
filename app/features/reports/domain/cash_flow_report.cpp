#include "features/reports/domain/cash_flow_report.h"

#include "features/reports/domain/text_blocks.h"
#include "ledger/models/cash_account.h"

#include <QStringView>

#include <algorithm>
#include <utility>

namespace kivora {

CashFlowReport computeCashFlowReport(const ReportSaleList& rangeSales,
    const ReportExpenseList& rangeExpenses, const ReportSaleList& allSales,
    const ReportExpenseList& allExpenses, const CashAccountList& accounts,
    const ReportDateRange& range)
{
    CashFlowReport report;
    // A year holds tens of thousands of lines: their labels share blocks.
    TextBlocks labels;
    report.lines.reserve(
        std::count_if(rangeSales.begin(), rangeSales.end(), [](const ReportSale& s) { return s.isSettled(); })
        + std::count_if(rangeExpenses.begin(), rangeExpenses.end(),
            [](const ReportExpense& e) { return e.counted; }));
    // Today's balances hold every flow up to now; take back those after the range to reach
    // the balance at its end, then the range's own flows to reach its start. A range over
    // every sale holds the list itself: the pass over its lines takes those back too.
    const bool rangeIsAll = isWholeList(rangeSales, allSales);
    double laterNet = 0.0;
    for (qsizetype i = 0; i < rangeSales.size(); ++i) {
        const ReportSale& sale = rangeSales[i];
        // The numbers lie in the order the rows were stored, not in this one.
        if (i + 8 < rangeSales.size()) {
            __builtin_prefetch(rangeSales[i + 8].number.constData());
        }
        if (!sale.isSettled()) {
            continue;
        }
        if (rangeIsAll && sale.dateMs && range.endsBeforeMs(*sale.dateMs)) {
            laterNet += sale.total;
        }
        report.totalInflows += sale.total;
        report.lines.append(
            { sale.total, true, labels.join({ u"Invoice #", QStringView(sale.number).left(6) }) });
    }
    for (const ReportExpense& expense : rangeExpenses) {
        if (!expense.counted) {
            continue;
        }
        report.totalOutflows += expense.amount;
        const QString& party = expense.recipient.isEmpty() ? expense.note : expense.recipient;
        report.lines.append(
            { expense.amount, false, labels.join({ expense.category, u": ", party }) });
    }
    report.netCashFlow = report.totalInflows - report.totalOutflows;

    double balanceToday = 0.0;
    for (const CashAccount& account : accounts) {
        balanceToday += account.balance();
    }
    for (qsizetype i = 0; !rangeIsAll && i < allSales.size(); ++i) {
        const ReportSale& sale = allSales[i];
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

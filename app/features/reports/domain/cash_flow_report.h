#pragma once

#include "features/reports/domain/report_date_range.h"
#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_inputs.h"
#include "features/reports/domain/report_sale.h"

#include <QList>
#include <QString>

namespace kivora {

struct CashFlowLine {
    double amount = 0.0;
    bool isInflow = false;
    QString label;

    bool operator==(const CashFlowLine&) const = default;
};

struct CashFlowReport {
    double totalInflows = 0.0;
    double totalOutflows = 0.0;
    double netCashFlow = 0.0;
    double openingBalance = 0.0; // balance at the start of the range
    double closingBalance = 0.0; // balance at the end of the range
    QList<CashFlowLine> lines;   // sale lines in list order, then expense lines
};

// The balances of today are moved back by the flows dated after the range, so a past range
// shows the balances it had then.
CashFlowReport computeCashFlowReport(const ReportSaleList& rangeSales,
    const ReportExpenseList& rangeExpenses, const ReportSaleList& allSales,
    const ReportExpenseList& allExpenses, const CashAccountList& accounts,
    const ReportDateRange& range);

} // namespace kivora

#pragma once

#include "features/reports/domain/ordered_amounts.h"
#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_sale.h"

#include <QDateTime>
#include <QList>

namespace kivora {

struct PnlTrendMonth {
    double expenses = 0.0;
    int month = 0;
    double revenue = 0.0;
    int year = 0;

    bool operator==(const PnlTrendMonth&) const = default;
};

// Profit and loss of one range, on the accrual basis: revenue is every confirmed sale of the
// range, paid or not, without VAT and net of returns; the cost of goods is what the kept goods
// cost when sold; expenses leave out the VAT they hold and VAT paid over to the tax office.
struct PnlReport {
    double totalRevenue = 0.0;
    double costOfGoodsSold = 0.0;
    double totalExpenses = 0.0;
    double grossProfit = 0.0;
    double netProfit = 0.0;
    double profitMargin = 0.0; // percent of revenue; 0 without revenue
    double vatCollected = 0.0; // output VAT of the same sales, net of returns
    int invoiceCount = 0;
    OrderedAmounts expensesByCategory;
    QList<PnlTrendMonth> monthlyTrend; // six months, oldest first
};

// `rangeSales` and `rangeExpenses` are the range's records (filterSalesInRange,
// filterExpensesInRange); the trend reads the whole lists.
PnlReport computePnlReport(const ReportSaleList& rangeSales,
    const ReportExpenseList& rangeExpenses, const ReportSaleList& allSales,
    const ReportExpenseList& allExpenses, const QDateTime& now);

} // namespace kivora

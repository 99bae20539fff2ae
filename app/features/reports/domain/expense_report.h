#pragma once

#include "features/reports/domain/ordered_amounts.h"
#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/sales_report.h"

#include <QDateTime>
#include <QList>

namespace kivora {

struct ExpenseReport {
    double totalExpenses = 0.0;
    int expenseCount = 0;
    OrderedAmounts byCategory;
    OrderedAmounts byVendor; // expenses without a recipient are left out of this one only
    OrderedAmounts byPaymentMethod;
    QList<TrendTotal> monthlyTrend;
};

ExpenseReport computeExpenseReport(const ReportExpenseList& rangeExpenses,
    const ReportExpenseList& allExpenses, const QDateTime& now);

} // namespace kivora

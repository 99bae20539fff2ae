#pragma once

#include "features/reports/domain/ordered_amounts.h"
#include "features/reports/domain/report_sale.h"

#include <QDateTime>
#include <QList>

namespace kivora {

struct TrendTotal {
    int month = 0;
    double total = 0.0;
    int year = 0;

    bool operator==(const TrendTotal&) const = default;
};

struct SalesReport {
    double totalRevenue = 0.0; // net of returned amounts
    int invoiceCount = 0;
    double averageInvoiceValue = 0.0;
    OrderedAmounts byPaymentMethod;
    OrderedAmounts byProduct; // line values as stored
    OrderedAmounts byCustomer;
    QList<TrendTotal> monthlyTrend; // six months, oldest first
};

SalesReport computeSalesReport(
    const ReportSaleList& rangeSales, const ReportSaleList& allSales, const QDateTime& now);

} // namespace kivora

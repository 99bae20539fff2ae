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

// The range's confirmed sales, paid or not, at their value without VAT and net of returns.
// Each split adds up to the revenue: by payment method the part paid, in the method's name,
// and the part still owed as "Unpaid"; by product each line's share of its sale's revenue.
struct SalesReport {
    double totalRevenue = 0.0;
    int invoiceCount = 0;
    double averageInvoiceValue = 0.0;
    OrderedAmounts byPaymentMethod;
    OrderedAmounts byProduct;
    OrderedAmounts byCustomer; // walk-in sales under "Walk-in Customer"
    QList<TrendTotal> monthlyTrend; // six months, oldest first
};

// A stored payment method in words, as the payment chips name it ("mpesa" is "M-Pesa").
QString paymentMethodName(const QString& method);

SalesReport computeSalesReport(
    const ReportSaleList& rangeSales, const ReportSaleList& allSales, const QDateTime& now);

} // namespace kivora

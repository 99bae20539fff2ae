#include "features/reports/domain/sales_report.h"

#include "features/reports/domain/report_trend.h"

namespace kivora {

SalesReport computeSalesReport(
    const ReportSaleList& rangeSales, const ReportSaleList& allSales, const QDateTime& now)
{
    SalesReport report;
    for (const ReportSale& sale : rangeSales) {
        if (!sale.isRevenue()) {
            continue;
        }
        // Returned goods are no revenue.
        report.totalRevenue += sale.netTotal;
        ++report.invoiceCount;
        report.byPaymentMethod.add(sale.paymentMethod, sale.netTotal);
        report.byCustomer.add(sale.customer, sale.netTotal);
        for (const ReportSaleLine& line : sale.lines) {
            report.byProduct.add(line.product, line.value);
        }
    }
    report.averageInvoiceValue
        = report.invoiceCount > 0 ? report.totalRevenue / report.invoiceCount : 0.0;

    const SixMonthTrend trend(now);
    for (const TrendMonth& month : trend.months()) {
        report.monthlyTrend.append({ month.month, 0.0, month.year });
    }
    for (const ReportSale& sale : allSales) {
        const int index = sale.dateMs && sale.isRevenue() ? trend.indexOfMs(*sale.dateMs) : -1;
        if (index >= 0) {
            report.monthlyTrend[index].total += sale.netTotal;
        }
    }
    return report;
}

} // namespace kivora

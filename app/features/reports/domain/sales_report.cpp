#include "features/reports/domain/sales_report.h"

#include "core/utils/cloud_value.h"
#include "features/reports/domain/report_readers.h"
#include "features/reports/domain/report_trend.h"
#include "features/sales/domain/sale_map_readers.h"

namespace kivora {

namespace {

double lineValue(const QVariantMap& line)
{
    const QVariant stored = CloudValue::first(line, { "lineTotal", "total" });
    if (stored.isValid()) {
        return parseNumericAmount(stored);
    }
    const double unitPrice = parseNumericAmount(CloudValue::first(line, { "unitPrice", "price" }));
    const QVariant quantity = CloudValue::first(line, { "qty", "quantity" });
    return unitPrice * (quantity.isValid() ? parseNumericAmount(quantity) : 1.0);
}

} // namespace

SalesReport computeSalesReport(
    const SaleMapList& rangeSales, const SaleMapList& allSales, const QDateTime& now)
{
    SalesReport report;
    const QString other = QStringLiteral("Other");
    const QString unknown = QStringLiteral("Unknown");
    for (const QVariantMap& sale : rangeSales) {
        if (!isRevenueStatus(reportSaleStatus(sale))) {
            continue;
        }
        const double total = reportNetSaleTotal(sale);
        report.totalRevenue += total;
        ++report.invoiceCount;
        report.byPaymentMethod.add(CloudValue::textOf(sale, { "paymentMethod" }, other), total);
        report.byCustomer.add(
            CloudValue::textOf(sale, { "customerName", "customer" }, unknown), total);
        const QVariant items = sale.value(QStringLiteral("items"));
        if (!CloudValue::isList(items)) {
            continue;
        }
        for (const QVariant& element : CloudValue::toList(items)) {
            if (!CloudValue::isMap(element)) {
                continue;
            }
            const QVariantMap line = CloudValue::toMap(element);
            report.byProduct.add(
                CloudValue::textOf(line, { "productName", "name" }, unknown), lineValue(line));
        }
    }
    report.averageInvoiceValue
        = report.invoiceCount > 0 ? report.totalRevenue / report.invoiceCount : 0.0;

    const SixMonthTrend trend(now);
    for (const TrendMonth& month : trend.months()) {
        report.monthlyTrend.append({ month.month, 0.0, month.year });
    }
    for (const QVariantMap& sale : allSales) {
        if (!isRevenueStatus(reportSaleStatus(sale))) {
            continue;
        }
        const std::optional<QDateTime> date = readSaleDate(sale);
        const int index = date ? trend.indexOf(*date) : -1;
        if (index >= 0) {
            report.monthlyTrend[index].total += reportNetSaleTotal(sale);
        }
    }
    return report;
}

} // namespace kivora

/*
 * Adds up confirmed sales at their value without VAT, in one pass over the range for the totals
 * and three splits, then in a second pass over the whole list for the six-month trend. The trend
 * therefore does not shrink with the chosen range; it hangs on `now` alone.
 */
#include "features/reports/domain/sales_report.h"

#include "features/reports/domain/report_trend.h"
#include "ledger/payment_method_accounts.h"

namespace kivora {

QString paymentMethodName(const QString& method)
{
    if (const auto spec = PaymentMethodAccounts::specForMethod(method)) {
        return spec->labelEn;
    }
    // A method the account table does not know keeps its own wording, trimmed.
    const QString trimmed = method.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Other") : trimmed;
}

SalesReport computeSalesReport(
    const ReportSaleList& rangeSales, const ReportSaleList& allSales, const QDateTime& now)
{
    SalesReport report;
    const QString unpaid = QStringLiteral("Unpaid");
    const QString walkIn = QStringLiteral("Walk-in Customer");
    for (const ReportSale& sale : rangeSales) {
        if (!sale.confirmed) {
            continue;
        }
        report.totalRevenue += sale.valueExVat;
        ++report.invoiceCount;
        // The paid share of the net total, taken of the revenue: the two parts add up to it.
        const double paidShare = sale.netTotal > 0.0 ? sale.paid / sale.netTotal : 0.0;
        // With 100 before VAT, a net total of 118 and 59 paid, the share is 0.5: 50 goes to the
        // method and 50 to "Unpaid".
        const double paidPart = sale.valueExVat * paidShare;
        if (paidPart > 0.0) {
            report.byPaymentMethod.add(paymentMethodName(sale.paymentMethod), paidPart);
        }
        if (sale.valueExVat - paidPart > 0.0) {
            report.byPaymentMethod.add(unpaid, sale.valueExVat - paidPart);
        }
        const bool walkInSale = sale.customer.trimmed().isEmpty() || sale.customer == u"Unknown";
        report.byCustomer.add(walkInSale ? walkIn : sale.customer, sale.valueExVat);
        double linesValue = 0.0;
        for (const ReportSaleLine& line : sale.lines) {
            linesValue += line.value;
        }
        // Lines of 300 and 100 in a sale worth 200 get 150 and 50. Without a positive sum the
        // lines share equally, which avoids dividing by zero.
        for (const ReportSaleLine& line : sale.lines) {
            // Each line's share of the revenue: discounts, VAT and returns spread by value.
            const double share = linesValue > 0.0 ? line.value / linesValue
                                                  : 1.0 / static_cast<double>(sale.lines.size());
            report.byProduct.add(line.product, sale.valueExVat * share);
        }
        if (sale.lines.isEmpty() && sale.valueExVat != 0.0) {
            report.byProduct.add(QStringLiteral("Other"), sale.valueExVat);
        }
    }
    report.averageInvoiceValue
        = report.invoiceCount > 0 ? report.totalRevenue / report.invoiceCount : 0.0;

    const SixMonthTrend trend(now);
    for (const TrendMonth& month : trend.months()) {
        report.monthlyTrend.append({ month.month, 0.0, month.year });
    }
    for (const ReportSale& sale : allSales) {
        // An undated sale counts in the totals above but has no month here.
        const int index = sale.dateMs && sale.confirmed ? trend.indexOfMs(*sale.dateMs) : -1;
        if (index >= 0) {
            report.monthlyTrend[index].total += sale.valueExVat;
        }
    }
    return report;
}

} // namespace kivora

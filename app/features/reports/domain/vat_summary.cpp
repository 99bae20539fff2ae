#include "features/reports/domain/vat_summary.h"

namespace kivora {

VatSummary computeVatSummary(
    const ReportSaleList& rangeSales, const ReportExpenseList& rangeExpenses)
{
    VatSummary summary;
    for (const ReportSale& sale : rangeSales) {
        // Quotations, drafts and cancelled sales owe no VAT.
        if (!sale.confirmed || !(sale.vat > 0.0)) {
            continue;
        }
        double vat = sale.vat;
        double taxable = sale.vatGross;
        if (sale.returned > 0.0 && taxable > 0.0) {
            // A return takes back its share of the VAT charged.
            const double kept = taxable > sale.returned ? taxable - sale.returned : 0.0;
            vat *= kept / taxable;
            taxable = kept;
        }
        if (!(vat > 0.0)) {
            continue;
        }
        summary.outputVat += vat;
        summary.taxableSales += taxable;
        ++summary.taxableInvoiceCount;
    }
    for (const ReportExpense& expense : rangeExpenses) {
        // Paying VAT over to the tax office is no purchase and holds no input VAT.
        if (!expense.counted || !expense.taxLike || expense.vatPayment) {
            continue;
        }
        ++summary.taxableExpenseCount;
        summary.taxablePurchases += expense.amount;
        summary.inputVat += expense.amount * 0.18 / 1.18;
    }
    summary.netVat = summary.outputVat - summary.inputVat;
    return summary;
}

} // namespace kivora

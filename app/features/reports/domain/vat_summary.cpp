#include "features/reports/domain/vat_summary.h"

namespace kivora {

VatSummary computeVatSummary(
    const ReportSaleList& rangeSales, const ReportExpenseList& rangeExpenses)
{
    VatSummary summary;
    for (const ReportSale& sale : rangeSales) {
        // Quotations, drafts and cancelled sales owe no VAT; a return takes back its share.
        if (!(sale.outputVat > 0.0)) {
            continue;
        }
        summary.outputVat += sale.outputVat;
        summary.taxableSales += sale.valueExVat;
        ++summary.taxableInvoiceCount;
    }
    for (const ReportExpense& expense : rangeExpenses) {
        // Paying VAT over to the tax office is no purchase and holds no input VAT, nor does an
        // expense noted as carrying none.
        if (!(expense.inputVat > 0.0)) {
            continue;
        }
        ++summary.taxableExpenseCount;
        summary.taxablePurchases += expense.amount;
        summary.inputVat += expense.inputVat;
    }
    summary.netVat = summary.outputVat - summary.inputVat;
    return summary;
}

VatTotals VatTotals::of(const ReportSaleList& sales, const ReportExpenseList& expenses)
{
    VatTotals totals;
    for (const ReportSale& sale : sales) {
        totals.outputVat += sale.outputVat;
    }
    for (const ReportExpense& expense : expenses) {
        totals.inputVat += expense.inputVat;
        totals.vatPaid += expense.vatPaid();
    }
    return totals;
}

} // namespace kivora

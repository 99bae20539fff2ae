#pragma once

#include "features/reports/domain/report_expense.h"
#include "features/reports/domain/report_sale.h"

namespace kivora {

struct VatSummary {
    double outputVat = 0.0;
    double inputVat = 0.0;
    double netVat = 0.0; // 0 or more is payable, below 0 refundable
    int taxableInvoiceCount = 0;
    int taxableExpenseCount = 0;
    double taxableSales = 0.0;
    double taxablePurchases = 0.0;
};

// VAT over a whole list: collected on sales, held in purchases, paid over to the tax office.
struct VatTotals {
    double outputVat = 0.0;
    double inputVat = 0.0;
    double vatPaid = 0.0;

    static VatTotals of(const ReportSaleList& sales, const ReportExpenseList& expenses);
    // Still owed to the tax office (below 0: owed by it).
    double payable() const { return outputVat - inputVat - vatPaid; }
    VatTotals& operator+=(const VatTotals& other)
    {
        outputVat += other.outputVat;
        inputVat += other.inputVat;
        vatPaid += other.vatPaid;
        return *this;
    }
};

VatSummary computeVatSummary(
    const ReportSaleList& rangeSales, const ReportExpenseList& rangeExpenses);

} // namespace kivora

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

VatSummary computeVatSummary(
    const ReportSaleList& rangeSales, const ReportExpenseList& rangeExpenses);

} // namespace kivora

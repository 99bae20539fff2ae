#pragma once

#include "features/reports/domain/report_inputs.h"
#include "features/reports/domain/report_sale.h"
#include "features/reports/domain/vat_summary.h"

namespace kivora {

// Position today, not bound to the report range.
struct BalanceSheet {
    double cashAndEquivalents = 0.0;
    double accountsReceivable = 0.0; // still owed on confirmed sales and on debts not from a sale
    double inventoryValue = 0.0;     // stock on hand at cost; none below 0, none without a cost
    double currentAssets = 0.0;
    double totalAssets = 0.0;
    double accountsPayable = 0.0; // open payable debts
    double vatPayable = 0.0;      // VAT collected less VAT in purchases and VAT paid over
    double currentLiabilities = 0.0;
    double totalLiabilities = 0.0;
    double ownersEquity = 0.0;
    // Stock items without a cost price, valued at 0.
    int inventoryItemsAtSellingPrice = 0;
};

// `earlier` is the VAT of the sales and expenses left out of the lists (ReportSources).
BalanceSheet computeBalanceSheet(const CashAccountList& accounts, const ReportSaleList& allSales,
    const ReportExpenseList& allExpenses, const ItemMapList& items, const DebtList& debts,
    const VatTotals& earlier = {});

} // namespace kivora

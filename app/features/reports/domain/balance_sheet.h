#pragma once

#include "features/reports/domain/report_inputs.h"
#include "features/reports/domain/report_sale.h"

namespace kivora {

// Position today, not bound to the report range.
struct BalanceSheet {
    double cashAndEquivalents = 0.0;
    double accountsReceivable = 0.0; // still owed on confirmed sales
    double inventoryValue = 0.0;     // at cost; selling price where an item has no cost
    double currentAssets = 0.0;
    double totalAssets = 0.0;
    double accountsPayable = 0.0; // open payable debts
    double currentLiabilities = 0.0;
    double totalLiabilities = 0.0;
    double ownersEquity = 0.0;
    // Items valued at their selling price for want of a cost price.
    int inventoryItemsAtSellingPrice = 0;
};

BalanceSheet computeBalanceSheet(const CashAccountList& accounts, const ReportSaleList& allSales,
    const ItemMapList& items, const DebtList& debts);

} // namespace kivora

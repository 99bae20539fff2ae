#include "features/reports/domain/balance_sheet.h"

#include "features/reports/domain/report_readers.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/debt.h"

#include "core/utils/cloud_value.h"

namespace kivora {

BalanceSheet computeBalanceSheet(const CashAccountList& accounts, const ReportSaleList& allSales,
    const ItemMapList& items, const DebtList& debts)
{
    BalanceSheet sheet;
    for (const CashAccount& account : accounts) {
        sheet.cashAndEquivalents += account.balance();
    }
    for (const ReportSale& sale : allSales) {
        sheet.accountsReceivable += sale.owed;
    }
    for (const QVariantMap& item : items) {
        const StockValuation valuation
            = valueStockAtCost(parseNumericAmount(item.value(QStringLiteral("currentStock"))),
                parseNumericAmount(item.value(QStringLiteral("unitPrice"))),
                parseNumericAmount(CloudValue::first(item, { "costPrice", "buyingPrice" })));
        sheet.inventoryValue += valuation.value;
        if (valuation.atSellingPrice) {
            ++sheet.inventoryItemsAtSellingPrice;
        }
    }
    for (const Debt& debt : debts) {
        sheet.accountsPayable += payableOutstanding(debt);
    }
    sheet.currentAssets = sheet.cashAndEquivalents + sheet.accountsReceivable + sheet.inventoryValue;
    sheet.totalAssets = sheet.currentAssets;
    sheet.currentLiabilities = sheet.accountsPayable;
    sheet.totalLiabilities = sheet.accountsPayable;
    sheet.ownersEquity = sheet.totalAssets - sheet.accountsPayable;
    return sheet;
}

} // namespace kivora

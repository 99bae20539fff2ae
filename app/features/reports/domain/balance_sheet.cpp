/*
 * Adds up the business's position from its accounts, sales, expenses, stock and debts. Sales are
 * read before debts because both feed the receivables and the shared OwingSaleRefs must have seen
 * each sale before it can tell what a debt adds. VAT is gathered from three places and turned into
 * a payable at the end, and the totals are then derived from the finished parts.
 */
#include "features/reports/domain/balance_sheet.h"

#include "features/reports/domain/report_readers.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/models/cash_account.h"
#include "ledger/models/debt.h"
#include "ledger/receivables_owed.h"

#include "core/utils/cloud_value.h"

namespace kivora {

BalanceSheet computeBalanceSheet(const CashAccountList& accounts, const ReportSaleList& allSales,
    const ReportExpenseList& allExpenses, const ItemMapList& items, const DebtList& debts,
    const VatTotals& earlier)
{
    BalanceSheet sheet;
    for (const CashAccount& account : accounts) {
        sheet.cashAndEquivalents += account.balance();
    }
    // A sale's receivable debt is its unpaid remainder, counted from the sale; a debt added by
    // hand is owed besides.
    OwingSaleRefs owing(debts);
    // One pass over the sales: what is owed, and the VAT they collected.
    VatTotals vat;
    for (const ReportSale& sale : allSales) {
        vat.outputVat += sale.outputVat;
        sheet.accountsReceivable += sale.owed;
        owing.see(sale.number, sale.owed, sale.numberHash);
    }
    for (const Debt& debt : debts) {
        sheet.accountsReceivable += owing.besides(debt);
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
    // The sales list is passed empty because their output VAT was already summed in the loop
    // above; passing them here would count it twice.
    vat += VatTotals::of({}, allExpenses);
    vat += earlier;
    sheet.vatPayable = vat.payable();
    sheet.currentAssets = sheet.cashAndEquivalents + sheet.accountsReceivable + sheet.inventoryValue;
    sheet.totalAssets = sheet.currentAssets;
    sheet.currentLiabilities = sheet.accountsPayable + sheet.vatPayable;
    sheet.totalLiabilities = sheet.currentLiabilities;
    // Equity is the remainder, so assets equal liabilities plus equity by construction: assets of
    // 1000 and liabilities of 300 give 700, and liabilities above the assets give a negative
    // figure.
    sheet.ownersEquity = sheet.totalAssets - sheet.totalLiabilities;
    return sheet;
}

} // namespace kivora

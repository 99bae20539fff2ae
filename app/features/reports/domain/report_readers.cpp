/*
 * Reads status, amounts and debt out of sale maps whose keys vary, and values stock. The status is
 * read in two ways: reportSaleStatus serves the revenue and settled flags of a record, while
 * isConfirmedSale and saleAmountOwed go by readInvoiceStatus. Differences between amounts are cut
 * off at 0.
 */
#include "features/reports/domain/report_readers.h"

#include "core/utils/cloud_value.h"
#include "ledger/documents/sale_map_readers.h"

namespace kivora {


QString reportSaleStatus(const QVariantMap& sale)
{
    return CloudValue::text(CloudValue::first(sale, { "status", "paymentStatus" })).toLower();
}

// The match is exact, so the caller must lower-case the status first, as reportSaleStatus does.
bool isRevenueStatus(const QString& status)
{
    return status == u"paid" || status == u"completed" || status == u"partial";
}

bool isSettledStatus(const QString& status)
{
    return status == u"paid" || status == u"completed";
}

double reportSaleTotal(const QVariantMap& sale)
{
    return parseNumericAmount(CloudValue::first(sale, { "totalAmount", "total", "amount" }));
}

double reportReturnedAmount(const QVariantMap& sale)
{
    const double returned = parseNumericAmount(sale.value(QStringLiteral("returnedAmount")));
    // Testing for above 0 turns a negative amount, and NaN too, into 0, so a return can never
    // raise the net total.
    return returned > 0.0 ? returned : 0.0;
}

double reportNetSaleTotal(const QVariantMap& sale)
{
    const double net = reportSaleTotal(sale) - reportReturnedAmount(sale);
    return net > 0.0 ? net : 0.0;
}

double reportSaleVat(const QVariantMap& sale)
{
    return parseNumericAmount(CloudValue::first(sale, { "vatAmount", "vat" }));
}

bool isConfirmedSale(const QVariantMap& sale)
{
    // The type decides before the status, so a quotation marked paid is still not confirmed.
    if (CloudValue::text(sale.value(QStringLiteral("type"))).toLower() == u"quotation") {
        return false;
    }
    const QString status = readInvoiceStatus(sale).toLower();
    return status != u"draft" && status != u"cancelled";
}

double saleAmountOwed(const QVariantMap& sale)
{
    if (!isConfirmedSale(sale)) {
        return 0.0;
    }
    // The status wins over the amounts: a sale marked paid owes nothing even when amountPaid is
    // below its total.
    if (isSettledStatus(readInvoiceStatus(sale).toLower())) {
        return 0.0;
    }
    const double owed
        = readInvoiceTotal(sale) - parseNumericAmount(sale.value(QStringLiteral("amountPaid")));
    // A total of 500 with 200 paid owes 300; with 600 paid it owes 0, not -100.
    return owed > 0.0 ? owed : 0.0;
}

StockValuation valueStockAtCost(double stock, double /*sellingPrice*/, double costPrice)
{
    // A selling price is no cost, and stock sold beyond what was on hand is no debt.
    const bool withoutCost = !(costPrice > 0.0);
    const double unitCost = withoutCost ? 0.0 : costPrice;
    // Ten units at a cost of 50 are worth 500, while -3 units keep the unit cost of 50 and are
    // worth 0.
    return { unitCost, stock > 0.0 ? stock * unitCost : 0.0, withoutCost };
}

} // namespace kivora

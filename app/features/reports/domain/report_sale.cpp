/*
 * Builds report sales from raw maps or from typed values, and narrows them to a range. Both ways
 * first fill the flags, the totals and the amount owed, and then call settleRevenue, which derives
 * the paid amount, the output VAT and the value without VAT from them. Map records take their
 * flags from the shared readers, value records from SaleStatusFacts, so a change to a status rule
 * has to be made in both.
 */
#include "features/reports/domain/report_sale.h"

#include "core/utils/cloud_value.h"
#include "core/utils/money.h"
#include "features/reports/domain/report_readers.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/receivables_owed.h"

#include <algorithm>
#include <utility>

namespace kivora {

namespace {

std::optional<qint64> epochMs(const std::optional<QDateTime>& date)
{
    // A missing date and an invalid one both become empty, so later code needs only one test.
    if (!date || !date->isValid()) {
        return std::nullopt;
    }
    return date->toMSecsSinceEpoch();
}

// What the line's goods cost: its quantity times the unit cost kept on it, 0 without one (a
// sale map carries no product list to fall back on).
double lineCost(const QVariantMap& line)
{
    const QVariant cost = CloudValue::first(line, { "costPrice", "buyingPrice", "unitCost" });
    if (!cost.isValid()) {
        return 0.0;
    }
    const QVariant quantity = CloudValue::first(line, { "qty", "quantity" });
    // A cost of 40 with quantity 3 gives 120. A line without a quantity counts as one piece.
    return parseNumericAmount(cost) * (quantity.isValid() ? parseNumericAmount(quantity) : 1.0);
}

double lineValue(const QVariantMap& line)
{
    const QVariant stored = CloudValue::first(line, { "lineTotal", "total" });
    // A stored line total wins over price times quantity: 90 stands even where 2 x 50 would give
    // 100.
    if (stored.isValid()) {
        return parseNumericAmount(stored);
    }
    const double unitPrice = parseNumericAmount(CloudValue::first(line, { "unitPrice", "price" }));
    const QVariant quantity = CloudValue::first(line, { "qty", "quantity" });
    return unitPrice * (quantity.isValid() ? parseNumericAmount(quantity) : 1.0);
}

QList<ReportSaleLine> saleLines(const QVariantMap& sale)
{
    QList<ReportSaleLine> lines;
    const QVariant items = sale.value(QStringLiteral("items"));
    // Without a list of items the sale has no lines but keeps its total, which is read from the
    // sale itself and not added up from lines.
    if (!CloudValue::isList(items)) {
        return lines;
    }
    const QVariantList list = CloudValue::toList(items);
    lines.reserve(list.size());
    for (const QVariant& element : list) {
        // Skipped elements leave no gap, so a position in lines need not match the position in
        // items.
        if (!CloudValue::isMap(element)) {
            continue;
        }
        const QVariantMap line = CloudValue::toMap(element);
        lines.append({ CloudValue::textOf(line, { "productName", "name" },
                           QStringLiteral("Unknown")),
            lineValue(line), lineCost(line) });
    }
    return lines;
}

// The status as the invoice screens read it: trimmed, "pending" when empty.
QString trimmedStatus(const QString& status)
{
    const QString trimmed = status.trimmed().toLower();
    return trimmed.isEmpty() ? QStringLiteral("pending") : trimmed;
}

} // namespace

ReportSale ReportSale::fromMap(const QVariantMap& sale, qsizetype mapIndex)
{
    ReportSale r;
    r.id = CloudValue::text(sale.value(QStringLiteral("id")));
    r.number = CloudValue::text(CloudValue::first(sale, { "invoiceNumber", "id" }));
    // Hashes the number chosen above, which may be the id, so it must follow that assignment.
    r.numberHash = OwingSaleRefs::hashOf(r.number);
    r.status = reportSaleStatus(sale);
    // Read by every report over every sale: taken once here.
    r.revenue = isRevenueStatus(r.status);
    r.settled = isSettledStatus(r.status);
    r.confirmed = isConfirmedSale(sale);
    r.total = reportSaleTotal(sale);
    r.returned = reportReturnedAmount(sale);
    r.netTotal = reportNetSaleTotal(sale);
    r.vat = reportSaleVat(sale);
    // Unlike total, this does not fall back to "amount".
    r.vatGross = parseNumericAmount(CloudValue::first(sale, { "totalAmount", "total" }));
    r.owed = saleAmountOwed(sale);
    r.dateMs = epochMs(readSaleDate(sale));
    // An undated sale ages from its due date, but dateMs stays empty, so it still falls in no
    // range.
    r.agingDateMs = r.dateMs ? r.dateMs : epochMs(readTimestamp(sale.value(QStringLiteral("dueDate"))));
    r.paymentMethod = CloudValue::textOf(sale, { "paymentMethod" }, QStringLiteral("Other"));
    r.customer
        = CloudValue::textOf(sale, { "customerName", "customer" }, QStringLiteral("Unknown"));
    r.lines = saleLines(sale);
    r.mapIndex = mapIndex;
    // Reads confirmed, total, returned, netTotal, vat and owed, so it must come after all of them.
    r.settleRevenue();
    double cost = 0.0;
    for (const ReportSaleLine& line : r.lines) {
        cost += line.cost;
    }
    r.setLinesCost(cost);
    return r;
}

SaleStatusFacts SaleStatusFacts::of(const QString& status, const QString& type)
{
    SaleStatusFacts facts;
    facts.status = status.toLower();
    facts.revenue = isRevenueStatus(facts.status);
    facts.settled = isSettledStatus(facts.status);
    // The status is read in two ways: untrimmed for revenue and settled, trimmed for confirmed and
    // mayOwe. " Paid" is therefore no revenue, yet it owes nothing. An empty status becomes
    // "pending", which is confirmed and may owe unless the type is a quotation.
    const QString trimmed = trimmedStatus(status);
    facts.confirmed = type.toLower() != u"quotation" && trimmed != u"draft" && trimmed != u"cancelled";
    facts.mayOwe = facts.confirmed && !isSettledStatus(trimmed);
    return facts;
}

ReportSale ReportSale::fromValues(SaleValues v)
{
    // The facts are taken into a local first because the next line moves v.
    const SaleStatusFacts facts = SaleStatusFacts::of(v.status, v.type);
    return fromValues(std::move(v), facts);
}

ReportSale ReportSale::fromValues(SaleValues v, const SaleStatusFacts& facts)
{
    ReportSale r;
    r.id = std::move(v.id);
    r.number = std::move(v.invoiceNumber);
    r.numberHash = OwingSaleRefs::hashOf(r.number);
    r.status = facts.status;
    r.revenue = facts.revenue;
    r.settled = facts.settled;
    r.confirmed = facts.confirmed;
    r.total = v.total;
    r.returned = v.returnedAmount > 0.0 ? v.returnedAmount : 0.0;
    // A total of 100 with 130 returned nets 0, not -30.
    r.netTotal = r.total > r.returned ? r.total - r.returned : 0.0;
    r.vat = v.tax;
    r.vatGross = v.total;
    if (facts.mayOwe) {
        // Total 500, returned 100 and paid 150 give a net of 400 and 250 owed. An overpaid sale
        // owes 0.
        r.owed = r.netTotal > v.amountPaid ? r.netTotal - v.amountPaid : 0.0;
    }
    r.dateMs = v.dateMs;
    r.agingDateMs = v.dateMs ? v.dateMs : v.dueDateMs;
    r.paymentMethod = std::move(v.paymentMethod);
    r.customer = std::move(v.customerName);
    r.lines = std::move(v.lines);
    // Comes after the totals and the amount owed, as in fromMap. Unlike there, no line costs are
    // added up and mapIndex is not set.
    r.settleRevenue();
    return r;
}

void ReportSale::settleRevenue()
{
    // An unconfirmed sale gets zeros here, so it adds nothing to a sum of these three fields,
    // while total, netTotal and vat stay as read.
    if (!confirmed) {
        outputVat = 0.0;
        valueExVat = 0.0;
        paid = 0.0;
        return;
    }
    // Paid is derived from what is owed, not from the recorded payment: net 400 with 250 owed
    // gives 150, and a sale that owes 0 counts as paid in full.
    paid = netTotal > owed ? netTotal - owed : 0.0;
    outputVat = outputVatOf(total, vat, returned);
    // Both terms are already net of returns, so the return must not be taken off again.
    valueExVat = netTotal - outputVat;
}

double ReportSale::outputVatOf(double total, double vat, double returned)
{
    // The receipt shows the VAT in whole shillings; a return takes back its share of it.
    const double shown = Money::round(vat);
    if (!(returned > 0.0)) {
        return shown;
    }
    // With no total there is no share to work out, and the division below would be by zero.
    if (!(total > 0.0)) {
        return 0.0;
    }
    // Total 1180, VAT 180 and 590 returned leave half the sale, so 180 * 0.5 = 90 remains. When
    // everything is returned, net is 0 and so is the VAT.
    const double net = total > returned ? total - returned : 0.0;
    return Money::round(shown * (net / total));
}

ReportSaleList reportSalesFromMaps(const SaleMapList& sales)
{
    ReportSaleList result;
    result.reserve(sales.size());
    for (qsizetype i = 0; i < sales.size(); ++i) {
        // The position is stored in the record because filtering later changes where the record
        // stands.
        result.append(ReportSale::fromMap(sales[i], i));
    }
    return result;
}

ReportSaleList filterSalesInRange(const ReportSaleList& sales, const ReportDateRange& range)
{
    const auto inRange = [&range](const ReportSale& sale) {
        // The date is tested before it is read, so an undated sale is left out of the range.
        return sale.dateMs && range.containsMs(*sale.dateMs);
    };
    // Counted first: growing a list of large records moves every one of them. A range that
    // holds every sale shares the list instead of copying each record.
    const auto count = std::count_if(sales.begin(), sales.end(), inRange);
    if (count == sales.size()) {
        return sales;
    }
    ReportSaleList result;
    result.reserve(count);
    for (const ReportSale& sale : sales) {
        // Records are appended in source order, so the filtered list keeps the order of the full
        // one.
        if (inRange(sale)) {
            result.append(sale);
        }
    }
    return result;
}

} // namespace kivora

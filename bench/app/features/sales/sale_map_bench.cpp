/*
 * Measures the conversions an invoice goes through: into a sale map that is then read for its
 * total and date, and into a JSON payload and back. One generator supplies invoices for all
 * benchmarks, outside their timed loops. Two benchmarks time a whole path, map building with
 * reading and document building with JSON writing, and four others time those steps singly, so a
 * slower whole can be traced to its part. Parsing a payload back into an invoice is timed on its
 * own.
 */
#include "core/utils/ordered_json.h"
#include "ledger/documents/sale_map.h"
#include "ledger/documents/sale_map_readers.h"
#include "ledger/models/invoice.h"

#include <benchmark/benchmark.h>

#include <QList>

using namespace kivora;

namespace {

// A business's invoice list as the sales list sees it: every change rebuilds all sale maps.
QList<Invoice> invoices(int count)
{
    QList<Invoice> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Invoice::Fields f;
        f.id = QStringLiteral("inv-%1").arg(i);
        f.customerName = QStringLiteral("Customer %1").arg(i % 50);
        f.invoiceNumber = QStringLiteral("INV-%1").arg(i, 5, 10, QLatin1Char('0'));
        // The day stays within 01 to 28, so each date is valid: i = 30 gives 2025-03-03.
        f.date = QStringLiteral("2025-03-%1T10:15:00.000").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        f.status = QStringLiteral("paid");
        f.subtotal = 1000 + i;
        f.tax = 180;
        // The total is the subtotal plus 180 of tax: for i = 5, 1,005 + 180 = 1,185. Setting
        // amountPaid to the same figure agrees with the paid status.
        f.total = 1180 + i;
        f.amountPaid = f.total;
        for (int l = 0; l < 3; ++l)
            f.items.append(InvoiceItem({ .id = QStringLiteral("p-%1").arg(l),
                .name = QStringLiteral("Item"),
                .description = {},
                .quantity = 2,
                .unitPrice = 500,
                .total = 1000,
                .basePrice = 450 }));
        out.append(Invoice(f));
    }
    return out;
}

void BM_SaleMapsRebuildAndTotal(benchmark::State& state)
{
    const QList<Invoice> list = invoices(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double total = 0;
        qint64 dated = 0;
        // Each map is built, read twice and dropped before the next, so the time covers
        // construction, both reads and destruction.
        for (const Invoice& invoice : list) {
            const OrderedMap map = SaleMap::fromInvoice(invoice);
            total += readInvoiceTotal(map);
            dated += readSaleDate(map).has_value() ? 1 : 0;
        }
        // The sums exist to give the reads a use; without this the compiler could drop work whose
        // result is unused.
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(dated);
    }
    // Counts invoices, not passes, so the reported rate can be compared between the 1,000 and
    // 10,000 runs.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaleMapsRebuildAndTotal)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_InvoicePayloadJson(benchmark::State& state)
{
    // The invoice is copied out of a temporary list, which is gone after this statement; a
    // reference to front() would dangle.
    const Invoice invoice = invoices(1).front();
    for (auto _ : state)
        benchmark::DoNotOptimize(OrderedJson::write(invoice.toFirestore()));
}
BENCHMARK(BM_InvoicePayloadJson)->Unit(benchmark::kMicrosecond);

void BM_InvoiceFromPayload(benchmark::State& state)
{
    // The payload is written once by the same code that BM_InvoicePayloadJson times, so the loop
    // covers parsing, the change to a QVariantMap and the reading of the fields.
    const QByteArray payload = OrderedJson::write(invoices(1).front().toFirestore());
    for (auto _ : state) {
        const auto map = OrderedJson::parseObject(payload);
        benchmark::DoNotOptimize(
            Invoice::fromFirestore(map->toVariantMap(), QStringLiteral("inv-0")));
    }
}
BENCHMARK(BM_InvoiceFromPayload)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {
// One iteration builds 1,000 maps, so a result in milliseconds reads as microseconds per invoice.
void BM_SaleMapBuildOnly(benchmark::State& state)
{
    const QList<Invoice> list = invoices(1000);
    for (auto _ : state)
        for (const Invoice& invoice : list)
            benchmark::DoNotOptimize(SaleMap::fromInvoice(invoice));
}
BENCHMARK(BM_SaleMapBuildOnly)->Unit(benchmark::kMillisecond);

void BM_SaleMapReadOnly(benchmark::State& state)
{
    // The maps are built before the loop and kept, which leaves just the two readers in the
    // measurement.
    QList<OrderedMap> maps;
    for (const Invoice& invoice : invoices(1000))
        maps.append(SaleMap::fromInvoice(invoice));
    for (auto _ : state)
        for (const OrderedMap& m : maps) {
            benchmark::DoNotOptimize(readInvoiceTotal(m));
            benchmark::DoNotOptimize(readSaleDate(m));
        }
}
BENCHMARK(BM_SaleMapReadOnly)->Unit(benchmark::kMillisecond);
} // namespace

namespace {
// The first half of BM_InvoicePayloadJson: the document is built but not written as JSON.
void BM_InvoiceToFirestoreOnly(benchmark::State& state)
{
    const Invoice invoice = invoices(1).front();
    for (auto _ : state)
        benchmark::DoNotOptimize(invoice.toFirestore());
}
BENCHMARK(BM_InvoiceToFirestoreOnly)->Unit(benchmark::kMicrosecond);

// The second half: the document is built once, and each iteration writes it again.
void BM_JsonWriteOnly(benchmark::State& state)
{
    const OrderedMap doc = invoices(1).front().toFirestore();
    for (auto _ : state)
        benchmark::DoNotOptimize(OrderedJson::write(doc));
}
BENCHMARK(BM_JsonWriteOnly)->Unit(benchmark::kMicrosecond);
} // namespace

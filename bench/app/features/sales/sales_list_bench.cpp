// The sales history over 100,000 sale maps: status filter, search, the list's newest-first
// order (the maps arrive newest first and the filter keeps it) and the header figures, as the
// screen works them out again on each keystroke or list change.
#include "features/sales/domain/sales_history.h"
#include "ledger/documents/sale_map.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

using namespace kivora;

namespace {

constexpr int kSales = 100'000;

QList<OrderedMap> saleMaps()
{
    static const char* const statuses[] = { "paid", "partial", "unpaid", "sent", "draft",
        "cancelled", "pending" };
    static const char* const names[] = { "Asha Juma", "Baraka Said", "Neema Mushi", "",
        "Omari Ally", "Zawadi Kimaro" };
    QList<OrderedMap> maps;
    maps.reserve(kSales);
    const QDateTime start(QDate(2025, 3, 10), QTime(18, 0));
    for (int i = 0; i < kSales; ++i) {
        Invoice::Fields f;
        f.id = QStringLiteral("sale-%1").arg(i);
        f.customerName = QString::fromLatin1(names[i % 6]);
        f.invoiceNumber = QStringLiteral("INV-2025%1-%2")
                              .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                              .arg(i, 8, 16, QLatin1Char('0'))
                              .toUpper();
        const QDateTime at = start.addSecs(-qint64(i) * 300);
        f.date = at.toString(Qt::ISODateWithMs);
        f.createdAt = f.date;
        f.updatedAt = f.date;
        f.dueDate = i % 3 == 0 ? at.addDays(14).date().toString(Qt::ISODate) : QString();
        f.status = QString::fromLatin1(statuses[i % 7]);
        f.total = 1000 + i % 50 * 100;
        f.subtotal = f.total;
        f.amountPaid = f.status == QLatin1String("paid") ? f.total : f.total / 3;
        InvoiceItem::Fields line;
        line.id = QStringLiteral("p-%1").arg(i % 40);
        line.name = QStringLiteral("Item %1").arg(i % 40);
        line.quantity = 1;
        line.unitPrice = f.total;
        line.total = f.total;
        f.items = { InvoiceItem(line) };
        maps.append(SaleMap::fromInvoice(Invoice(f)));
    }
    return maps;
}

const QDateTime kNow(QDate(2025, 3, 10), QTime(18, 30));

// Per change of filter or search, over the list's index.
void BM_SalesListFilter(benchmark::State& state)
{
    const QList<OrderedMap> maps = saleMaps();
    const SalesHistoryIndex index(maps);
    qsizetype shown = 0;
    for (auto _ : state) {
        const SalesHistoryView view = index.view(SalesFilter::sent, QStringLiteral("asha"), kNow);
        shown = view.rows.size();
        benchmark::DoNotOptimize(view.figures);
    }
    state.counters["shown"] = double(shown);
}

// Per new list: the index, built once when the list arrives.
void BM_SalesListIndex(benchmark::State& state)
{
    const QList<OrderedMap> maps = saleMaps();
    for (auto _ : state) {
        const SalesHistoryIndex index(maps);
        benchmark::DoNotOptimize(index.size());
    }
}

// Per list after one sale: the new sale's map in front of the maps of the last list, the index
// built on the last one (its rows taken for the shared maps).
void BM_SalesListIndexAfterOneSale(benchmark::State& state)
{
    const QList<OrderedMap> maps = saleMaps();
    const SalesHistoryIndex last(maps);
    OrderedMap sale = maps.front();
    sale.insert(QStringLiteral("id"), QStringLiteral("sale-new"));
    for (auto _ : state) {
        QList<OrderedMap> next;
        next.reserve(maps.size() + 1);
        next.append(sale);
        next.append(maps);
        const SalesHistoryIndex index(next, maps, last);
        benchmark::DoNotOptimize(index.size());
    }
}

// The same rules straight over the maps, without an index.
void BM_SalesListFilterOverMaps(benchmark::State& state)
{
    const QList<OrderedMap> maps = saleMaps();
    for (auto _ : state) {
        const SalesHistoryView view
            = SalesHistory::view(maps, SalesFilter::sent, QStringLiteral("asha"), kNow);
        benchmark::DoNotOptimize(view.figures);
    }
}

} // namespace

BENCHMARK(BM_SalesListIndex)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SalesListIndexAfterOneSale)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SalesListFilterOverMaps)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SalesListFilter)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

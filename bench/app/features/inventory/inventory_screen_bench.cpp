// The stock page's work on 20,000 items: a delivery after one stock change (one map derived
// anew), a keystroke of the search with a type filter and a price order, and each sort.

#include "features/inventory/presentation/screens/inventory_screen_logic.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QRandomGenerator>

namespace kivora::bench {
namespace {

// Times the list logic alone, with no widgets or database. Each benchmark builds the same
// generated maps, hands them to an InventoryScreenLogic through setMaps before its loop, then
// times shown with a filter. Only the delivery case also calls setMaps inside the loop, so only
// there is taking in a list part of the measured time.
constexpr int kItems = 20'000;
const qint64 kNow = QDateTime(QDate(2026, 3, 10), QTime(10, 0)).toMSecsSinceEpoch();

QList<QVariantMap> makeMaps()
{
    QRandomGenerator random(4242); // fixed seed
    const char* types[] = { "stock", "perishable", "service", "customerReturn", "manufactured" };
    QList<QVariantMap> maps;
    maps.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        // Ranges from -5 to 114, so some items are oversold.
        const double stock = random.bounded(120) - 5;
        const double selling = 500 + random.bounded(50'000);
        QVariantMap m { { "id", QStringLiteral("item-%1").arg(i) },
            { "name", QStringLiteral("%1 Product %2").arg(i % 2 ? "Sugar" : "maize").arg(i) },
            { "category", i % 3 ? "Food" : "Drinks" }, { "sku", QStringLiteral("SKU-%1").arg(i) },
            { "stock", stock }, { "currentStock", stock }, { "quantity", stock }, { "reorderPoint", i % 7 },
            { "sellingPrice", selling }, { "unitPrice", selling }, { "buyingPrice", selling * 0.7 },
            { "productType", types[i % 5] }, { "unit", "pcs" } };
        // Matches the "perishable" slot of types. Dates fall from 30 days before kNow to 59 after
        // it. This extra draw advances the generator, so moving it changes the values of all later
        // items.
        if (i % 5 == 1)
            m.insert("expiryDate", QDateTime::fromMSecsSinceEpoch(kNow).addDays(random.bounded(90) - 30).toString(Qt::ISODate));
        maps.push_back(m);
    }
    return maps;
}

void BM_InventoryDeliveryAfterWrite_20k(benchmark::State& state)
{
    QList<QVariantMap> maps = makeMaps();
    InventoryScreenLogic logic;
    logic.setMaps(maps, kNow);
    int i = 0;
    for (auto _ : state) {
        // One sale: the provider re-emits the list with one new map, the rest shared.
        QVariantMap changed = maps[i % kItems];
        // The insert detaches this copy, leaving the other maps' data shared.
        changed.insert("stock", changed.value("stock").toDouble() - 1);
        maps[i % kItems] = changed;
        logic.setMaps(maps, kNow);
        benchmark::DoNotOptimize(logic.shown({}));
        ++i;
    }
    // Read after the loop, so it describes the last delivery, not a sum over passes.
    state.counters["derived"] = logic.derivedLastTime();
}
BENCHMARK(BM_InventoryDeliveryAfterWrite_20k)->Unit(benchmark::kMillisecond);

void BM_InventoryKeystroke_20k(benchmark::State& state)
{
    InventoryScreenLogic logic;
    logic.setMaps(makeMaps(), kNow);
    InventoryScreenLogic::Filter f;
    f.query = QStringLiteral("a");
    // Keeps every fifth item, 4,000 of the 20,000.
    f.types = { ProductType::stock };
    f.sort = SortOption::priceHigh;
    for (auto _ : state)
        benchmark::DoNotOptimize(logic.shown(f));
}
BENCHMARK(BM_InventoryKeystroke_20k)->Unit(benchmark::kMillisecond);

void BM_InventoryFilterSort_20k(benchmark::State& state)
{
    InventoryScreenLogic logic;
    logic.setMaps(makeMaps(), kNow);
    InventoryScreenLogic::Filter f;
    f.sort = SortOption(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(logic.shown(f));
}
// DenseRange includes both ends: seven runs, each casting its argument to a SortOption.
BENCHMARK(BM_InventoryFilterSort_20k)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora::bench

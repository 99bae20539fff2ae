// The stock list as the sales screens read it: 20,000 rows to items to product maps, again
// after every sale.

#include "features/inventory/data/inventory_mapper.h"
#include "features/inventory/data/local_inventory_repository.h"
#include "features/inventory/data/product_map.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace kivora::bench {
namespace {

constexpr int kRows = 20'000;

// Fresh strings, as a new query result has them.
QString fresh(const QString& text)
{
    return QString(text.constData(), text.size());
}

InventoryTableData deepCopy(const InventoryTableData& r)
{
    InventoryTableData c = r;
    c.id = fresh(r.id);
    c.businessId = fresh(r.businessId);
    c.name = fresh(r.name);
    c.sku = fresh(r.sku);
    c.barcode = fresh(r.barcode);
    c.category = fresh(r.category);
    c.unit = fresh(r.unit);
    c.description = fresh(r.description);
    c.imageUrl = fresh(r.imageUrl);
    c.createdBy = fresh(r.createdBy);
    c.metadata = fresh(r.metadata);
    c.syncStatus = fresh(r.syncStatus);
    return c;
}

std::vector<InventoryTableData> makeRows()
{
    std::vector<InventoryTableData> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        InventoryItem::Fields f;
        f.id = QStringLiteral("item-%1-7c1e-4b8a-9d2f-%2").arg(i, 8, 10, QLatin1Char('0')).arg(i);
        f.name = QStringLiteral("Product %1").arg(i, 5, 10, QLatin1Char('0'));
        f.sku = QStringLiteral("600%1").arg(i, 9, 10, QLatin1Char('0'));
        f.category = QStringLiteral("General");
        f.categoryName = i % 3 ? QStringLiteral("Food") : QStringLiteral("Drinks");
        f.categoryId = QStringLiteral("cat-%1").arg(i % 12);
        f.currentStock = i % 97;
        f.reorderPoint = 5;
        f.unitPrice = 1000 + i;
        f.costPrice = 700 + i;
        f.unit = QStringLiteral("pcs");
        f.supplier = QStringLiteral("Supplier %1").arg(i % 40);
        f.brand = QStringLiteral("Brand %1").arg(i % 25);
        if (i % 10 == 0)
            f.sellingUnits = { SellingUnit({ .name = "crate", .qty = 24, .price = 22000 }) };
        const InventoryItem item(f);
        const auto c = InventoryMapper::toCompanion(
            item, QStringLiteral("biz-1"), 1'700'000'000'000 + i, 3, 1'700'000'100'000, "synced");
        InventoryTableData r;
        r.id = c.id.value();
        r.businessId = c.businessId.value();
        r.name = c.name.value();
        r.sku = c.sku.value();
        r.barcode = c.barcode.value();
        r.category = c.category.value();
        r.unit = c.unit.value();
        r.quantity = c.quantity.value();
        r.lowStockThreshold = c.lowStockThreshold.value();
        r.unitPrice = c.unitPrice.value();
        r.costPrice = c.costPrice.value();
        r.metadata = c.metadata.value();
        r.createdAt = c.createdAt.value();
        r.updatedAt = 1'700'000'200'000 + i;
        r.serverUpdatedAt = c.serverUpdatedAt.value();
        r.syncStatus = c.syncStatus.value();
        r.localVersion = 3;
        rows.push_back(std::move(r));
    }
    return rows;
}

// Re-emission after a sale: one row changed, the rest as read before.
void BM_InventoryItemList(benchmark::State& state)
{
    std::vector<InventoryTableData> rows = makeRows();
    InventoryRowCache items;
    ProductMapCache maps;
    maps.toMaps(items.toItems(rows));
    int sold = 0;
    // Freeing the query result is not part of the conversion: its buffer is kept across passes
    // (releasing 8 MB unmaps it, and maps it again), and its rows are freed only after the
    // previous list, whose release would otherwise also merge the many small blocks they
    // leave behind.
    std::vector<InventoryTableData> read;
    for (auto _ : state) {
        state.PauseTiming();
        InventoryTableData& changed = rows[size_t(sold++ * 7919 % kRows)];
        changed.quantity -= 1;
        changed.quantityDelta -= 1;
        changed.updatedAt += 1;
        changed.localVersion += 1;
        read.reserve(rows.size());
        for (const auto& r : rows)
            read.push_back(deepCopy(r));
        state.ResumeTiming();
        {
            // Released here, as the next emission releases this one.
            const QList<QVariantMap> list = maps.toMaps(items.toItems(read));
            benchmark::DoNotOptimize(list.constData());
        }
        state.PauseTiming();
        read.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InventoryItemList)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first emission: every row converted.
void BM_InventoryItemListFirst(benchmark::State& state)
{
    const std::vector<InventoryTableData> rows = makeRows();
    for (auto _ : state) {
        InventoryRowCache items;
        ProductMapCache maps;
        const QList<QVariantMap> list = maps.toMaps(items.toItems(rows));
        benchmark::DoNotOptimize(list.constData());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InventoryItemListFirst)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kivora::bench

/*
 * Wires the stock repository, the live item lists and the contexts of the product screens into the
 * provider graph. inventoryRepositoryProvider is the root: the streams, the map list and the
 * contexts depend on it, directly or through another provider, so a change of business or database
 * rebuilds them together. Items flow from the repository's watch streams through inventoryProvider
 * into inventoryItemListProvider, which converts them to maps. Changes flow the other way: the
 * repository's callback asks the sync engine for a run.
 */
#include "features/inventory/data/inventory_providers.h"

#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_clock.h"
#include "core/sync/sync_providers.h"
#include "features/catalog/data/catalog_providers.h"
#include "features/inventory/data/product_map.h"
#include "features/product/data/business_type_providers.h"

#include <QDateTime>

namespace kivora {

namespace {

// One map cache per repository, so a re-emitted list converts only the items that changed.
const Provider<std::shared_ptr<ProductMapCache>> productMapCacheProvider(
    QStringLiteral("productMapCacheProvider"), [](Ref ref) {
        (void)ref.watch(inventoryRepositoryProvider);
        // The repository is watched for the dependency alone: a new one brings a new, empty cache,
        // so maps made for one business are not looked up for the next.
        return std::make_shared<ProductMapCache>();
    });

// Captures the service by value, so the function does not depend on the reference passed in.
// Changed rights reach the contexts because they watch permissionServiceProvider and are then
// built with a new function.
std::function<bool(AppPermission)> canOf(const PermissionService& permissions)
{
    return [permissions](AppPermission p) { return permissions.can(p); };
}

// An unset clock gives an empty function, which the receiver has to test for, since calling an
// empty std::function throws std::bad_function_call.
std::function<QDateTime()> localNowOf(const MicrosClock& clock)
{
    if (!clock)
        return {};
    return [clock] { return QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())); };
}

} // namespace

const Provider<std::shared_ptr<SyncInventoryRepository>> inventoryRepositoryProvider(
    QStringLiteral("inventoryRepositoryProvider"), [](Ref ref) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        (void)ref.watch(tenantOwnerUidProvider);
        // Without a known business the id is empty. The repository is built all the same, and the
        // streams below test for the empty id before they query.
        const QString businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        OfflinePolicyNotifier* policy = ref.watch(offlinePolicyProvider);
        // The engine is looked up when a change is reported, not watched here, so a new engine
        // does not rebuild the repository and a null one just skips the sync. The callback holds a
        // bare pointer, so the container must still exist whenever it runs.
        ProviderContainer* container = &ref.container();
        auto onChange = [container] {
            if (const auto engine = container->read(syncServiceProvider))
                engine->syncNow(); // not awaited; never throws
        };
        return std::make_shared<SyncInventoryRepository>(businessId, *db, onChange, *policy);
    });

const StreamProvider<std::vector<InventoryItem>> inventoryProvider(
    QStringLiteral("inventoryProvider"), [](Ref ref, StreamSink<std::vector<InventoryItem>> sink) {
        const auto repo = ref.watch(inventoryRepositoryProvider);
        // Sends one empty list, so that listeners get data instead of staying in the loading
        // state.
        if (repo->businessId().isEmpty()) {
            sink.add({});
            return;
        }
        pipeWatch(repo->watchAll(), sink);
    });

const StreamProvider<std::vector<InventoryItem>> lowStockItemsProvider(
    QStringLiteral("lowStockItemsProvider"),
    [](Ref ref, StreamSink<std::vector<InventoryItem>> sink) {
        const auto repo = ref.watch(inventoryRepositoryProvider);
        if (repo->businessId().isEmpty()) {
            sink.add({});
            return;
        }
        pipeWatch(repo->watchLowStock(), sink);
    });

const Provider<AsyncValue<QList<QVariantMap>>> inventoryItemListProvider(
    QStringLiteral("inventoryItemListProvider"), [](Ref ref) {
        using Maps = AsyncValue<QList<QVariantMap>>;
        const auto cache = ref.watch(productMapCacheProvider);
        // Read where it is: the list is only converted here, and a copy would touch every item.
        const AsyncValue<std::vector<InventoryItem>>& items = ref.watchInPlace(inventoryProvider);
        // Converted before the state is looked at, because a loading or failed value can still
        // carry the previous list.
        std::optional<QList<QVariantMap>> maps;
        if (const auto* list = items.valueOrNull()) {
            try {
                // A failed conversion becomes this provider's error state instead of an exception
                // thrown at whoever reads it.
                maps = cache->toMaps(*list);
            } catch (...) {
                return Maps::error(std::current_exception());
            }
        }
        switch (items.kind()) {
        case AsyncValue<std::vector<InventoryItem>>::Kind::data:
            return Maps::data(std::move(*maps));
        case AsyncValue<std::vector<InventoryItem>>::Kind::error:
            // The maps of the last good list, if there is one, go along with the error, so a
            // screen can keep showing them.
            return Maps::error(items.error(), std::move(maps));
        case AsyncValue<std::vector<InventoryItem>>::Kind::loading:
            break;
        }
        // A reload over an existing list is passed on as data marked loading; plain loading is
        // left for when there is nothing to show yet.
        if (maps)
            return Maps::data(std::move(*maps)).asLoading();
        return Maps::loading();
    });

const Provider<ProductSaveContext> productSaveContextProvider(
    QStringLiteral("productSaveContextProvider"), [](Ref ref) {
        ProductSaveContext c;
        c.inventory = ref.watch(inventoryRepositoryProvider);
        c.can = canOf(ref.watch(permissionServiceProvider));
        c.uid = ref.watch(currentUserIdProvider).value_or(QString());
        // Taken from the repository and not from the business provider, so the id and the writer
        // cannot disagree.
        c.businessId = c.inventory->businessId();
        c.businessType = ref.watch(currentBusinessTypeProvider).valueOr(QString());
        // Before the first list has arrived this is empty, the same as for a business without
        // items.
        c.currentItems = ref.watch(inventoryProvider).valueOr({});
        c.masterCategories = ref.watch(masterCategoriesProvider).valueOr({});
        c.catalog = ref.watch(masterCatalogRepositoryProvider);
        c.now = localNowOf(ref.watch(syncClockProvider));
        return c;
    });

const Provider<ProductionContext> productionContextProvider(
    QStringLiteral("productionContextProvider"), [](Ref ref) {
        ProductionContext c;
        c.inventory = ref.watch(inventoryRepositoryProvider);
        c.can = canOf(ref.watch(permissionServiceProvider));
        c.uid = ref.watch(currentUserIdProvider).value_or(QString());
        c.now = localNowOf(ref.watch(syncClockProvider));
        return c;
    });

const Provider<ProductActions> productActionsProvider(
    QStringLiteral("productActionsProvider"), [](Ref ref) {
        return ProductActions(
            ref.watch(inventoryRepositoryProvider), ref.watch(permissionServiceProvider));
    });

} // namespace kivora

#include "features/inventory/data/inventory_providers.h"

#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"

namespace kivora {

const Provider<std::shared_ptr<SyncInventoryRepository>> inventoryRepositoryProvider(
    QStringLiteral("inventoryRepositoryProvider"), [](Ref ref) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        const QString businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        OfflinePolicyNotifier* policy = ref.watch(offlinePolicyProvider);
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

} // namespace kivora

/*
 * Turns the current business into live invoice lists. A repository is built for that business, two
 * streams forward its watches into their sinks, and a family narrows the first stream's list to
 * one customer. Both streams depend on the repository provider, so a change of business replaces
 * the repository and then restarts them against the new one. The customer lists open no watch of
 * their own but share the one behind invoicesProvider.
 */
#include "features/invoice/data/invoice_providers.h"

#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"

namespace kivora {

const Provider<std::shared_ptr<SyncInvoiceRepository>> invoiceRepositoryProvider(
    QStringLiteral("invoiceRepositoryProvider"), [](Ref ref) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        // While no business id is available this gives the empty id, which both streams test
        // before they watch anything.
        const QString businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        OfflinePolicyNotifier* policy = ref.watch(offlinePolicyProvider);
        return std::make_shared<SyncInvoiceRepository>(
            businessId, *db, *policy, ref.watch(syncClockProvider));
    });

const StreamProvider<std::vector<Invoice>> invoicesProvider(
    QStringLiteral("invoicesProvider"), [](Ref ref, StreamSink<std::vector<Invoice>> sink) {
        const auto repo = ref.watch(invoiceRepositoryProvider);
        // An empty list is emitted instead of nothing, so listeners get a value even without a
        // business.
        if (repo->businessId().isEmpty()) {
            sink.add({});
            return;
        }
        pipeWatch(repo->watchAll(), sink);
    });

const StreamProvider<std::vector<Invoice>> overdueInvoicesProvider(
    QStringLiteral("overdueInvoicesProvider"), [](Ref ref, StreamSink<std::vector<Invoice>> sink) {
        const auto repo = ref.watch(invoiceRepositoryProvider);
        if (repo->businessId().isEmpty()) {
            sink.add({});
            return;
        }
        pipeWatch(repo->watchOverdue(), sink);
    });

const Family<QString, Provider<AsyncValue<QList<QVariantMap>>>> customerInvoicesProvider(
    QStringLiteral("customerInvoicesProvider"), [](const QString& customerId) {
        return [customerId](Ref ref) -> AsyncValue<QList<QVariantMap>> {
            // Tested before the watch below, so an empty id doesn't subscribe to the invoice list.
            if (customerId.isEmpty())
                return AsyncValue<QList<QVariantMap>>::data({});
            // In place: a copy of every invoice of the business costs more than the maps.
            const AsyncValue<std::vector<Invoice>>& all = ref.watchInPlace(invoicesProvider);
            if (all.isLoading())
                return AsyncValue<QList<QVariantMap>>::loading();
            // An error is passed on only when the list isn't in its data state.
            if (all.hasError() && !all.isData())
                return AsyncValue<QList<QVariantMap>>::error(all.error());
            // Used when there is no value: the filter then runs over nothing and gives an empty
            // list.
            static const std::vector<Invoice> none;
            return AsyncValue<QList<QVariantMap>>::data(
                customerInvoiceMaps(all.hasValue() ? *all.value() : none, customerId));
        };
    });

} // namespace kivora

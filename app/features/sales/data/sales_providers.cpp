#include "features/sales/data/sales_providers.h"

#include "core/data/context_firestore_repository.h"
#include "core/database/app_database.h"
#include "core/database/daos/invoice_dao.h"
#include "features/invoice/data/recurring_billing_calculator.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/audit_log_service.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"
#include "core/utils/cloud_value.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/inventory/data/list_pass_cache.h"
#include "features/invoice/data/local_invoice_repository.h"
#include "features/sales/domain/sale_map.h"

#include <memory>
#include <mutex>

namespace kivora {

namespace {

// The sale maps of the last invoice list, so a list re-emitted after one sale converts that
// sale alone: an invoice equal to the one converted before keeps its map.
class SaleMapCache {
public:
    QList<OrderedMap> toMaps(const std::vector<Invoice>& invoices)
    {
        QList<OrderedMap> maps;
        maps.reserve(qsizetype(invoices.size()));
        std::vector<ListPassCache<Entry>::Slot> next = entries_.startPass(invoices.size());
        for (const Invoice& invoice : invoices) {
            auto entry = entries_.take(qsizetype(next.size()), invoice.id());
            if (!entry)
                entry.reset(new Entry { invoice, SaleMap::fromInvoice(invoice) });
            else if (!(entry->invoice == invoice)) {
                entry->invoice = invoice;
                entry->map = SaleMap::fromInvoice(invoice);
            }
            maps.append(entry->map);
            next.push_back(std::move(entry));
        }
        entries_.finish(std::move(next));
        return maps;
    }

private:
    struct Entry {
        Invoice invoice;
        OrderedMap map;
        const QString& id() const { return invoice.id(); }
    };
    ListPassCache<Entry> entries_;
};

} // namespace

const StreamProvider<QList<OrderedMap>> saleMapStreamProvider(
    QStringLiteral("saleMapStreamProvider"), [](Ref ref, StreamSink<QList<OrderedMap>> sink) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        const QString business = ref.watch(currentBusinessIdProvider).valueOr(QString());
        if (business.isEmpty()) {
            sink.add({});
            return;
        }
        // Read, hydrated and converted on the database worker, so a re-read after a sale
        // over years of sales never holds up the interface: it receives a shared list.
        const InvoiceDao* dao = &db->invoiceDao();
        auto cache = std::make_shared<SaleMapCache>();
        auto guard = std::make_shared<std::mutex>();
        pipeWatch(db->watch([dao, business, cache, guard](Connection& c) {
            const auto rows = c.select(dao->invoicesTable(),
                QStringLiteral("WHERE business_id = ? AND is_deleted = 0 ORDER BY created_at DESC"),
                { business });
            const std::vector<Invoice> invoices = LocalInvoiceRepository::hydrate(c, *dao, rows);
            const std::lock_guard<std::mutex> lock(*guard);
            return cache->toMaps(invoices);
        }),
            sink);
    });

const Provider<AsyncValue<QList<OrderedMap>>> salesInvoiceListProvider(
    QStringLiteral("salesInvoiceListProvider"),
    [](Ref ref) { return ref.watch(saleMapStreamProvider); });

const Provider<QString> currentUserRoleProvider(
    QStringLiteral("currentUserRoleProvider"), [](Ref ref) {
        const PermissionService permissions = ref.watch(permissionServiceProvider);
        const AsyncValue<std::optional<TeamMember>> member = ref.watch(currentMemberProvider);
        if (permissions.isOwner())
            return QStringLiteral("owner");
        const auto* record = member.valueOrNull();
        if (record && *record)
            return TeamRoles::name((*record)->role());
        return QStringLiteral("member");
    });

const Provider<SaleRecordContext> saleRecordContextProvider(
    QStringLiteral("saleRecordContextProvider"), [](Ref ref) {
        SaleRecordContext c;
        c.database = ref.watch(appDatabaseProvider);
        c.policy = ref.watch(offlinePolicyProvider);
        c.businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        c.uid = ref.watch(currentUserIdProvider).value_or(QString());
        c.permissions = ref.watch(permissionServiceProvider);
        c.clock = ref.watch(syncClockProvider);
        ProviderContainer* container = &ref.container();
        c.syncNow = [container] {
            if (const auto engine = container->read(syncServiceProvider))
                engine->syncNow(); // not awaited; never throws
        };
        c.cloud = ref.watch(cloudDocumentsProvider);
        c.resolveScope = [container]() -> QCoro::Task<std::optional<SaleCloudScope>> {
            const QString role = container->read(currentUserRoleProvider);
            const std::optional<SalesScope> scope = co_await resolveSalesScope(*container);
            if (!scope)
                co_return std::nullopt;
            co_return SaleCloudScope { scope->context.businessId, role };
        };
        const CloudDocuments cloud = c.cloud;
        const QString uid = c.uid;
        c.audit = [container, cloud, uid](QString action, QString id, QString name,
                      std::optional<double> amount, QString details) {
            const QString role = container->read(currentUserRoleProvider);
            auto scope = resolveSalesScope(*container);
            // Started and not awaited; the service swallows its own errors.
            [](QCoro::Task<std::optional<SalesScope>> pending, CloudDocuments documents, QString a,
                QString entity, QString label, QString performer, QString performerRole,
                AuditSaleExtras extras) -> QCoro::Task<> {
                const std::optional<SalesScope> s = co_await pending;
                if (s && !s->context.businessId.isEmpty())
                    co_await AuditLogService(documents).logSaleAction(
                        a, s->context.businessId, entity, label, performerRole, performer, extras);
            }(std::move(scope), cloud, action, id, name, uid, role, AuditSaleExtras { amount, details });
        };
        return c;
    });

const Provider<InvoiceOperationContext> invoiceOperationContextProvider(
    QStringLiteral("invoiceOperationContextProvider"), [](Ref ref) {
        const SaleRecordContext sale = ref.watch(saleRecordContextProvider);
        InvoiceOperationContext c;
        c.cloud = sale.cloud;
        c.database = sale.database;
        c.policy = sale.policy;
        c.businessId = sale.businessId;
        c.uid = sale.uid;
        c.role = ref.watch(currentUserRoleProvider);
        c.permissions = sale.permissions;
        c.audit = sale.audit;
        c.syncNow = sale.syncNow;
        c.clock = sale.clock;
        return c;
    });

QCoro::Task<std::optional<SalesScope>> resolveSalesScope(ProviderContainer& container)
{
    const std::optional<QString> uid = container.read(currentUserIdProvider);
    if (!uid || uid->isEmpty())
        co_return std::nullopt;
    SalesScope scope;
    scope.uid = *uid;
    scope.ownerUid = container.read(tenantOwnerUidProvider).value_or(*uid);
    const auto repository = container.read(contextFirestoreRepositoryProvider);
    // Read before the await: the container may change meanwhile.
    const AsyncValue<RoleProfile> profile = container.read(userProfileStreamProvider);
    if (repository)
        scope.context = co_await repository->resolveContextForUser(*uid);
    if (scope.context.businessId.isEmpty()) {
        const auto* loaded = profile.valueOrNull();
        if (loaded && *loaded) {
            const QString business
                = CloudValue::text((*loaded)->value(QStringLiteral("businessId"))).trimmed();
            if (!business.isEmpty())
                scope.context = ResolvedFinanceContext { business };
        }
    }
    co_return scope;
}

QCoro::Task<int> unpaidServicePeriods(
    ProviderContainer& container, QString customerId, QString productId, QString cycle)
{
    const QString businessId = container.read(currentBusinessIdProvider).valueOr(QString());
    AppDatabase* db = container.read(appDatabaseProvider);
    if (businessId.isEmpty() || customerId.isEmpty() || productId.isEmpty() || !db)
        co_return 1;
    const std::optional<LastServiceBilling> last = co_await db->run(
        [db, businessId, customerId, productId](Connection& c) {
            return db->invoiceDao().getLastServiceBilling(c, businessId, customerId, productId);
        });
    if (!last)
        co_return RecurringBillingCalculator::periodsDue(cycle, std::nullopt, 1);
    const QDateTime at = QDateTime::fromString(last->date, Qt::ISODateWithMs);
    co_return RecurringBillingCalculator::periodsDue(cycle,
        at.isValid() ? std::optional<QDateTime>(at) : std::nullopt, last->quantity > 0 ? last->quantity : 1);
}

} // namespace kivora

#include "features/sales/data/sales_providers.h"

#include "core/data/context_firestore_repository.h"
#include "core/database/app_database.h"
#include "core/database/daos/invoice_dao.h"
#include "core/database/database_errors.h"
#include "core/database/raw_rows.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/services/audit_log_service.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"
#include "core/utils/cloud_value.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/invoice/data/local_invoice_repository.h"
#include "features/invoice/data/recurring_billing_calculator.h"
#include "ledger/documents/sale_map.h"
#include "ledger/invoice_mapper.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kivora {

namespace {

// Every column from `from` on, with its type, so that any change of the row changes the hash.
size_t hashFrom(const RawRows& rows, int from)
{
    sqlite3_stmt* st = rows.handle();
    size_t h = 0x5a1e;
    const int n = sqlite3_column_count(st);
    for (int i = from; i < n; ++i) {
        const int type = sqlite3_column_type(st, i);
        h = qHashBits(&type, sizeof type, h);
        if (type == SQLITE_INTEGER) {
            const qint64 v = sqlite3_column_int64(st, i);
            h = qHashBits(&v, sizeof v, h);
        } else if (type == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(st, i);
            h = qHashBits(&d, sizeof d, h);
        } else if (type != SQLITE_NULL) {
            const std::string_view b = rows.blob(i);
            h = qHashBits(b.data(), b.size(), h);
        }
    }
    return h;
}

struct BytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
};

// What tells a stored sale apart from the one read before without converting it: a hash of
// its row and of its lines in order.
struct SaleStamp {
    size_t row = 0;
    size_t lines = 0;
    qint64 lineCount = 0;
    friend bool operator==(const SaleStamp&, const SaleStamp&) = default;
};

// The sale maps of the last read, so a list re-read after one sale reads and converts that
// sale alone: every row and line is hashed where SQLite holds it, and only the sales whose
// hash is new or changed are read and converted. An unchanged sale keeps its map.
class SaleMapCache {
public:
    QList<OrderedMap> read(Connection& c, const InvoiceDao& dao, const QString& business)
    {
        std::unordered_map<std::string, SaleStamp, BytesHash, std::equal_to<>> lines;
        lines.reserve(entries_.size() + 16);
        {
            // Lines of one sale are stored one after the other: its stamp is looked up once.
            RawRows items(c, "SELECT invoice_id, * FROM invoice_items ORDER BY rowid");
            std::string last;
            SaleStamp* stamp = nullptr;
            while (items.next()) {
                const std::string_view invoice = items.blob(0);
                if (!stamp || invoice != last) {
                    last.assign(invoice);
                    stamp = &lines[last];
                }
                const size_t line = hashFrom(items, 1);
                stamp->lines = qHashBits(&line, sizeof line, stamp->lines);
                ++stamp->lineCount;
            }
        }

        // In storage order, sorted here: SQLite would carry every column through its sort.
        std::vector<Entry> next;
        next.reserve(entries_.size() + 16);
        shift_ = 0;
        std::vector<qint64> createdAt;
        createdAt.reserve(entries_.size() + 16);
        QStringList changed;
        {
            RawRows rows(c, "SELECT id, created_at, * FROM invoices NOT INDEXED WHERE business_id = ?1 AND is_deleted = 0");
            rows.bind(1, business);
            while (rows.next()) {
                const std::string_view id = rows.blob(0);
                const auto found = lines.find(id);
                SaleStamp stamp = found == lines.end() ? SaleStamp() : found->second;
                stamp.row = hashFrom(rows, 2);
                Entry* old = take(next.size(), id);
                if (old && old->stamp == stamp) {
                    next.push_back(*old); // copied: byId_ looks at the ids where they are
                } else {
                    Entry fresh { std::string(id), QString::fromUtf8(id.data(), qsizetype(id.size())), stamp, {}, true };
                    changed.append(fresh.key);
                    next.push_back(std::move(fresh));
                }
                createdAt.push_back(rows.integer(1));
            }
        }
        entries_.clear();
        byId_.clear();

        if (!changed.isEmpty()) {
            std::vector<Invoice> invoices;
            // Past a few hundred, one pass over every row beats looking each one up.
            if (changed.size() > 256) {
                const auto rows = c.select(dao.invoicesTable(),
                    QStringLiteral("WHERE business_id = ? AND is_deleted = 0"), { business });
                invoices = LocalInvoiceRepository::hydrate(c, dao, rows);
            } else {
                invoices = readSome(c, dao, changed);
            }
            QHash<QString, const Invoice*> byKey;
            byKey.reserve(qsizetype(invoices.size()));
            for (const Invoice& invoice : invoices)
                byKey.insert(invoice.id(), &invoice);
            for (Entry& e : next)
                if (e.stale) {
                    if (const Invoice* invoice = byKey.value(e.key))
                        e.map = SaleMap::fromInvoice(*invoice);
                    e.stale = false;
                }
        }

        // Newest created first; equal times keep their storage order.
        std::vector<size_t> order(next.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&createdAt](size_t x, size_t y) { return createdAt[x] > createdAt[y]; });
        QList<OrderedMap> maps;
        maps.reserve(qsizetype(next.size()));
        for (const size_t i : order)
            maps.append(next[i].map);
        entries_ = std::move(next);
        return maps;
    }

private:
    struct Entry {
        std::string id;
        QString key;
        SaleStamp stamp;
        OrderedMap map;
        bool stale = false;
    };

    // The last read's entry of this id, for the row at `position` of this read: first at its
    // own place (moved by the last shift seen), then by id. Each is taken once.
    Entry* take(size_t position, std::string_view id)
    {
        const qint64 guess = qint64(position) + shift_;
        const qint64 count = qint64(entries_.size());
        if (guess >= 0 && guess < count && entries_[size_t(guess)].id == id)
            return &entries_[size_t(guess)];
        // A sale gone before this place.
        if (guess >= 0 && guess + 1 < count && entries_[size_t(guess + 1)].id == id) {
            ++shift_;
            return &entries_[size_t(guess + 1)];
        }
        // New sales are stored after the others: past the end of the last read is a new one.
        if (byId_.empty() && guess >= count)
            return nullptr;
        if (byId_.empty() && !entries_.empty()) {
            byId_.reserve(entries_.size());
            for (size_t k = 0; k < entries_.size(); ++k)
                byId_.emplace(entries_[k].id, k);
        }
        const auto found = byId_.find(id);
        if (found == byId_.end())
            return nullptr;
        shift_ = qint64(found->second) - qint64(position);
        return &entries_[found->second];
    }

    static std::vector<Invoice> readSome(Connection& c, const InvoiceDao& dao, const QStringList& ids)
    {
        QString marks;
        SqlValues binds;
        for (const QString& id : ids) {
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            binds.push_back(id);
        }
        const auto rows = c.select(dao.invoicesTable(), QStringLiteral("WHERE id IN (%1)").arg(marks), binds);
        QHash<QString, std::vector<InvoiceItemsTableData>> lines;
        for (auto& item : c.select(dao.invoiceItemsTable(),
                 QStringLiteral("WHERE invoice_id IN (%1) ORDER BY rowid").arg(marks), binds))
            lines[item.invoiceId].push_back(std::move(item));
        std::vector<Invoice> out;
        out.reserve(rows.size());
        static const std::vector<InvoiceItemsTableData> none;
        for (const auto& row : rows) {
            const auto found = lines.constFind(row.id);
            out.push_back(InvoiceMapper::fromRow(row, found == lines.constEnd() ? none : *found));
        }
        return out;
    }

    std::vector<Entry> entries_; // in storage order
    std::unordered_map<std::string_view, size_t> byId_; // built on the first miss of a read
    qint64 shift_ = 0;
};

// One thread: lists are digested in the order they came, and one overtaken before it started
// is skipped.
QThreadPool& digestPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("salesDigests"));
        return p;
    }();
    return *pool;
}

// Up to this many elements a list is digested at once: well under a millisecond.
constexpr qsizetype kDigestedInPlace = 2000;

// A long digest takes a good part of a frame to free: it goes on the digesting thread.
template <class T> std::shared_ptr<T> releasedAside(T* digest, qsizetype size)
{
    if (size <= kDigestedInPlace)
        return std::shared_ptr<T>(digest);
    return std::shared_ptr<T>(digest, [](T* gone) { digestPool().start([gone] { delete gone; }); });
}

// Follows `source` with what `build(list, previous)` digests from each of its lists: a long
// list off the interface thread, from the digest shown before; a list overtaken by a newer one
// meanwhile is dropped. `same(list, shown)` tells a list already shown. Errors pass through.
template <class T, class Source, class Same, class Build>
void followOffThread(Ref ref, StreamSink<T> sink, const Provider<AsyncValue<QList<Source>>>& source, Same same, Build build)
{
    struct State {
        T shown {};
        std::shared_ptr<std::atomic<quint64>> latest = std::make_shared<std::atomic<quint64>>(0);
    };
    auto state = std::make_shared<State>();
    QObject* scope = ref.scope();
    const auto take = [state, sink, scope, same, build](const AsyncValue<QList<Source>>& value) {
        if (!value.hasValue()) {
            if (value.hasError()) {
                ++*state->latest; // a digest under way is of a list before the failure
                sink.addError(value.error());
            }
            return;
        }
        const QList<Source> list = *value.value();
        const quint64 generation = ++*state->latest;
        if (same(list, state->shown))
            return;
        if (list.size() <= kDigestedInPlace) {
            state->shown = build(list, state->shown);
            sink.add(state->shown);
            return;
        }
        using Built = std::optional<T>;
        auto* watcher = new QFutureWatcher<Built>(scope);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [state, sink, watcher, generation] {
            watcher->deleteLater();
            Built built = watcher->result();
            if (!built || generation != state->latest->load())
                return;
            state->shown = std::move(*built);
            sink.add(state->shown);
        });
        const std::shared_ptr<std::atomic<quint64>> latest = state->latest;
        const T previous = state->shown;
        watcher->setFuture(QtConcurrent::run(&digestPool(), [list, previous, latest, generation, build]() -> Built {
            if (generation != latest->load())
                return std::nullopt;
            return build(list, previous);
        }));
    };
    ref.listen(source, [take](const auto&, const AsyncValue<QList<Source>>& next) { take(next); });
    take(ref.read(source));
}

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
        // Read over SQLite's own rows, which the watch does not see: its tables are named.
        static const QStringList tables { QStringLiteral("invoices"), QStringLiteral("invoice_items") };
        pipeWatch(db->watch(tables, [dao, business, cache, guard](Connection& c) {
            const std::lock_guard<std::mutex> lock(*guard);
            return cache->read(c, *dao, business);
        }),
            sink);
    });

const Provider<AsyncValue<QList<OrderedMap>>> salesInvoiceListProvider(
    QStringLiteral("salesInvoiceListProvider"),
    [](Ref ref) { return ref.watch(saleMapStreamProvider); });

const StreamProvider<SalesHistoryList> salesHistoryProvider(
    QStringLiteral("salesHistoryProvider"), [](Ref ref, StreamSink<SalesHistoryList> sink) {
        followOffThread<SalesHistoryList>(ref, sink, salesInvoiceListProvider,
            [](const QList<OrderedMap>& sales, const SalesHistoryList& shown) {
                return shown.index && sales.constData() == shown.sales.constData() && sales.size() == shown.sales.size();
            },
            [](const QList<OrderedMap>& sales, const SalesHistoryList& previous) {
                auto* index = previous.index ? new SalesHistoryIndex(sales, previous.sales, *previous.index)
                                             : new SalesHistoryIndex(sales);
                return SalesHistoryList { sales, releasedAside<const SalesHistoryIndex>(index, sales.size()) };
            });
    });

const StreamProvider<std::shared_ptr<const PosCatalogue>> posCatalogueProvider(
    QStringLiteral("posCatalogueProvider"), [](Ref ref, StreamSink<std::shared_ptr<const PosCatalogue>> sink) {
        followOffThread<std::shared_ptr<const PosCatalogue>>(ref, sink, inventoryItemListProvider,
            [](const QList<QVariantMap>& products, const std::shared_ptr<const PosCatalogue>& shown) {
                return shown && products.constData() == shown->products().constData()
                    && products.size() == shown->products().size();
            },
            [](const QList<QVariantMap>& products, const std::shared_ptr<const PosCatalogue>& previous) {
                auto* catalogue = previous ? new PosCatalogue(products, *previous) : new PosCatalogue(products);
                return releasedAside<const PosCatalogue>(catalogue, products.size());
            });
    });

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

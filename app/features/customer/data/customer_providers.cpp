/*
 * Wires the customer data to the state layer: the repository, the customer list, the audit logger
 * and the payments, with helpers that shape invoices and apply visibility. The list runs from a
 * watched database query through a row cache, which reuses converted customers, then through the
 * visibility filter into the sink. A watched provider rebuilds its dependents when it changes,
 * while callbacks that outlive a build read through the container.
 */
#include "features/customer/data/customer_providers.h"

#include "core/data/context_firestore_repository.h"
#include "core/database/app_database.h"
#include "core/database/daos/customer_dao.h"
#include "core/platform/cloud_exception.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"
#include "core/utils/path_segment.h"
#include "features/customer/domain/customer_mapper.h"

#include <QDebug>

namespace kivora {

namespace {

QString businessIdOf(const Ref& ref)
{
    return ref.watch(currentBusinessIdProvider).valueOr(QString());
}

// The conversion of a re-read list: the reader hands back the same row object for every row
// unchanged since its last read, and each such row keeps its customer.
class CustomerRowCache {
public:
    // Rows are matched by pointer, not by content. If the last list was A B C and the new one is A
    // X C, A matches at 0, X counts as changed in place because C follows in both lists, and C
    // matches at 2, so only X is converted and no table is built.
    std::vector<Customer> toCustomers(const SharedCustomerRows& rows)
    {
        std::vector<Customer> out;
        out.reserve(rows.size());
        // Rows keep their order between reads: the last list's next row is tried first, and
        // the table by row is built only when a row was added, removed, moved or changed.
        QHash<const CustomersTableData*, size_t> index;
        bool indexed = false;
        size_t next = 0;
        const size_t n = rows.size();
        for (size_t k = 0; k < n; ++k) {
            const auto& row = rows[k];
            size_t at = next;
            if (at >= rows_.size() || rows_[at] != row) {
                // A row changed in place is new here, and the rows after it are still in step.
                const bool inPlace = at < rows_.size()
                    && (k + 1 == n ? at + 1 == rows_.size()
                                   : at + 1 < rows_.size() && rows_[at + 1] == rows[k + 1]);
                if (inPlace) {
                    // One past the end means not found, which sends the row to the conversion
                    // below.
                    at = rows_.size();
                } else {
                    if (!indexed) {
                        index.reserve(qsizetype(rows_.size()));
                        for (size_t i = 0; i < rows_.size(); ++i)
                            index.insert(rows_[i].get(), i);
                        indexed = true;
                    }
                    // A row the last list didn't hold gets the same not-found index, one past the
                    // end.
                    at = index.value(row.get(), rows_.size());
                }
            }
            if (at < rows_.size()) {
                out.push_back(customers_[at]);
                next = at + 1;
            } else {
                out.push_back(CustomerMapper::fromRow(*row));
                // Assumes the new row took an old one's place. After an insertion this is one too
                // far: from A B to A X B, B is missed at 2, found at 1 through the table, and next
                // is back in step.
                ++next;
            }
        }
        // Holding the rows keeps their addresses from being taken by other rows.
        rows_ = rows;
        customers_ = out;
        return out;
    }

private:
    // The rows of the last read; customers_ holds the conversion of each at the same index, so the
    // two must be replaced together.
    SharedCustomerRows rows_;
    std::vector<Customer> customers_;
};

} // namespace

// Picks one customer's invoices, orders them and writes them as maps.
// CustomerReminderService::bills looks up keys such as invoiceNumber, status and dueDate by name,
// so a key renamed here would read as missing there instead of failing to compile.
QList<QVariantMap> customerInvoiceMaps(const std::vector<Invoice>& invoices, const QString& customerId)
{
    // Undated invoices sort last; the instant is taken once per invoice, not per comparison.
    struct Dated {
        // Points into the invoices argument, which must stay unchanged until the maps are built.
        const Invoice* invoice;
        std::optional<qint64> atMs;
    };
    const auto parse = [](const QString& text) -> std::optional<qint64> {
        QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(text, Qt::ISODate);
        if (!at.isValid())
            return std::nullopt;
        // Comparing instants and not texts makes 10:00+03:00 and 07:00Z equal.
        return at.toMSecsSinceEpoch();
    };
    std::vector<Dated> mine;
    for (const Invoice& inv : invoices)
        if (inv.customerId() == customerId) {
            // An invoice whose date is empty or unreadable is placed by its creation time.
            std::optional<qint64> at = parse(inv.date());
            if (!at)
                at = parse(inv.createdAt());
            mine.push_back({ &inv, at });
        }
    // Stable, so invoices of the same instant, and the undated ones among themselves, keep their
    // incoming order.
    std::stable_sort(mine.begin(), mine.end(), [](const Dated& a, const Dated& b) {
        if (a.atMs && b.atMs)
            return *a.atMs > *b.atMs;
        // Reached when at least one date is missing. Two undated invoices must compare as equal,
        // or the sort's ordering rule would be broken.
        return a.atMs.has_value() && !b.atMs.has_value();
    });
    QList<QVariantMap> maps;
    for (const Dated& d : mine) {
        const Invoice& inv = *d.invoice;
        QVariantList lines;
        for (const InvoiceItem& item : inv.items())
            lines.append(item.toFirestore().toVariantMap());
        // The total is written under both totalAmount and amount, so a reader of either key finds
        // it.
        maps.append({ { QStringLiteral("id"), inv.id() },
            { QStringLiteral("customerId"), inv.customerId() },
            { QStringLiteral("invoiceNumber"), inv.invoiceNumber() },
            { QStringLiteral("status"), inv.status() }, { QStringLiteral("type"), inv.type() },
            { QStringLiteral("totalAmount"), inv.total() }, { QStringLiteral("amount"), inv.total() },
            { QStringLiteral("amountPaid"), inv.amountPaid() },
            { QStringLiteral("lineItems"), lines }, { QStringLiteral("createdAt"), inv.createdAt() },
            { QStringLiteral("invoiceDate"), inv.date() }, { QStringLiteral("dueDate"), inv.dueDate() } });
    }
    return maps;
}

// Keeps the incoming order, so a list sorted by name stays sorted after the filter.
std::vector<Customer> visibleCustomers(
    const std::vector<Customer>& all, bool canSeeAll, const QString& uid)
{
    if (canSeeAll)
        return all;
    std::vector<Customer> mine;
    mine.reserve(all.size());
    for (const Customer& c : all)
        if (c.isVisibleTo(uid))
            mine.push_back(c);
    return mine;
}

const Provider<std::shared_ptr<SyncCustomerRepository>> customerRepositoryProvider(
    QStringLiteral("customerRepositoryProvider"), [](Ref ref) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        // The value isn't used; the watch is there so that a change of tenant owner rebuilds the
        // repository.
        ref.watch(tenantOwnerUidProvider);
        const QString businessId = businessIdOf(ref);
        OfflinePolicyNotifier* policy = ref.watch(offlinePolicyProvider);
        // The callbacks below run after this build has ended, so they keep the container and not
        // the ref. The container has to outlive them.
        ProviderContainer* container = &ref.container();
        // Both are read when they are needed: the engine and the rights of that moment.
        auto onChange = [container] {
            if (const auto engine = container->read(syncServiceProvider))
                engine->syncNow(); // not awaited; never throws
        };
        auto can = [container](AppPermission p) {
            return container->read(permissionServiceProvider).can(p);
        };
        return std::make_shared<SyncCustomerRepository>(
            businessId, *db, onChange, *policy, can, ref.watch(syncClockProvider));
    });

const Provider<bool> canSeeAllCustomersProvider(
    QStringLiteral("canSeeAllCustomersProvider"), [](Ref ref) {
        // Watched, so a change of rights reaches customerListProvider too, which watches this
        // provider and then starts a new query.
        const PermissionService p = ref.watch(permissionServiceProvider);
        return p.isOwner() || p.can(AppPermission::manageCustomers)
            || p.can(AppPermission::viewDebt);
    });

const StreamProvider<std::vector<Customer>> customerListProvider(
    QStringLiteral("customerListProvider"), [](Ref ref, StreamSink<std::vector<Customer>> sink) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        const QString businessId = businessIdOf(ref);
        if (businessId.isEmpty()) {
            // Adds an empty list and not nothing, so that listeners get a value.
            sink.add({});
            return;
        }
        const bool all = ref.watch(canSeeAllCustomersProvider);
        const QString uid = ref.watch(currentUserIdProvider).value_or(QString());
        // A limited member is matched by uid; without one there is nothing to match, so no query
        // is started.
        if (!all && uid.isEmpty()) {
            sink.add({});
            return;
        }
        // A member limited to their own customers reads only those.
        auto rows = all ? db->customerDao().watchAllShared(businessId)
                        : db->customerDao().watchVisibleToShared(businessId, uid);
        // Shared by all copies of the callback, so it lives from read to read. A rebuild, as after
        // a change of business or user, starts with an empty one.
        auto cache = std::make_shared<CustomerRowCache>();
        followWatch<SharedCustomerRows>(
            ref, std::move(rows),
            [sink, cache, all, uid](const SharedCustomerRows& read) {
                // The cache sees the whole read, because its indexes must line up with the rows.
                // The filter comes after it and applies the visibility rule again to what the
                // query returned.
                sink.add(visibleCustomers(cache->toCustomers(read), all, uid));
            },
            [sink](std::exception_ptr e) { sink.addError(e); });
    });

const Provider<std::shared_ptr<CustomerAuditLogger>> customerAuditLoggerProvider(
    QStringLiteral("customerAuditLoggerProvider"), [](Ref ref) {
        // A missing owner or business becomes an empty string, with which the logger drops its
        // entries instead of failing.
        const QString owner = ref.watch(tenantOwnerUidProvider).value_or(QString());
        const QString businessId = businessIdOf(ref);
        const QString uid = ref.read(currentUserIdProvider).value_or(QString());
        return std::make_shared<CustomerAuditLogger>(
            AuditLogService(ref.watch(cloudDocumentsProvider)), owner, businessId, uid);
    });

const Family<QString, StreamProvider<QList<QVariantMap>>> customerPaymentsProvider(
    QStringLiteral("customerPaymentsProvider"), [](const QString& customerId) {
        return StreamProvider<QList<QVariantMap>>::wrap(
            [customerId](Ref ref, StreamSink<QList<QVariantMap>> sink) {
                const bool signedIn = ref.watch(currentUserIdProvider).has_value();
                ref.watch(tenantOwnerUidProvider);
                const AsyncValue<QString> business = ref.watch(currentBusinessIdProvider);
                // Tested before the business, so a signed-out user gets an empty list even while
                // the business id is still loading.
                if (!signedIn || customerId.isEmpty()) {
                    sink.add({});
                    return;
                }
                // Nothing is added here: an empty list would tell listeners that there are no
                // payments before that is known.
                if (!business.hasValue())
                    return; // rebuilt when the business id arrives
                if (business.value()->isEmpty()) {
                    sink.add({});
                    return;
                }
                const auto repo = ref.watch(contextFirestoreRepositoryProvider);
                // An exception thrown while the path or the query is built, as for an id that
                // require refuses, reaches listeners as a stream error and doesn't leave the
                // build.
                try {
                    const CloudQuery query
                        = repo->scopeCollection(QStringLiteral("customers"), { *business.value() })
                              .doc(PathSegment::require(customerId, "customer id"))
                              .collection(QStringLiteral("payments"))
                              .orderBy(QStringLiteral("paidAt"), true);
                    followQuery(
                        ref, query,
                        [sink](const QuerySnapshot& snapshot) {
                            QList<QVariantMap> docs;
                            for (const DocumentSnapshot& d : snapshot.docs()) {
                                QVariantMap map { { QStringLiteral("id"), d.id() } };
                                // Kept in a local so that begin and end below belong to the same
                                // map.
                                const QVariantMap data = d.data();
                                // The fields go in after the document id, so a stored field named
                                // id takes its place.
                                for (auto it = data.begin(); it != data.end(); ++it)
                                    map.insert(it.key(), it.value());
                                docs.append(map);
                            }
                            sink.add(docs);
                        },
                        [sink](const CloudException& e) {
                            sink.addError(std::make_exception_ptr(e));
                        });
                } catch (const std::exception&) {
                    sink.addError(std::current_exception());
                }
            });
    });

} // namespace kivora

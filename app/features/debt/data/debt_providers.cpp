/*
 * Connects the debt data to the provider graph. The repository of the current business feeds the
 * list of its debts; receivables and payables are filtered and sorted from that list, and the
 * totals are summed from those two. Payments have a separate stream for a given debt id. The
 * ledger context gathers the repositories, rights, user and callbacks that the write operations
 * take as an argument. Values are joined through watch, so a change of business passes down the
 * whole chain.
 */
#include "features/debt/data/debt_providers.h"

#include "core/data/context_firestore_repository.h"
#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"
#include "core/utils/path_segment.h"
#include "features/customer/data/customer_providers.h"

#include <QDebug>

#include <algorithm>

namespace kivora {

namespace {

// The sync clock counts in microseconds and QDateTime takes milliseconds. The time is read when
// the calling provider computes its value.
QDateTime nowOf(const Ref& ref)
{
    return QDateTime::fromMSecsSinceEpoch(microsToMillis(ref.watch(syncClockProvider)()));
}

// Nothing is filtered here: the callers pass lists from which openDebtsOfType has already removed
// written-off and paid debts. An empty list gives 0.
double totalOwed(const std::vector<Debt>& debts, const QDateTime& now)
{
    double total = 0;
    for (const Debt& d : debts)
        total += d.outstandingAmount(now);
    return total;
}

} // namespace

std::vector<Debt> openDebtsOfType(
    const std::vector<Debt>& debts, const QString& type, const QDateTime& now)
{
    // Each due date is read in local time once for the list (slow), never inside a comparison.
    Debt::readLocalTimes(debts);
    // Sorting moves small pairs of days and pointer instead of whole debts. The pointers lead into
    // the caller's vector, which must stay unchanged until the copies are made below.
    std::vector<std::pair<int, const Debt*>> keyed;
    for (const Debt& d : debts) {
        if (d.type() != type || d.isWrittenOff() || d.isFullyPaid(now))
            continue;
        // Days overdue are worked out once per debt here, so the comparisons below handle plain
        // integers.
        keyed.emplace_back(d.daysOverdue(now), &d);
    }
    const bool mostOverdueFirst = type == DebtType::receivable;
    // The direction depends on the type, and equal days keep the order of the incoming list. Debts
    // A, B and C at 3, 10 and 3 days overdue come out as B, A, C for receivables and as A, C, B
    // for payables. Both comparisons must stay strict, since sorting needs a strict ordering.
    std::stable_sort(keyed.begin(), keyed.end(), [mostOverdueFirst](const auto& a, const auto& b) {
        return mostOverdueFirst ? a.first > b.first : a.first < b.first;
    });
    std::vector<Debt> open;
    open.reserve(keyed.size());
    for (const auto& [days, debt] : keyed)
        open.push_back(*debt);
    return open;
}

const Provider<std::shared_ptr<SyncDebtRepository>> debtRepositoryProvider(
    QStringLiteral("debtRepositoryProvider"), [](Ref ref) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        // Without a business the repository is still built, with an empty id. Readers have to test
        // for that, as the debt list does.
        const QString businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        OfflinePolicyNotifier* policy = ref.watch(offlinePolicyProvider);
        return std::make_shared<SyncDebtRepository>(
            businessId, *db, *policy, ref.watch(syncClockProvider));
    });

const StreamProvider<std::vector<Debt>> debtListProvider(
    QStringLiteral("debtListProvider"), [](Ref ref, StreamSink<std::vector<Debt>> sink) {
        const auto repo = ref.watch(debtRepositoryProvider);
        // An empty list is sent at once, so listeners have a value although no database watch is
        // started.
        if (repo->businessId().isEmpty()) {
            sink.add({});
            return;
        }
        pipeWatch(repo->watchAll(), sink);
    });

const Provider<std::vector<Debt>> receivablesProvider(
    QStringLiteral("receivablesProvider"), [](Ref ref) {
        // While the list has no value this gives no debts, and the total built on it is 0.
        return openDebtsOfType(ref.watch(debtListProvider).valueOr({}), DebtType::receivable, nowOf(ref));
    });

const Provider<std::vector<Debt>> payablesProvider(QStringLiteral("payablesProvider"), [](Ref ref) {
    return openDebtsOfType(ref.watch(debtListProvider).valueOr({}), DebtType::payable, nowOf(ref));
});

const Provider<double> totalReceivablesProvider(
    QStringLiteral("totalReceivablesProvider"),
    [](Ref ref) { return totalOwed(ref.watch(receivablesProvider), nowOf(ref)); });

const Provider<double> totalPayablesProvider(QStringLiteral("totalPayablesProvider"),
    [](Ref ref) { return totalOwed(ref.watch(payablesProvider), nowOf(ref)); });

const Family<QString, StreamProvider<std::vector<DebtPayment>>> debtPaymentsProvider(
    QStringLiteral("debtPaymentsProvider"), [](const QString& debtId) {
        return StreamProvider<std::vector<DebtPayment>>::wrap(
            [debtId](Ref ref, StreamSink<std::vector<DebtPayment>> sink) {
                // An empty debt id is answered with one empty list, without asking for the
                // repository.
                if (debtId.isEmpty()) {
                    sink.add({});
                    return;
                }
                pipeWatch(ref.watch(debtRepositoryProvider)->watchPayments(debtId), sink);
            });
    });

const Provider<LedgerContext> ledgerContextProvider(
    QStringLiteral("ledgerContextProvider"), [](Ref ref) {
        LedgerContext c;
        c.customers = ref.watch(customerRepositoryProvider);
        c.debts = ref.watch(debtRepositoryProvider);
        const PermissionService rights = ref.watch(permissionServiceProvider);
        // The closure keeps its own copy of the rights; because the service is watched, changed
        // rights lead to a new context.
        c.can = [rights](AppPermission p) { return rights.can(p); };
        // A signed-out user becomes an empty uid, which is what requireSignedIn refuses.
        c.uid = ref.watch(currentUserIdProvider).value_or(QString());
        c.audit = ref.watch(customerAuditLoggerProvider);
        const auto repo = ref.watch(contextFirestoreRepositoryProvider);
        const QString businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        c.addPaymentDocument = [repo, businessId](const QString& customerId, const QVariantMap& doc) {
            if (businessId.isEmpty())
                return;
            // The values are parameters, not captures, for a reason: a coroutine copies its
            // parameters into its frame, while captures stay in the lambda object, which is gone
            // when addPaymentDocument returns. As captures they would dangle after the first
            // suspension.
            auto write = [](std::shared_ptr<const ContextFirestoreRepository> r, QString business,
                             QString id, QVariantMap data) -> QCoro::Task<> {
                // The id check stands inside the try as well, so a throw from it is logged like a
                // failed write and does not reach the payment.
                try {
                    co_await r->scopeCollection(QStringLiteral("customers"), { business })
                        .doc(PathSegment::require(id, "customer id"))
                        .collection(QStringLiteral("payments"))
                        .add(data);
                } catch (const std::exception& e) {
                    qDebug().noquote() << "[Customer] payment document failed:" << e.what();
                }
            };
            write(repo, businessId, customerId, doc); // not awaited; its failure is ignored
        };
        return c;
    });

} // namespace kivora

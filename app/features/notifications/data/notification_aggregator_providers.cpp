/*
 * Connects the aggregator to the app's state. The candidates provider gathers switches, rights and
 * data into one snapshot, the reconciler queues that snapshot for the current business whenever
 * something it watches changes, and the aggregator provider supplies the object that runs it. The
 * activator holds the chain alive and adds two side jobs, pruning old read notices and mirroring
 * the unread count. Watching the activator is what starts all of this.
 */
#include "core/database/app_database.h"
#include "core/database/daos/notification_log_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/services/notification_service.h"
#include "core/session/session_providers.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"
#include "features/debt/data/debt_providers.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/invoice/data/invoice_providers.h"
#include "features/notifications/data/notification_aggregator.h"
#include "features/notifications/data/notification_prefs_provider.h"
#include "features/notifications/data/notification_providers.h"
#include "features/notifications/data/notification_rights.h"

#include <QDebug>

namespace kivora {

namespace {

// Reads the clock instead of watching it, so passing time alone does not rebuild a provider; a
// debt that falls due is picked up at the next change of a watched input.
QDateTime nowOf(const Ref& ref)
{
    return QDateTime::fromMSecsSinceEpoch(microsToMillis(ref.read(syncClockProvider)()));
}

template <class T> std::optional<T> currentOf(const AsyncValue<T>& value)
{
    return value.value(); // none while loading without an earlier value, or after an error
}

// Data lists are watched only for kinds that are switched on and allowed, so the others neither
// load nor cause a rebuild.
const Provider<AlertCandidates> notificationCandidatesProvider(
    QStringLiteral("notificationCandidatesProvider"),
    [](Ref ref) {
        NotificationPrefs prefs = ref.watch(notificationPrefsProvider).valueOr(NotificationPrefs {});
        // A kind the user may not open is off for them; until the rights are known a gated kind
        // is still loading, so nothing of it is pruned or notified.
        const bool rightsKnown = ref.watch(permissionsLoadedProvider);
        const PermissionService rights = ref.watch(permissionServiceProvider);
        const auto allowed = [&](const char* type) {
            return NotificationRights::mayReceive(rights, QLatin1String(type));
        };
        // A missing right is treated like a switch turned off: the kind gets an empty list and its
        // stored notices are pruned. The masks wait for the rights because before that an unknown
        // right would look like a refused one.
        if (rightsKnown) {
            prefs.lowStockEnabled = prefs.lowStockEnabled && allowed("low_stock");
            prefs.overdueDebtEnabled = prefs.overdueDebtEnabled && allowed("overdue_debt");
            prefs.overdueInvoiceEnabled = prefs.overdueInvoiceEnabled && allowed("overdue_invoice");
        }
        // Includes rightsKnown so that no gated list is watched before the rights arrive.
        const auto on = [&prefs, rightsKnown](bool kind) {
            return prefs.masterEnabled && kind && rightsKnown;
        };
        const QDateTime now = nowOf(ref);
        std::optional<std::vector<InventoryItem>> low;
        if (on(prefs.lowStockEnabled))
            low = currentOf(ref.watch(lowStockItemsProvider));
        std::optional<std::vector<Debt>> debts;
        if (on(prefs.overdueDebtEnabled))
            debts = currentOf(ref.watch(debtListProvider));
        std::optional<std::vector<Invoice>> invoices;
        if (on(prefs.overdueInvoiceEnabled))
            invoices = currentOf(ref.watch(overdueInvoicesProvider));
        // Not tied to rights, since NotificationRights asks none for "sync_failure"; it therefore
        // works even while the rights are still loading.
        const bool problems = prefs.masterEnabled && prefs.syncFailureEnabled
            && ref.watch(syncHasProblemsProvider);
        std::vector<std::pair<QString, QString>> names;
        // Customers are watched only when some debt is overdue, because their names serve the debt
        // notices alone. The same time is passed to AlertCandidates::from, so both filterings
        // agree.
        if (debts && !AlertCandidates::overdueDebtsOf(*debts, now).empty())
            for (const Customer& c : ref.watch(customerListProvider).valueOr({}))
                names.emplace_back(c.id(), c.name());
        AlertCandidates candidates
            = AlertCandidates::from(prefs, low, debts, invoices, problems, names, now);
        // AlertCandidates::from gives a switched-off kind an empty list even now, and that would
        // prune. Resetting to none makes reconcile skip the three gated kinds until the rights are
        // known.
        if (!rightsKnown) {
            candidates.lowStockItems.reset();
            candidates.overdueDebts.reset();
            candidates.overdueInvoices.reset();
        }
        return candidates;
    },
    Lifetime::autoDispose);

// The snapshot carries no business id, so it is paired with the current one here. Each rebuild
// queues a full run, and without a business nothing is watched beyond the id.
const VoidProvider notificationReconcilerProvider(
    QStringLiteral("notificationReconcilerProvider"), [](Ref ref) {
        const QString businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        if (businessId.isEmpty())
            return;
        const AlertCandidates candidates = ref.watch(notificationCandidatesProvider);
        AppDatabase* db = ref.watch(appDatabaseProvider);
        ref.watch(notificationAggregatorProvider)->queue(*db, businessId, candidates);
    });

} // namespace

// Must be built as a shared_ptr, because drain calls shared_from_this. A rebuild yields an
// aggregator with an empty memory of what was shown.
const Provider<std::shared_ptr<NotificationAggregator>> notificationAggregatorProvider(
    QStringLiteral("notificationAggregatorProvider"), [](Ref ref) {
        const MicrosClock clock = ref.watch(syncClockProvider);
        return std::make_shared<NotificationAggregator>(
            [](int id, const QString& title, const QString& body, const QString& payload) {
                NotificationService::showLocalNotification(id, title, body, payload); // never throws
            },
            [clock] { return QDateTime::fromMSecsSinceEpoch(microsToMillis(clock())); });
    });

const VoidProvider notificationAggregatorActivatorProvider(
    QStringLiteral("notificationAggregatorActivatorProvider"), [](Ref ref) {
        // Watched for its effect only; this dependency keeps the reconciler running.
        ref.watch(notificationReconcilerProvider);
        const QString businessId = ref.watch(currentBusinessIdProvider).valueOr(QString());
        if (businessId.isEmpty()) {
            // Clears the count left by the previous business, as the mirror below is not set up on
            // this path.
            NotificationService::unreadCountNotifier().setValue(0);
            return;
        }
        AppDatabase* db = ref.watch(appDatabaseProvider);
        const NotificationLogDao* dao = &db->notificationLogDao();
        const qint64 cutoff = nowOf(ref).addDays(-30).toMSecsSinceEpoch();
        // A coroutine lambda without captures: parameters are copied into the coroutine's frame,
        // whereas captures would live in the lambda object, which is gone when this function
        // returns with the prune still pending.
        auto prune = [](AppDatabase* database, const NotificationLogDao* log, QString business,
                         qint64 before) -> QCoro::Task<> {
            // Nobody awaits this task, so a database error has to be caught and logged here.
            try {
                co_await database->run([log, business, before](Connection& c) {
                    log->pruneOldRead(c, business, before);
                });
            } catch (const std::exception& e) {
                qDebug().noquote() << "[Notifications] prune failed:" << e.what();
            }
        };
        prune(db, dao, businessId, cutoff); // not awaited
        // Loading and error both count as 0, so an old number does not stay up.
        const auto mirror = [](const AsyncValue<qint64>& count) {
            NotificationService::unreadCountNotifier().setValue(
                count.isData() ? int(count.valueOr(0)) : 0);
        };
        // Sets the count as it stands first; the listener then carries later changes without
        // rebuilding this provider, which would prune again.
        mirror(ref.read(unreadNotificationCountProvider));
        ref.listen(unreadNotificationCountProvider,
            [mirror](const auto&, const AsyncValue<qint64>& next) { mirror(next); });
    });

} // namespace kivora

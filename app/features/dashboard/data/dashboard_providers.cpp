/*
 * Feeds the dashboard's figures through a chain of providers. Committed writes re-run a kept
 * reader, whose records arrive as a shared pointer to const. The figures provider joins those
 * records with period, rights, language and clock into one input value, and a pool thread turns
 * that into a view which is sent back through a watcher. A rebuild marks the computation it
 * replaces as overtaken, and a null view stands for a skipped one and is not published. Large
 * record sets are freed on a separate pool.
 */
#include "features/dashboard/data/dashboard_providers.h"

#include "core/database/app_database.h"
#include "core/providers/business_context_providers.h"
#include "core/services/localization_service.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/sync_providers.h"
#include "features/customer/data/customer_providers.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace kivora {

namespace {

// Must name the tables that DashboardSourcesReader::read queries: a write to a table left out here
// would not start a new read, and the figures would stay stale until another one changed.
const QStringList& sourceTables()
{
    static const QStringList tables { QStringLiteral("invoices"), QStringLiteral("invoice_items"),
        QStringLiteral("expenses"), QStringLiteral("inventory_items"), QStringLiteral("customers"),
        QStringLiteral("cash_accounts"), QStringLiteral("debts") };
    return tables;
}

// One thread: computations run in the order asked, and one overtaken before it started is
// skipped, so a burst of writes costs one computation, not one each.
QThreadPool& figuresPool()
{
    // Allocated once and not deleted, so no pool destructor runs at exit to wait for work still
    // queued.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("dashboardFigures"));
        return p;
    }();
    return *pool;
}

// Years of sales take a good part of a frame to free: the records a newer read replaced are
// let go on a thread of their own, wherever their last holder drops them.
QThreadPool& releasePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("dashboardRelease"));
        return p;
    }();
    return *pool;
}

DashboardSourcesPtr releasedAside(DashboardSources&& sources)
{
    // The deleter runs on whichever thread drops the last reference, so it only queues the delete.
    // Sales that the reader still shares with its current list outlive this object.
    return DashboardSourcesPtr(new DashboardSources(std::move(sources)), [](const DashboardSources* s) {
        releasePool().start([s] { delete s; });
    });
}

DashboardSourcesPtr noSources()
{
    // One empty set serves every caller. Holding it here keeps its count above zero, so it needs
    // no release on the side.
    static const DashboardSourcesPtr none = std::make_shared<const DashboardSources>();
    return none;
}

} // namespace

// Copies the answers into plain flags, so the worker thread needs no PermissionService, and the
// view carries the same rights its figures were computed with.
DashboardRights dashboardRightsOf(const PermissionService& p)
{
    DashboardRights r;
    r.viewSales = p.canViewSales();
    r.viewInventory = p.canViewInventory();
    r.viewFinancialReports = p.canViewFinancialReports();
    r.viewCustomers = p.canViewCustomers();
    r.manageExpenses = p.canManageExpenses();
    return r;
}

DashboardReadScope dashboardReadScopeOf(const QString& businessId, const QString& uid,
    const PermissionService& permissions, bool seesAllCustomers)
{
    DashboardReadScope scope;
    scope.businessId = businessId;
    scope.uid = uid;
    scope.ownSales = Dashboard::ownRecordsOnly(permissions.isOwner(), permissions.dataScope());
    // An own data scope narrows customers even for a user who may see all of them: ownSales true
    // and seesAllCustomers true still give true. Only a wide scope together with seesAllCustomers
    // counts every customer.
    scope.visibleCustomersOnly = scope.ownSales || !seesAllCustomers;
    return scope;
}

const StreamProvider<DashboardSourcesPtr> dashboardSourcesProvider(
    QStringLiteral("dashboardSourcesProvider"),
    [](Ref ref, StreamSink<DashboardSourcesPtr> sink) {
        const QString businessId = watchCurrentBusinessId(ref);
        AppDatabase* database = ref.watch(appDatabaseProvider);
        const QString uid = ref.watch(currentUserIdProvider).value_or(QString());
        const PermissionService permissions = ref.watch(permissionServiceProvider);
        const bool seesAllCustomers = ref.watch(canSeeAllCustomersProvider);
        // Sends an empty set instead of nothing: without a value the figures provider would go on
        // waiting for a first read.
        if (businessId.isEmpty() || !database) {
            sink.add(noSources());
            return;
        }
        const DashboardReadScope scope
            = dashboardReadScopeOf(businessId, uid, permissions, seesAllCustomers);
        // Kept between reads, so that a write costs a read of what it changed.
        std::shared_ptr<DashboardSourcesReader> reader(new DashboardSourcesReader(scope),
            [](DashboardSourcesReader* r) { releasePool().start([r] { delete r; }); });
        // The query holds the reader, so its change mark survives from one read to the next. The
        // reader has no lock of its own, so its reads must not overlap. A changed scope needs a
        // new reader, which the rebuild makes.
        followWatch<DashboardSourcesPtr>(
            sink.ref(),
            database->watch(sourceTables(),
                [reader](Connection& c) -> DashboardSourcesPtr {
                    return releasedAside(reader->read(c));
                }),
            [sink](const DashboardSourcesPtr& sources) { sink.add(sources); },
            [sink](std::exception_ptr error) { sink.addError(error); });
    },
    Lifetime::autoDispose);

const StateProvider<DashPeriod> dashboardPeriodProvider(
    QStringLiteral("dashboardPeriodProvider"), [](Ref) { return DashPeriod::week; },
    Lifetime::autoDispose);

const Provider<int> dashboardTickIntervalMsProvider(
    QStringLiteral("dashboardTickIntervalMsProvider"), [](Ref) { return 60'000; });

const StreamProvider<int> dashboardTickProvider(
    QStringLiteral("dashboardTickProvider"),
    [](Ref ref, StreamSink<int> sink) {
        // Sent before the interval is checked, so there is a value even when ticking is off.
        sink.add(0);
        const int interval = ref.watch(dashboardTickIntervalMsProvider);
        if (interval <= 0)
            return;
        auto* timer = new QTimer(ref.scope());
        timer->setInterval(interval);
        auto count = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, ref.scope(), [sink, count] { sink.add(++*count); });
        timer->start();
    },
    Lifetime::autoDispose);

const StreamProvider<DashboardViewPtr> dashboardFiguresProvider(
    QStringLiteral("dashboardFiguresProvider"),
    [](Ref ref, StreamSink<DashboardViewPtr> sink) {
        const AsyncValue<DashboardSourcesPtr> sources = ref.watch(dashboardSourcesProvider);
        const DashPeriod period = ref.watch(dashboardPeriodProvider);
        const PermissionService permissions = ref.watch(permissionServiceProvider);
        const QString uid = ref.watch(currentUserIdProvider).value_or(QString());
        const MicrosClock clock = ref.watch(syncClockProvider);
        // The count itself is unused; watching it rebuilds this provider, which takes a new clock
        // reading below.
        ref.watch(dashboardTickProvider);
        const AppLanguage language = watchValueNotifier(ref, LocalizationService::languageNotifier());
        if (sources.isLoading() && !sources.hasValue())
            return; // the previous figures, if any, stay shown until the first read
        // A failed read counts as no records, as every list of the page does.
        const bool failed = sources.kind() == AsyncValue<DashboardSourcesPtr>::Kind::error;
        const DashboardSourcesPtr* loaded = sources.valueOrNull();
        // A failed read, a missing value and a null pointer all end in the empty set, so the
        // computation can dereference records unchecked.
        const DashboardSourcesPtr records = !failed && loaded && *loaded ? *loaded : noSources();

        DashboardInputs in;
        in.visibleCustomers = records->visibleCustomers;
        in.isOwner = permissions.isOwner();
        in.scope = permissions.dataScope();
        in.uid = uid;
        in.now = QDateTime::fromMSecsSinceEpoch(microsToMillis(clock ? clock() : systemMicros()));
        in.period = period;
        in.swahili = language == AppLanguage::swahili;
        in.rights = dashboardRightsOf(permissions);

        // Shared by the dispose callback and the pool thread, hence atomic. It is looked at once,
        // before computing; a computation already under way runs to its end.
        auto overtaken = std::make_shared<std::atomic<bool>>(false);
        ref.onDispose([overtaken] { overtaken->store(true); });
        auto* watcher = new QFutureWatcher<DashboardViewPtr>(ref.scope());
        // Connected before setFuture so that a quick finish is not missed. The watcher is deleted
        // later because this runs inside its own signal.
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, sink] {
            const DashboardViewPtr view = watcher->result();
            watcher->deleteLater();
            if (view)
                sink.add(view);
        });
        // Captures by value: the records stay alive and unchanged here even if a newer read
        // replaces them meanwhile.
        watcher->setFuture(QtConcurrent::run(&figuresPool(), [records, in, failed, overtaken] {
            if (overtaken->load())
                return DashboardViewPtr();
            auto view = std::make_shared<DashboardView>();
            view->figures = computeDashboard(*records, in);
            view->rights = in.rights;
            view->period = in.period;
            view->now = in.now;
            view->sourcesFailed = failed;
            return DashboardViewPtr(std::move(view));
        }));
    },
    Lifetime::autoDispose);

} // namespace kivora

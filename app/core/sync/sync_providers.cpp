/*
 * Wires the sync engine into the provider graph and derives from it what the interface shows.
 * Session, business and member state are gathered into one set of inputs, which becomes the
 * engine's configuration; a change in those inputs disposes the engine and builds another. The
 * engine's state and pending count, together with the failed and conflict counts read from the
 * database, feed the status providers. Connectivity is a separate stream that ends in a single
 * online flag.
 */
#include "core/sync/sync_providers.h"

#include "core/database/app_database.h"
#include "core/database/app_database_factory.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/state/stream_adapters.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/sync_pull_scope.h"

namespace kivora {

// The factory's ownership is given up here, so the dispose callback is what frees the database. It
// closes first, and deleteLater leaves the deletion to the event loop.
const Provider<AppDatabase*> appDatabaseProvider(QStringLiteral("appDatabaseProvider"), [](Ref ref) {
    AppDatabase* db = createAppDatabase().release();
    ref.onDispose([db] {
        db->close();
        db->deleteLater();
    });
    return db;
});

// The offline policy and the engine both take their clock from here, so overriding this one
// provider moves time for both.
const Provider<MicrosClock> syncClockProvider(
    QStringLiteral("syncClockProvider"), [](Ref) { return MicrosClock(systemMicros); });

const ChangeNotifierProvider<OfflinePolicyNotifier> offlinePolicyProvider(
    QStringLiteral("offlinePolicyProvider"), [](Ref ref) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        auto policy = std::make_unique<OfflinePolicyNotifier>(*db, ref.watch(syncClockProvider));
        policy->initialize(); // not awaited: readers see the stored moment a little later
        return policy;
    });

SyncServiceConfig SyncEngineInputs::config() const
{
    SyncServiceConfig c;
    c.businessId = businessId;
    c.tenantOwnerUid = tenantOwnerUid;
    c.permissionsLoaded = permissionsLoaded;
    c.memberActive = memberActive;
    c.signedInUid = signedInUid;
    // With no member record the pull scope, ownUid and scopedMemberId keep their defaults. ownUid
    // is set only for a member limited to their own data, and only while someone is signed in.
    if (member) {
        c.pullScope = SyncPullScope::forMember(*member);
        if (member->dataScope() == DataScope::own && signedInUid)
            c.ownUid = signedInUid;
        c.scopedMemberId = scopedMemberIdFor(*member);
    }
    return c;
}

const Provider<SyncEngineInputs> syncEngineInputsProvider(
    QStringLiteral("syncEngineInputsProvider"), [](Ref ref) {
        SyncEngineInputs in;
        in.signedInUid = ref.watch(currentUserIdProvider);
        const std::optional<QString> tenant = ref.watch(tenantOwnerUidProvider);
        // With no tenant owner the signed-in user stands in as owner; signed out, the id is empty.
        in.tenantOwnerUid = tenant ? *tenant : in.signedInUid.value_or(QString());
        const AsyncValue<QString> business = ref.watch(currentBusinessIdProvider);
        // While the business is still loading or has failed, businessId keeps its default. The
        // watch runs this again once a value arrives, and the engine is then rebuilt with it.
        if (business.isData())
            in.businessId = *business.value();
        const AsyncValue<std::optional<TeamMember>> member = ref.watch(currentMemberProvider);
        if (member.isData())
            in.member = *member.value();
        in.permissionsLoaded = ref.watch(permissionsLoadedProvider);
        // A member whose record is missing, unreadable or not active neither pushes nor pulls.
        const bool recordMissing = ref.watch(sessionStateProvider) == SessionState::memberNotFound;
        // A member with status "active" passes and one with any other status does not. When no
        // member is loaded the result is true, unless the session reports memberNotFound.
        in.memberActive = !recordMissing
            && (!in.member || in.member->status() == QLatin1String("active"));
        return in;
    });

const Provider<EntitySyncList> syncKindsProvider(
    QStringLiteral("syncKindsProvider"), [](Ref) { return EntitySyncList {}; });

const Provider<std::shared_ptr<SyncService>> syncServiceProvider(
    QStringLiteral("syncServiceProvider"), [](Ref ref) {
        SyncServiceDeps deps;
        deps.database = ref.watch(appDatabaseProvider);
        const SyncEngineInputs in = ref.watch(syncEngineInputsProvider);
        // Read, not watched: a new engine takes over the same offline clock.
        deps.offlinePolicy = ref.read(offlinePolicyProvider);
        deps.cloud = ref.watch(cloudDocumentsProvider);
        deps.preferences = ref.watch(preferencesStoreProvider);
        deps.connectivity = ref.watch(connectivitySourceProvider);
        deps.clock = ref.watch(syncClockProvider);
        deps.kinds = ref.watch(syncKindsProvider);
        std::shared_ptr<SyncService> engine = SyncService::create(std::move(deps), in.config());
        // The callback holds its own reference, so the engine is still alive when dispose runs,
        // even if no reader kept it. Registering it before start means a started engine always has
        // its dispose in place.
        ref.onDispose([engine] { engine->dispose(); });
        if (in.canStart())
            engine->start(); // not awaited
        return engine;
    });

const Provider<SyncState> syncStateProvider(QStringLiteral("syncStateProvider"), [](Ref ref) {
    const std::shared_ptr<SyncService> engine = ref.watch(syncServiceProvider);
    // The state is not pushed through the signal: each change invalidates this provider, and the
    // next build reads state() afresh.
    QObject::connect(
        engine.get(), &SyncService::changed, ref.scope(), [ref] { ref.invalidateSelf(); });
    return engine->state();
});

const StreamProvider<qint64> syncConflictCountProvider(
    QStringLiteral("syncConflictCountProvider"), [](Ref ref, StreamSink<qint64> sink) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        pipeWatch(db->syncQueueDao().watchConflictCount(), sink);
    });

const StreamProvider<qint64> syncFailedCountProvider(
    QStringLiteral("syncFailedCountProvider"), [](Ref ref, StreamSink<qint64> sink) {
        AppDatabase* db = ref.watch(appDatabaseProvider);
        pipeWatch(db->syncQueueDao().watchFailedCount(), sink);
    });

const Provider<bool> syncHasProblemsProvider(
    QStringLiteral("syncHasProblemsProvider"), [](Ref ref) {
        const bool engineError = ref.watch(syncStateProvider) == SyncState::error;
        // A count that has no value yet is taken as 0, so loading alone raises no problem.
        const qint64 failed = ref.watch(syncFailedCountProvider).valueOr(0);
        const qint64 conflicts = ref.watch(syncConflictCountProvider).valueOr(0);
        return engineError || failed > 0 || conflicts > 0;
    });

const StreamProvider<qint64> pendingSyncCountProvider(
    QStringLiteral("pendingSyncCountProvider"), [](Ref ref, StreamSink<qint64> sink) {
        const std::shared_ptr<SyncService> engine = ref.watch(syncServiceProvider);
        pipeWatch(engine->pendingCountStream(), sink);
    });

const StreamProvider<QStringList> connectivityStreamProvider(
    QStringLiteral("connectivityStreamProvider"),
    [](Ref ref, StreamSink<QStringList> sink) -> QCoro::Task<> {
        const std::shared_ptr<ConnectivitySource> source = ref.watch(connectivitySourceProvider);
        // Filled after the first answer; released when this build ends.
        auto registration = std::make_shared<std::unique_ptr<ConnectivitySubscription>>();
        ref.onDispose([registration] { registration->reset(); });
        const QStringList first = co_await source->checkConnectivity();
        // The build may have ended during the wait. Its dispose callback has then already run, so
        // a subscription made now would have nothing to release it.
        if (!sink.isActive())
            co_return;
        sink.add(first);
        // Shared with the listener, which outlives this coroutine. It starts with the first
        // answer, so a source that repeats that answer on subscribing adds no second event.
        auto last = std::make_shared<QStringList>(first);
        *registration = source->subscribe([sink, last](const QStringList& kinds) {
            if (!sink.isActive() || kinds == *last)
                return;
            *last = kinds;
            sink.add(kinds);
        });
    });

const Provider<bool> isOnlineProvider(QStringLiteral("isOnlineProvider"), [](Ref ref) {
    const AsyncValue<QStringList> kinds = ref.watch(connectivityStreamProvider);
    // Until the first answer, and after an error, the device counts as online.
    if (!kinds.isData())
        return true;
    return ConnectivitySource::isOnline(*kinds.value());
});

} // namespace kivora

/*
 * Runs the sync providers in a container whose session, tenant, business, member and monitor come
 * from state providers that a test can set. A change there flows through the overrides into the
 * engine provider, which replaces its engine when the configuration differs; the tests read the
 * engine again to see the result. The fixture's monitor reports no connection, so an engine that
 * starts settles as offline. Engines share one process-wide coordinator for the outbox, so
 * teardown disposes the container and waits for the coordinator before the database goes. The last
 * test exercises a coordinator of its own.
 */
#include "dao_fixture.h"
#include "sync_engine_fixture.h"

#include "core/data/memory_preferences_store.h"
#include "core/database/daos/sync_queue_dao.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/sync/offline_policy_notifier.h"
#include "core/sync/sync_coordinator.h"
#include "core/sync/sync_providers.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace kivora::testing {
namespace {

// The session as the engine's providers see it, set by each test.
const StateProvider<std::optional<QString>> testUid(
    QStringLiteral("testUid"), [](Ref) { return std::optional<QString>(QStringLiteral("u-own")); });
const StateProvider<std::optional<QString>> testTenant(QStringLiteral("testTenant"),
    [](Ref) { return std::optional<QString>(QStringLiteral("u-own")); });
// Starts as loading, so an engine read before setBusiness() has an empty business id and waits.
const StateProvider<AsyncValue<QString>> testBusiness(
    QStringLiteral("testBusiness"), [](Ref) { return AsyncValue<QString>::loading(); });
// Data holding nullopt means the answer is known and there is no member record, as for an owner;
// loading means not known yet.
const StateProvider<AsyncValue<std::optional<TeamMember>>> testMember(QStringLiteral("testMember"),
    [](Ref) { return AsyncValue<std::optional<TeamMember>>::data(std::nullopt); });
const StateProvider<SessionState> testSession(
    QStringLiteral("testSession"), [](Ref) { return SessionState::ownerReady; });
// Null selects the fixture's own monitor. Setting another source replaces it for the connectivity
// providers.
const StateProvider<std::shared_ptr<ConnectivitySource>> testMonitor(
    QStringLiteral("testMonitor"), [](Ref) { return std::shared_ptr<ConnectivitySource>(); });

// The custom role goes with an explicit permission set, so each test spells out what the member
// may do.
TeamMember member(const QString& id, DataScope scope, PermissionSet permissions,
    const QString& status = QStringLiteral("active"))
{
    TeamMember::Fields f;
    f.id = id;
    f.name = QStringLiteral("Amina");
    f.role = TeamRole::custom;
    f.customPermissions = std::move(permissions);
    f.status = status;
    f.dataScope = scope;
    return TeamMember(f);
}

// Holds one container per test over the test database. Nothing builds an engine until engine() is
// called, so a test can set the session first.
class SyncProvidersTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        monitor_->setKinds({ QStringLiteral("none") }); // no cycle reaches the cloud
        AppDatabase* database = &db();
        MemoryPreferencesStore* prefs = &prefs_;
        auto monitor = monitor_;
        // The database and the preferences are passed as plain pointers and must outlive the
        // container. The monitor is captured as a shared pointer, so an engine can keep it.
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            appDatabaseProvider.overrideWithValue(database),
            preferencesStoreProvider.overrideWithValue(prefs),
            connectivitySourceProvider.overrideWith([monitor](Ref ref) {
                // Watched and not just read, so setting testMonitor rebuilds the source and what
                // depends on it.
                auto replaced = ref.watch(testMonitor);
                return replaced ? replaced : std::shared_ptr<ConnectivitySource>(monitor);
            }),
            cloudDocumentsProvider.overrideWithValue(CloudDocuments()),
            currentUserIdProvider.overrideWith([](Ref ref) { return ref.watch(testUid); }),
            tenantOwnerUidProvider.overrideWith([](Ref ref) { return ref.watch(testTenant); }),
            currentBusinessIdProvider.overrideWith([](Ref ref, StreamSink<QString> sink) {
                // While loading, nothing goes into the sink, so the stream provider has no value
                // and stays loading too.
                const AsyncValue<QString> v = ref.watch(testBusiness);
                if (v.isData())
                    sink.add(*v.value());
                else if (v.hasError())
                    sink.addError(v.error());
            }),
            currentMemberProvider.overrideWith(
                [](Ref ref, StreamSink<std::optional<TeamMember>> sink) {
                    const auto v = ref.watch(testMember);
                    if (v.isData())
                        sink.add(*v.value());
                }),
            sessionStateProvider.overrideWith([](Ref ref) { return ref.watch(testSession); }),
            permissionsLoadedProvider.overrideWith([](Ref ref) {
                // Every state except loading counts as loaded, including the one where the member
                // record was not found.
                return ref.watch(testSession) != SessionState::loading;
            }),
        });
    }
    void TearDown() override
    {
        // The container goes first, since that disposes the current engine; only then can the wait
        // below come to an end.
        container_.reset();
        // Engines still starting hold the process's outbox; let them end before the database.
        test::spinUntil([] { return !SyncCoordinator::instance().isBusy(); }, 10000);
        DaoTest::TearDown();
    }

    ProviderContainer& c() { return *container_; }
    // The caller shares ownership, so an engine held by a test stays readable after the provider
    // has replaced or disposed it.
    std::shared_ptr<SyncService> engine() { return c().read(syncServiceProvider); }
    void setBusiness(const QString& id) { testBusiness.set(c(), AsyncValue<QString>::data(id)); }
    // An engine that started ends its start by watching the connection (and, offline, by
    // reporting so); one never started stays idle.
    bool settlesStarted()
    {
        engine(); // built on first read
        // Exactly one subscriber is required, so a replaced engine that is still listening also
        // keeps this waiting. The engine is read again afterwards to check the current one.
        return test::spinUntil([this] { return monitor_->subscribers() == 1; }, 30000)
            && engine()->state() == SyncState::offline;
    }

    MemoryPreferencesStore prefs_;
    std::shared_ptr<FakeConnectivity> monitor_ = std::make_shared<FakeConnectivity>();
    std::unique_ptr<ProviderContainer> container_;
};

TEST_F(SyncProvidersTest, AnEngineWaitsForTheBusinessIdAndIsRebuiltWhenItArrives)
{
    const std::shared_ptr<SyncService> first = engine();
    EXPECT_EQ(first->config().businessId, QString());
    EXPECT_EQ(first->config().tenantOwnerUid, QStringLiteral("u-own"));
    // The condition is never true: this just runs events for 50 ms, giving an engine that wrongly
    // starts without a business id time to subscribe.
    test::spinUntil([] { return false; }, 50);
    EXPECT_EQ(monitor_->subscribers(), 0);
    EXPECT_EQ(first->state(), SyncState::idle);

    setBusiness(QStringLiteral("biz-a"));
    const std::shared_ptr<SyncService> second = engine();
    // Because first is still held, its address cannot be reused, so different pointers really mean
    // different engines.
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->isDisposed());
    EXPECT_EQ(second->config().businessId, QStringLiteral("biz-a"));
    EXPECT_TRUE(settlesStarted());
    EXPECT_EQ(c().read(syncStateProvider), SyncState::offline);
}

TEST_F(SyncProvidersTest, WhichChangesBuildANewEngine)
{
    setBusiness(QStringLiteral("biz-a"));
    ASSERT_TRUE(settlesStarted());

    // The cases run in order on one container, and each starts from what the one before left. The
    // last two fields are the full expected configuration, so the tenant case still expects biz-b
    // from the case above it.
    struct Case {
        const char* what;
        std::function<void(ProviderContainer&)> change;
        bool rebuilds;
        QString businessId;
        QString tenant;
    };
    const std::vector<Case> cases = {
        { "the same business again", [](ProviderContainer& c) {
             testBusiness.set(c, AsyncValue<QString>::data(QStringLiteral("biz-a")));
         }, false, QStringLiteral("biz-a"), QStringLiteral("u-own") },
        { "another business", [](ProviderContainer& c) {
             testBusiness.set(c, AsyncValue<QString>::data(QStringLiteral("biz-b")));
         }, true, QStringLiteral("biz-b"), QStringLiteral("u-own") },
        { "another tenant owner", [](ProviderContainer& c) {
             testTenant.set(c, QStringLiteral("u-boss"));
         }, true, QStringLiteral("biz-b"), QStringLiteral("u-boss") },
        { "no tenant: the signed-in uid", [](ProviderContainer& c) {
             // The previous case left u-boss; without a tenant owner the configuration falls back
             // to the signed-in uid, u-own, which is a change and needs a new engine.
             testTenant.set(c, std::nullopt);
         }, true, QStringLiteral("biz-b"), QStringLiteral("u-own") },
        { "the member record arrives", [](ProviderContainer& c) {
             // Both ids stay the same here. The engine is still replaced because the member also
             // shapes its configuration, such as the pull scope.
             testMember.set(c, AsyncValue<std::optional<TeamMember>>::data(
                                   member(QStringLiteral("m-1"), DataScope::all, {})));
         }, true, QStringLiteral("biz-b"), QStringLiteral("u-own") },
        { "the business id reloads", [](ProviderContainer& c) {
             // The old business id is not kept while the new one loads: the replacement has an
             // empty id and waits.
             testBusiness.set(c, AsyncValue<QString>::loading());
         }, true, QString(), QStringLiteral("u-own") },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::shared_ptr<SyncService> before = engine();
        k.change(c());
        const std::shared_ptr<SyncService> after = engine();
        EXPECT_EQ(after != before, k.rebuilds);
        EXPECT_EQ(before->isDisposed(), k.rebuilds);
        EXPECT_EQ(after->config().businessId, k.businessId);
        EXPECT_EQ(after->config().tenantOwnerUid, k.tenant);
        // Lets replaced engines unsubscribe before the next change. The limit allows zero because
        // the engine of the last case has no business id and does not start.
        test::spinUntil([this] { return monitor_->subscribers() <= 1; }, 5000);
    }
}

TEST_F(SyncProvidersTest, EngineConfigFollowsTheMember)
{
    const PermissionSet sales { AppPermission::viewSales, AppPermission::createSale };
    const PermissionSet stock { AppPermission::viewInventory };
    // The first three fields after the label are the session going in and what must come out:
    // allKinds says whether the pull scope equals the unrestricted one, while the two optional ids
    // are set only for members limited to their own records.
    struct Case {
        const char* what;
        std::optional<TeamMember> member;
        SessionState session;
        bool allKinds;
        std::optional<QString> ownUid;
        std::optional<QString> scopedMemberId;
        bool active;
    };
    // Own scope always sets ownUid, but scopedMemberId only when the member cannot view stock: the
    // sales set gives u-own with m-1, the stock set gives u-own alone. Being suspended changes
    // memberActive and leaves the pull scope derived from the permissions.
    const std::vector<Case> cases = {
        { "owner", std::nullopt, SessionState::ownerReady, true, {}, {}, true },
        { "member seeing all", member(QStringLiteral("m-1"), DataScope::all, sales),
            SessionState::memberReady, false, {}, {}, true },
        { "own records, no stock view", member(QStringLiteral("m-1"), DataScope::own, sales),
            SessionState::memberReady, false, QStringLiteral("u-own"), QStringLiteral("m-1"),
            true },
        { "own records, stock view", member(QStringLiteral("m-1"), DataScope::own, stock),
            SessionState::memberReady, false, QStringLiteral("u-own"), {}, true },
        { "suspended", member(QStringLiteral("m-1"), DataScope::all, sales,
                           QStringLiteral("suspended")),
            SessionState::memberReady, false, {}, {}, false },
        { "record missing", std::nullopt, SessionState::memberNotFound, true, {}, {}, false },
    };
    setBusiness(QStringLiteral("biz-a"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Member and session change in two steps, and the engine is read only after both, so the
        // configuration never mixes two cases.
        testMember.set(c(), AsyncValue<std::optional<TeamMember>>::data(k.member));
        testSession.set(c(), k.session);
        const SyncServiceConfig config = engine()->config();
        EXPECT_EQ(config.pullScope == SyncPullScope::all(), k.allKinds);
        // Without a member there is no member scope to compare with; the check above already
        // expects the unrestricted one.
        if (k.member)
            EXPECT_EQ(config.pullScope, SyncPullScope::forMember(*k.member));
        EXPECT_EQ(config.ownUid, k.ownUid);
        EXPECT_EQ(config.scopedMemberId, k.scopedMemberId);
        EXPECT_EQ(config.memberActive, k.active);
    }
}

TEST_F(SyncProvidersTest, AMemberStillLoadingPullsEverythingUntilTheRecordArrives)
{
    // Session and member are put back to loading before the business id arrives, so the first
    // engine read here is built with neither known.
    testSession.set(c(), SessionState::loading);
    testMember.set(c(), AsyncValue<std::optional<TeamMember>>::loading());
    setBusiness(QStringLiteral("biz-a"));
    EXPECT_EQ(engine()->config().pullScope, SyncPullScope::all());
    EXPECT_FALSE(engine()->config().permissionsLoaded);

    const TeamMember m = member(QStringLiteral("m-1"), DataScope::all, { AppPermission::viewSales });
    // The record alone is not enough for the checks below: permissionsLoaded follows the session
    // state, which changes on the next line.
    testMember.set(c(), AsyncValue<std::optional<TeamMember>>::data(m));
    testSession.set(c(), SessionState::memberReady);
    EXPECT_EQ(engine()->config().pullScope, SyncPullScope::forMember(m));
    EXPECT_TRUE(engine()->config().permissionsLoaded);
}

TEST_F(SyncProvidersTest, AfterTwentySwitchesOneEngineLives)
{
    // Weak pointers, so that this list does not itself keep replaced engines alive.
    std::vector<std::weak_ptr<SyncService>> engines;
    for (int i = 0; i < 20; ++i) {
        // The ids cycle through three values, so each step differs from the one before and forces
        // a new engine. The last step is i = 19, and 19 % 3 = 1 gives biz-1.
        setBusiness(QStringLiteral("biz-%1").arg(i % 3));
        engines.push_back(engine());
    }
    const std::shared_ptr<SyncService> current = engine();
    EXPECT_EQ(current->config().businessId, QStringLiteral("biz-1"));
    // Replaced engines may still be finishing their start, so their release is waited for. The
    // current one is held above, which keeps the count from falling below 1.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return std::count_if(engines.begin(), engines.end(),
                       [](const auto& w) { return !w.expired(); })
                == 1;
        },
        10000));
    EXPECT_EQ(engines.back().lock(), current);
    EXPECT_TRUE(settlesStarted());
}

TEST_F(SyncProvidersTest, DisposingTheContainerStopsTheEngine)
{
    setBusiness(QStringLiteral("biz-a"));
    ASSERT_TRUE(settlesStarted());
    // Held beyond the container, so that disposal can be told apart from destruction.
    const std::shared_ptr<SyncService> kept = engine();
    container_.reset();
    EXPECT_TRUE(kept->isDisposed());
    // Checked without running events: the engine must have unsubscribed by the time the container
    // is gone.
    EXPECT_EQ(monitor_->subscribers(), 0);
    // Its state is frozen: a later report no longer reaches it.
    monitor_->report({ QStringLiteral("wifi") });
    EXPECT_EQ(kept->state(), SyncState::offline);
}

TEST_F(SyncProvidersTest, ProblemsFollowFailedAndConflictingEntries)
{
    setBusiness(QStringLiteral("biz-a"));
    auto problems = std::make_shared<std::vector<bool>>();
    // The subscription has to stay in scope for the whole test, or the changes would not be
    // recorded.
    const Subscription s = c().listen(
        syncHasProblemsProvider, nullptr,
        [problems](const std::optional<bool>&, bool next) { problems->push_back(next); }, true);
    EXPECT_FALSE(c().read(syncHasProblemsProvider)); // counts not known yet count as 0

    // Only the entity id and the status vary. The id also goes into operation_id, so c-1 gives
    // op-c-1 and the rows stay distinct.
    auto add = [&](const QString& entityId, const QString& status) {
        exec(QStringLiteral("INSERT INTO sync_queue (operation_id, entity_type, entity_id, "
                            "operation, payload, status, created_at, updated_at, checksum, "
                            "local_version) VALUES ('op-%1', 'customer', '%1', 'update', '{}', "
                            "'%2', 1, 1, '', 1)")
                 .arg(entityId, status));
    };
    add(QStringLiteral("c-1"), QStringLiteral("failed"));
    // The counts follow the table asynchronously, so each change is polled for and not read
    // straight after the insert.
    ASSERT_TRUE(test::spinUntil([this] { return c().read(syncHasProblemsProvider); }, 5000));
    EXPECT_EQ(c().read(syncFailedCountProvider).valueOr(-1), 1);

    exec(QStringLiteral("DELETE FROM sync_queue"));
    ASSERT_TRUE(test::spinUntil([this] { return !c().read(syncHasProblemsProvider); }, 5000));

    add(QStringLiteral("c-2"), QStringLiteral("conflict"));
    add(QStringLiteral("c-3"), QStringLiteral("pending"));
    ASSERT_TRUE(test::spinUntil([this] { return c().read(syncHasProblemsProvider); }, 5000));
    EXPECT_EQ(c().read(syncConflictCountProvider).valueOr(-1), 1);
    // The pending count covers both rows, the conflict c-2 as well as the waiting c-3, while the
    // problem counts ignore c-3.
    ASSERT_TRUE(test::spinUntil(
        [this] { return c().read(pendingSyncCountProvider).valueOr(-1) == 2; }, 5000));
    // The steps above turn the flag true, false and true again, which makes three notifications;
    // an additional one is accepted.
    EXPECT_GE(problems->size(), 3u);
}

// A monitor that has not answered yet, or whose answer fails.
class SlowMonitor : public ConnectivitySource {
public:
    QCoro::Task<QStringList> checkConnectivity() override
    {
        // Far longer than any test runs, so the provider that awaits this stays loading.
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return QStringList();
    }
};
class BrokenMonitor : public ConnectivitySource {
public:
    QCoro::Task<QStringList> checkConnectivity() override
    {
        throw std::runtime_error("monitor gone");
        // Never reached, but it makes the function a coroutine: the exception is then kept in the
        // task and thrown where the task is awaited, not out of the call itself.
        co_return QStringList();
    }
};

TEST_F(SyncProvidersTest, OnlineFromTheMonitorsReports)
{
    auto seen = std::make_shared<std::vector<QStringList>>();
    const Subscription s = c().listen(connectivityStreamProvider, nullptr,
        [seen](const auto&, const AsyncValue<QStringList>& v) {
            if (v.isData())
                seen->push_back(*v.value());
        },
        true);
    ASSERT_TRUE(test::spinUntil([seen] { return !seen->empty(); }, 5000));
    EXPECT_FALSE(c().read(isOnlineProvider));

    const QStringList wifi { QStringLiteral("wifi") };
    const QStringList none { QStringLiteral("none") };
    const QStringList both { QStringLiteral("none"), QStringLiteral("mobile") };
    // Starting from the fixture's none, the second wifi and the second both repeat the value
    // before them and are dropped, so five reports add three entries to the first one.
    for (const QStringList& kinds : { wifi, wifi, none, both, both })
        monitor_->report(kinds);
    EXPECT_EQ(*seen, (std::vector<QStringList> { none, wifi, none, both }));
    // One usable kind is enough: the last report holds none and mobile together and counts as
    // online.
    EXPECT_TRUE(c().read(isOnlineProvider));

    testMonitor.set(c(), std::make_shared<SlowMonitor>());
    EXPECT_TRUE(c().read(connectivityStreamProvider).isLoading());
    // An unanswered check does not count as offline; the same holds for a failed one further down.
    EXPECT_TRUE(c().read(isOnlineProvider));

    testMonitor.set(c(), std::make_shared<BrokenMonitor>());
    ASSERT_TRUE(test::spinUntil(
        [this] { return c().read(connectivityStreamProvider).hasError(); }, 5000))
;
    EXPECT_TRUE(c().read(isOnlineProvider));
}

TEST_F(SyncProvidersTest, TheOfflinePolicyIsSharedByEveryEngineAndResumesTheStoredMoment)
{
    // The row has to exist before the provider is first read, because the policy loads the stored
    // moment when it starts.
    run([](Connection& cn) {
        cn.execute(QStringLiteral("INSERT OR REPLACE INTO user_settings (id, user_id, business_id, "
                                  "offline_since) VALUES (1, 'u-own', '', 1700000000000)"));
    });
    OfflinePolicyNotifier* policy = c().read(offlinePolicyProvider);
    ASSERT_TRUE(test::spinUntil([policy] { return policy->offlineSince().has_value(); }, 5000));
    EXPECT_EQ(policy->offlineSince()->toMSecsSinceEpoch(), 1700000000000);
    setBusiness(QStringLiteral("biz-a"));
    setBusiness(QStringLiteral("biz-b"));
    // The same pointer is expected, so switching the business must not recreate the policy and
    // lose its count.
    EXPECT_EQ(c().read(offlinePolicyProvider), policy);
}

TEST(SyncCoordinatorTest, StartsWaitingForTheOutboxTakeItOneAtATimeInOrder)
{
    SyncCoordinator coordinator;
    auto order = std::make_shared<std::vector<int>>();
    auto holders = std::make_shared<int>(0);
    auto maxHolders = std::make_shared<int>(0);
    // The captures live in this closure and not in the coroutine frames, so take has to outlive
    // every call it started. It does, because the test waits until the coordinator is free.
    auto take = [&coordinator, order, holders, maxHolders](int id) -> QCoro::Task<> {
        co_await coordinator.acquire();
        order->push_back(id);
        *maxHolders = std::max(*maxHolders, ++*holders);
        // Keeps the slot across a turn of the event loop, so a second holder let in too early
        // would show up in maxHolders.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        --*holders;
        coordinator.release();
    };
    // The test takes the slot first, so all five calls have to queue and the order of their turns
    // can be seen.
    ASSERT_TRUE(coordinator.tryAcquire());
    for (int id = 1; id <= 5; ++id)
        take(id);
    EXPECT_TRUE(order->empty());
    EXPECT_FALSE(coordinator.tryAcquire());
    coordinator.release();
    ASSERT_TRUE(test::spinUntil([&] { return !coordinator.isBusy(); }, 5000));
    EXPECT_EQ(*order, (std::vector<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(*maxHolders, 1);
}

} // namespace
} // namespace kivora::testing

// The start before the root view, step by step with a recording fake for each service; the
// root's sync on return, read from the container when it runs; the router's provider; the
// route of the access-denied screen; pushed routes.

#include "config/app_router.h"
#include "config/kivora_app.h"
#include "config/router_notifier.h"
#include "config/router_provider.h"
#include "core/routing/router.h"
#include "core/services/push_notification_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "main.h"
#include "shared/routing/page_payload.h"
#include "shared/screens/access_denied_screen.h"
#include "shell/shell_logic.h"

#include "../core/services/wait_for_task.h"

#include <QCoroSignal>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kivora {
namespace {

// Holds the steps that await it until released.
class Latch : public QObject {
    Q_OBJECT
public:
    void release()
    {
        // Set before the signal goes out, so a step that starts later sees an open latch and
        // doesn't wait for a signal that has already passed.
        open_ = true;
        emit released();
    }
    bool isOpen() const { return open_; }

signals:
    void released();

private:
    // Never goes back to false: once released, a latch stays open for later steps.
    bool open_ = false;
};

class Recorder {
public:
    // A step that logs its start and its end; with a latch it ends only once that opens.
    std::function<QCoro::Task<>()> step(const QString& name, Latch* latch = nullptr, bool fails = false)
    {
        // The captures live in this closure and not in the coroutine's frame, so the closure, the
        // recorder and the latch must all outlive a step that is still suspended. The tests keep
        // them as locals of the test body.
        return [this, name, latch, fails]() -> QCoro::Task<> {
            log << QStringLiteral("start ") + name;
            // Awaiting a signal only hears later emissions. Without the check, a step started
            // after the release would wait forever.
            if (latch && !latch->isOpen())
                co_await qCoro(latch, &Latch::released);
            log << QStringLiteral("end ") + name;
            // Thrown after the end is logged, so the log looks the same for a failing step and the
            // failure shows only through the task.
            if (fails)
                throw std::runtime_error("step failed");
        };
    }
    // Shared by all steps of one recorder, so the order of its entries is the order in which the
    // steps really ran.
    QStringList log;
};

void spin()
{
    // A resumed coroutine may queue further events, so one pass may not be enough. The number of
    // passes is fixed: this returns even if a step is still held.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(StartupSteps, RunInTheirOrderWithTheBackgroundOnesNotAwaitedAndFourJoined)
{
    Recorder r;
    // One latch for each phase: the window alone, the two background steps, and the four steps
    // that are joined. Each phase can then be held while the log shows what has started without
    // it.
    Latch window, background, services;
    StartupSteps steps;
    steps.window = r.step("window", &window);
    steps.cloudApp = r.step("cloudApp");
    steps.signIn = r.step("signIn");
    steps.versionCheck = r.step("versionCheck", &background);
    steps.firstLaunch = r.step("firstLaunch", &background);
    steps.language = r.step("language", &services);
    steps.motion = r.step("motion", &services);
    steps.appLock = r.step("appLock", &services, /*fails=*/true);
    steps.notifications = r.step("notifications", &services, /*fails=*/true);

    bool done = false;
    // The closure gets a name because the coroutine uses its reference captures after suspending.
    // A temporary would be gone by then.
    auto run = [&]() -> QCoro::Task<> {
        co_await runStartupSteps(steps);
        done = true;
    };
    // A QCoro task runs at once up to its first suspension, so the log already holds the window's
    // start without the event loop turning.
    auto task = run();
    EXPECT_EQ(r.log, QStringList { "start window" }) << "the window is awaited first";

    // cloudApp and signIn have no latch, so after this they run to their end one after the other.
    // The remaining six only start, held by the two latches that are still closed.
    window.release();
    spin();
    EXPECT_EQ(r.log,
        QStringList({ "start window", "end window", "start cloudApp", "end cloudApp",
            "start signIn", "end signIn", "start versionCheck", "start firstLaunch",
            "start language", "start motion", "start appLock", "start notifications" }))
        << "the background steps are started, not awaited; the four start together";
    EXPECT_FALSE(done) << "the four are joined";

    services.release();
    // A task can't be copied, so it is moved into the helper. The background latch is still closed
    // here, which shows that the start can finish without those two steps.
    test::waitForTask(std::move(task));
    EXPECT_TRUE(done) << "a failing lock store or notice service does not stop the start";
    EXPECT_FALSE(r.log.contains("end versionCheck")) << "nothing waited for the background";
    // Lets the two background steps run to their end while the recorder and the latches they use
    // still exist.
    background.release();
    spin();
    EXPECT_TRUE(r.log.contains("end firstLaunch"));
}

TEST(StartupSteps, AFailingLanguageStopsTheStart)
{
    Recorder r;
    StartupSteps steps;
    // Only this step is set and the others are left out. Its exception must reach the caller, in
    // contrast to the failures of appLock and notifications in the test above.
    steps.language = r.step("language", nullptr, /*fails=*/true);
    EXPECT_THROW(test::waitForTask(runStartupSteps(steps)), std::runtime_error);
}

// ---- The root's sync on return.

class RootSync : public ::testing::Test {
protected:
    RootSync()
        : container_({ syncServiceProvider.overrideWith([this](Ref) {
            // Counts how often the container runs this function. The service it returns is null,
            // so the test needs no real engine and observes just the read.
            ++engineReads_;
            return std::shared_ptr<SyncService>();
        }) })
        , notifier_([] {
            RouteGuardInput in;
            in.onboardingComplete = true;
            return in;
        })
        , router_(createAppRouter(notifier_, QStringLiteral("/splash")))
    {
    }
    std::unique_ptr<KivoraApp> root(bool signedIn)
    {
        // The flag is captured by value, as the function is called long after this method has
        // returned. The container and the router are passed as pointers and stay owned by the
        // fixture.
        KivoraApp::Services services = rootServices(&container_, router_.get(), [signedIn] { return signedIn; });
        // The version check and the lock of the real program are not looked at here.
        services.checkVersion = {};
        services.locked = nullptr;
        services.lockApp = {};
        services.wrapRouted = {};
        return std::make_unique<KivoraApp>(std::move(services));
    }

    // The order of these members matters. The override counts into this field, and router_ is
    // built from notifier_, so each comes after what it uses and is destroyed before it.
    int engineReads_ = 0;
    ProviderContainer container_;
    RouterNotifier notifier_;
    std::unique_ptr<Router> router_;
};

TEST_F(RootSync, ReturningSyncsTheEngineOfTheMomentOnlyWhenSignedIn)
{
    {
        // Lives in its own block, so the first root is gone before the second is built on the same
        // container and router.
        auto app = root(false);
        app->applicationResumed();
        EXPECT_EQ(engineReads_, 0) << "nobody signed in: no sync";
    }
    // The count goes from 0 after building to 1 after the return. A root that fetched the service
    // while being built would keep using that one even if the container later held another.
    auto app = root(true);
    EXPECT_EQ(engineReads_, 0) << "read when it runs, not when the root is built";
    app->applicationResumed();
    EXPECT_EQ(engineReads_, 1);
}

// ---- The router's provider and the access-denied row.

TEST(GoRouterProvider, OneRouterPerContainerStartingAtTheSplash)
{
    ProviderContainer container;
    Router* router = container.read(goRouterProvider);
    ASSERT_NE(router, nullptr);
    // The same pointer again: the container keeps the router it built, so those who read the
    // provider share one location.
    EXPECT_EQ(container.read(goRouterProvider), router);
    EXPECT_EQ(router->location(), QStringLiteral("/splash"));

    // A second container, because the first has already built its router. The override is given at
    // construction, before the router is first read. The path in the state comes without the
    // query.
    ProviderContainer linked({ initialLocationProvider.overrideWithValue(
        QStringLiteral("/reset-pin?token=abc")) });
    EXPECT_EQ(linked.read(goRouterProvider)->state().path, QStringLiteral("/reset-pin"));
}

// Gives the overridden session provider something to watch. Its value is memberNotFound, the state
// in which the guard's table leaves /access-denied open.
const StateProvider<SessionState> testSession(
    "testSession", [](Ref) { return SessionState::memberNotFound; });

TEST(AccessDeniedRoute, BuildsItsScreen)
{
    // Both overrides replace what the screen would otherwise take from a real session: the state
    // comes from testSession, and the member stream delivers one nullopt.
    ProviderContainer container({
        sessionStateProvider.overrideWith([](Ref ref) { return ref.watch(testSession); }),
        currentMemberProvider.overrideWith(
            [](Ref, StreamSink<std::optional<TeamMember>> sink) { sink.add(std::nullopt); }),
    });
    RouterNotifier notifier([] { return RouteGuardInput(); });
    std::unique_ptr<Router> router = createAppRouter(notifier, QStringLiteral("/splash"), nullptr, &container);
    // Looks up the table without going there. A navigation with this default session would be
    // subject to the guard, which sends /access-denied to /welcome during onboarding.
    const std::vector<RoutePage> pages = router->match(QStringLiteral("/access-denied"));
    ASSERT_FALSE(pages.empty());
    const auto* payload = dynamic_cast<const PagePayload*>(pages.back().payload());
    // Stops the test if the page carries another kind of payload or no builder, since both are
    // used on the next line.
    ASSERT_TRUE(payload && payload->build);
    std::unique_ptr<QWidget> screen(payload->build(pages.back().state, *router));
    EXPECT_NE(dynamic_cast<AccessDeniedScreen*>(screen.get()), nullptr);
}

// ---- Pushed routes.

TEST(PushedRoutes, TheStreamReachesItsProviderAndTheRegistrarFollowsTheUser)
{
    ProviderContainer container;
    QStringList heard;
    container.listen(pushNotificationRouteProvider, nullptr,
        [&](const auto&, const AsyncValue<QString>& next) {
            // Loading and error states have no value and are skipped, so only delivered routes are
            // collected.
            if (const QString* route = next.valueOrNull())
                heard << *route;
        });
    // The callback is empty: listening is enough to have the container build the registrar and
    // keep it in use.
    container.listen(pushTokenRegistrarProvider, nullptr, [](const auto&, const auto&) {});
    // The stream is reached through a static function and not through the container, so both
    // listeners are set up before the route is added. The event loop then gets a few turns to
    // deliver it.
    PushNotificationService::routeStream().add(QStringLiteral("/debt"));
    spin();
    EXPECT_EQ(heard, QStringList { "/debt" });
}

TEST(PushedRoutes, OnlyAPathOfTheRouteTableIsOpened)
{
    RouterNotifier notifier([] { return RouteGuardInput(); });
    std::unique_ptr<Router> router = createAppRouter(notifier, QStringLiteral("/splash"));
    // The router itself answers which paths exist, so a route added to the table is accepted here
    // without a second list.
    const auto known = [&](const QString& path) { return !router->match(path).empty(); };
    struct Case {
        const char* text;
        std::optional<QString> target;
    };
    const Case cases[] = {
        { "/debt", QStringLiteral("/debt") },
        { "/reports/vat", QStringLiteral("/reports/vat") },
        { " /sales ", QStringLiteral("/sales") },
        { "/reset-pin?token=abc", QStringLiteral("/reset-pin?token=abc") },
        { "/nowhere", std::nullopt },
        { "debt", std::nullopt },
        { "https://example.com/debt", std::nullopt },
        { "//example.com/debt", std::nullopt },
        { "/debt#x", std::nullopt },
        { "/reports/../settings", std::nullopt },
        { "/reports//vat", std::nullopt },
        { "/de\tbt", std::nullopt },
        { "\\debt", std::nullopt },
        { "javascript:alert(1)", std::nullopt },
        { "", std::nullopt },
    };
    // Outer spaces are trimmed and a query is kept, so " /sales " gives /sales and the token stays
    // on /reset-pin. The text must begin with a single slash and name a route as written:
    // /reports/../settings is refused and not resolved to /settings, and a fragment, a double
    // slash or a tab inside the path is refused too.
    for (const Case& c : cases) {
        // Adds the text of the case to a failure message, because the loop reports every case from
        // the same line.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShellLogic::pushedRouteTarget(QString::fromUtf8(c.text), known), c.target);
    }
}

} // namespace
} // namespace kivora

#include "startup_test.moc"

#include "main.h"

#include "config/kivora_app.h"
#include "config/router_provider.h"
#include "config/start_values.h"
#include "config/sync_kinds.h"
#include "core/sync/sync_providers.h"
#include "core/constants/app_assets.h"
#include "core/data/preferences_store.h"
#include "core/platform/channel_messenger.h"
#include "core/platform/cloud_app.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/platform_exception.h"
#include "core/platform/private_files.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/session/permission_service.h"
#include "core/services/app_rating_service.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/services/notification_service.h"
#include "core/services/online_guard.h"
#include "core/services/security_service.h"
#include "core/services/sentry_metrics_service.h"
#include "core/services/version_gate_service.h"
#include "core/routing/router.h"
#include "core/state/provider_container.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "features/auth/domain/reset_link.h"
#include "features/security/presentation/screens/pin_lock_screen.h"
#include "kivora/app_host.h"
#include "shared/services/desktop_window_service.h"
#include "shared/services/ui_trace.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme.h"
#include "shared/theme/app_theme_setup.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QDebug>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace kivora {

namespace {

// The reason of a failure, by its code or type (never its text: it may hold a token).
QString reasonOf(const std::exception& e)
{
    if (const auto* cloud = dynamic_cast<const CloudException*>(&e)) {
        return cloud->code();
    }
    if (const auto* platform = dynamic_cast<const PlatformException*>(&e)) {
        return platform->code();
    }
    return QString::fromLatin1(typeid(e).name());
}

// Runs a step that is started and not awaited; its failure is only logged.
void startUnawaited(const char* name, QCoro::Task<> task)
{
    [](const char* step, QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Startup]" << step << "failed:" << reasonOf(e);
        } catch (...) {
            qWarning().noquote() << "[Startup]" << step << "failed";
        }
    }(name, std::move(task));
}

QWidget* startFailedView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("startFailedView"));
    view->setStyleSheet(QStringLiteral("#startFailedView { background: white; }"));
    view->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(view);
    auto* text = new QLabel(LocalizationService::tr(
        QStringLiteral("Kivora could not start. Close it and open it again."),
        QStringLiteral("Kivora imeshindwa kuanza. Ifunge kisha uifungue tena.")));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(
        QStringLiteral("color: %1; font-size: 16px;").arg(AppColors::css(AppColors::navy)));
    layout->addWidget(text);
    return view;
}

// Runs a step of the joined group, logging its failure instead of passing it on.
QCoro::Task<> logged(const char* name, std::function<QCoro::Task<>()> step)
{
    try {
        co_await step();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Startup]" << name << "failed:" << reasonOf(e);
    } catch (...) {
        qWarning().noquote() << "[Startup]" << name << "failed";
    }
}

QCoro::Task<> nothing()
{
    co_return;
}

// An unset step does nothing (tests leave out what they do not look at).
QCoro::Task<> run(const std::function<QCoro::Task<>()>& step)
{
    return step ? step() : nothing();
}

} // namespace

StartupSteps StartupSteps::program()
{
    StartupSteps steps;
    steps.window = [] { return DesktopWindowService::instance().initialize(); };
    steps.cloudApp = [] { return CloudApp::instance().initializeDefault(); };
    steps.signIn = [] { return CloudAuth::instance().start(); };
    steps.versionCheck = [] { return VersionGateService::initialize(); };
    steps.firstLaunch = [] { return AppRatingService::recordFirstLaunchIfNeeded(); };
    steps.language = [] { return LocalizationService::initializeWithPrefs(PreferencesStore::instance()); };
    steps.motion = [] { return MotionService::initializeWithPrefs(PreferencesStore::instance()); };
    steps.appLock = [] { return SecurityService::initialize(); };
    steps.notifications = [] { return NotificationService::initialize(); };
    return steps;
}

QCoro::Task<> runStartupSteps(const StartupSteps& steps)
{
    // The desktop window first; it logs its own failure.
    co_await run(steps.window);
    // The default cloud app (persistence off), then the sign-in state, so the start values
    // know who is signed in.
    co_await run(steps.cloudApp);
    co_await run(steps.signIn);
    // The version check and the first-launch record run in the background.
    startUnawaited("version check", run(steps.versionCheck));
    startUnawaited("first launch record", run(steps.firstLaunch));
    // The language, the motion setting, the app lock's settings and the desktop notices start
    // together and are all awaited. A lock store that cannot be read leaves the lock off for
    // this run (logged), as no PIN could be checked anyway; the notices log their own failure.
    QCoro::Task<> language = run(steps.language);
    QCoro::Task<> motion = run(steps.motion);
    QCoro::Task<> appLock = logged("app lock settings", steps.appLock ? steps.appLock : nothing);
    QCoro::Task<> notifications
        = logged("desktop notices", steps.notifications ? steps.notifications : nothing);
    co_await language;
    co_await motion;
    co_await appLock;
    co_await notifications;
}

KivoraApp::Services rootServices(
    ProviderContainer* container, Router* router, std::function<bool()> isSignedIn)
{
    KivoraApp::Services services;
    services.router = router;
    services.isSignedIn = std::move(isSignedIn);
    services.checkVersion = [] { startUnawaited("version check", VersionGateService::initialize()); };
    // The engine of the moment: the business or the member may have changed since start.
    services.syncNow = [container] {
        if (const std::shared_ptr<SyncService> engine = container->read(syncServiceProvider))
            startUnawaited("sync on return", engine->syncNow());
    };
    services.reducedMotion = &MotionService::reducedMotionNotifier();
    services.locked = &SecurityService::isLockedNotifier();
    services.lockApp = [] { SecurityService::lockApp(); };
    services.buildLockScreen = []() -> QWidget* { return new PinLockScreen(); };
    services.platformReducesMotion = [] { return AppMotion::reduceMotion(); };
    // The kit's overlay host around the routed pages: sheets, dialogs, toasts (sheets capped
    // at 0.8 of its height).
    services.wrapRouted = [](QWidget* routed) -> QWidget* {
        auto* host = new OverlayHost;
        host->setPage(routed);
        return host;
    };
    return services;
}

QCoro::Task<> startApp(engine::AppHost* host, StartupSteps steps)
{
    // What the program writes is the user's alone; what an older version left is narrowed.
    PrivateFiles::restrictNewFiles();
    PrivateFiles::narrowTree(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    co_await runStartupSteps(steps);
    // Where the program starts (from the sign-in and the saved onboarding draft), seeded into
    // the state container.
    PreferencesStore& prefs = PreferencesStore::instance();
    const bool signedIn = CloudAuth::instance().currentUser().has_value();
    const StartValues start = StartValues::compute(
        prefs, signedIn, [&prefs] { return OnboardingService::loadDraft(prefs); });
    // A PIN recovery link handed over by the desktop opens its page instead of the splash;
    // anything else on the command line is ignored.
    const QString firstLocation = ResetLink::startLocation(host->arguments()).value_or(QString());
    auto* container = new ProviderContainer({
        onboardingBootstrapProvider.overrideWithValue(start.onboardingBootstrap),
        onboardingPhoneEntryBootstrapProvider.overrideWithValue(start.phoneEntryBootstrap),
        onboardingDraftBootstrapProvider.overrideWithValue(start.draft),
        syncKindsProvider.overrideWithValue(appSyncKinds()),
        initialLocationProvider.overrideWithValue(firstLocation),
    });
    // Actions that need the network ask the monitor the sync engine and the banners watch.
    const std::shared_ptr<ConnectivitySource> connectivity
        = container->read(connectivitySourceProvider);
    OnlineGuard::setConnectivitySourceFactory([connectivity] { return connectivity; });

    // The root view, built once over the container's one router.
    Router* router = container->read(goRouterProvider);
    auto* root = new KivoraApp(rootServices(container, router,
        [] { return CloudAuth::instance().currentUser().has_value(); }));
    // A second back on the dashboard leaves the program, as the system's back would.
    QObject::connect(router, &Router::leaveRequested, root, [root] {
        if (QWidget* window = root->window())
            window->close();
    });
    // After the root's own children: the router outlives the view that shows it.
    container->setParent(root);
    host->setRootView(root);
    UiTrace::installFromEnvironment(root, router);
}

void runApp(engine::AppHost* host)
{
    ChannelMessenger::setMessenger(host->messenger());
    AppAssets::setRoot(host->assetsPath());
    // The fonts and the look, before the first view exists.
    AppThemeSetup::install(host->assetsPath());
    [](engine::AppHost* h) -> QCoro::Task<> {
        bool failed = false;
        try {
            co_await startApp(h);
            SentryMetricsService::appLaunched();
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Startup] failed:" << reasonOf(e);
            failed = true;
        } catch (...) {
            qWarning("[Startup] failed");
            failed = true;
        }
        if (failed) {
            h->setRootView(startFailedView());
        }
    }(host);
}

} // namespace kivora

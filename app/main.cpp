#include "main.h"

#include "config/app_router.h"
#include "config/kivora_app.h"
#include "config/router_notifier.h"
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
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/session/permission_service.h"
#include "core/services/localization_service.h"
#include "core/services/motion_service.h"
#include "core/services/online_guard.h"
#include "core/services/security_service.h"
#include "core/services/version_gate_service.h"
#include "core/state/provider_container.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "features/auth/domain/reset_link.h"
#include "features/security/presentation/screens/pin_lock_screen.h"
#include "kivora/app_host.h"
#include "shared/services/desktop_window_service.h"
#include "shared/services/ui_trace.h"
#include "shared/theme/app_motion.h"
#include "shared/theme/app_theme_setup.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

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
    text->setStyleSheet(QStringLiteral("color: #0D1B3E; font-size: 16px;"));
    layout->addWidget(text);
    return view;
}

// What the route guard reads: the onboarding state of the flow and the session's rights.
RouterNotifier::Source startSource(ProviderContainer* container)
{
    return [container]() {
        const OnboardingState onboarding = container->read(onboardingStateProvider);
        RouteGuardInput in;
        in.onboardingComplete = onboarding.isComplete;
        in.progressIndex = progressIndex(onboarding.currentStep);
        in.isReturningUser = onboarding.isReturningUser;
        in.isTeamMember = onboarding.isTeamMember;
        in.firstName = onboarding.firstName;
        in.businessName = onboarding.businessName;
        in.permissionsLoaded = container->read(permissionsLoadedProvider);
        const PermissionService permissions = container->read(permissionServiceProvider);
        in.isOwner = permissions.isOwner();
        in.isPosUser = permissions.isPosUser();
        in.can = [permissions](AppPermission p) { return permissions.can(p); };
        in.memberNotFound = container->read(sessionStateProvider) == SessionState::memberNotFound;
        return in;
    };
}

// The guard asks again whenever the sign-in or the rights change; a new sign-in sets its flag.
void followSession(ProviderContainer* container, RouterNotifier* notifier)
{
    container->listen(currentUserIdProvider, notifier,
        [notifier](const std::optional<std::optional<QString>>& before, const std::optional<QString>& now) {
            notifier->signInChanged(before && before->has_value(), now.has_value());
        });
    auto notify = [notifier](const auto&, const auto&) { notifier->notify(); };
    container->listen(permissionsLoadedProvider, notifier, notify);
    container->listen(permissionServiceProvider, notifier, notify);
    container->listen(sessionStateProvider, notifier, notify);
}

} // namespace

QCoro::Task<> startApp(engine::AppHost* host)
{
    // The desktop window first; it logs its own failure.
    co_await DesktopWindowService::instance().initialize();
    // The default cloud app (persistence off), then the sign-in state, so the start values
    // know who is signed in.
    co_await CloudApp::instance().initializeDefault();
    co_await CloudAuth::instance().start();
    // The version check runs in the background.
    startUnawaited("version check", VersionGateService::initialize());
    // The preferences store, which the language, the motion setting and the start values read.
    PreferencesStore& prefs = PreferencesStore::instance();
    // The language and the motion setting load together; both are awaited.
    QCoro::Task<> language = LocalizationService::initializeWithPrefs(prefs);
    QCoro::Task<> motion = MotionService::initializeWithPrefs(prefs);
    co_await language;
    co_await motion;
    // The app lock's settings: a lock that is on starts the program locked. A store that cannot
    // be read leaves the lock off for this run (logged), as no PIN could be checked anyway.
    try {
        co_await SecurityService::initialize();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Startup] app lock settings failed:" << reasonOf(e);
    }
    // Where the program starts (from the sign-in and the saved onboarding draft), seeded into
    // the state container.
    const bool signedIn = CloudAuth::instance().currentUser().has_value();
    const StartValues start = StartValues::compute(
        prefs, signedIn, [&prefs] { return OnboardingService::loadDraft(prefs); });
    auto* container = new ProviderContainer({
        onboardingBootstrapProvider.overrideWithValue(start.onboardingBootstrap),
        onboardingPhoneEntryBootstrapProvider.overrideWithValue(start.phoneEntryBootstrap),
        onboardingDraftBootstrapProvider.overrideWithValue(start.draft),
        syncKindsProvider.overrideWithValue(appSyncKinds()),
    });
    // Actions that need the network ask the monitor the sync engine and the banners watch.
    const std::shared_ptr<ConnectivitySource> connectivity
        = container->read(connectivitySourceProvider);
    OnlineGuard::setConnectivitySourceFactory([connectivity] { return connectivity; });

    // The root view, built once: the router, its guard and the services of the app object.
    auto* notifier = new RouterNotifier(startSource(container));
    container->listen(onboardingStateProvider, notifier,
        [notifier](const std::optional<OnboardingState>&, const OnboardingState&) {
            notifier->notify();
        });
    followSession(container, notifier);
    // A PIN recovery link handed over by the desktop opens its page instead of the splash;
    // anything else on the command line is ignored.
    const QString firstLocation = ResetLink::startLocation(host->arguments()).value_or(QString());
    std::unique_ptr<Router> router = createAppRouter(*notifier, firstLocation, nullptr, container);
    KivoraApp::Services services;
    services.router = router.get();
    services.isSignedIn = [] { return CloudAuth::instance().currentUser().has_value(); };
    services.checkVersion = [] { startUnawaited("version check", VersionGateService::initialize()); };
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
    auto* root = new KivoraApp(std::move(services));
    Router* routerPtr = router.release();
    routerPtr->setParent(root);
    // A second back on the dashboard leaves the program, as the system's back would.
    QObject::connect(routerPtr, &Router::leaveRequested, root, [root] {
        if (QWidget* window = root->window())
            window->close();
    });
    notifier->setParent(root);
    container->setParent(root);
    host->setRootView(root);
    UiTrace::installFromEnvironment(root, routerPtr);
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

#include "config/router_provider.h"

#include "config/app_router.h"
#include "config/router_notifier.h"
#include "core/routing/router.h"
#include "core/session/permission_service.h"
#include "core/session/session_providers.h"
#include "core/state/provider_container.h"
#include "features/onboarding/providers/onboarding_providers.h"

namespace kivora {

namespace {

// What the guard reads: the onboarding state of the flow and the session's rights.
RouterNotifier::Source guardSource(ProviderContainer* container)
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

// The guard asks again whenever the onboarding state, the sign-in or the rights change; a new
// sign-in sets its flag first.
void followGuardInputs(ProviderContainer* container, RouterNotifier* notifier)
{
    auto notify = [notifier](const auto&, const auto&) { notifier->notify(); };
    container->listen(onboardingStateProvider, notifier, notify);
    container->listen(currentUserIdProvider, notifier,
        [notifier](const std::optional<std::optional<QString>>& before, const std::optional<QString>& now) {
            notifier->signInChanged(before && before->has_value(), now.has_value());
        });
    container->listen(permissionsLoadedProvider, notifier, notify);
    container->listen(permissionServiceProvider, notifier, notify);
    container->listen(sessionStateProvider, notifier, notify);
}

} // namespace

const Provider<QString> initialLocationProvider(
    QStringLiteral("initialLocationProvider"), [](Ref) { return QString(); });

const Provider<Router*> goRouterProvider(QStringLiteral("goRouterProvider"), [](Ref ref) {
    ProviderContainer* container = &ref.container();
    auto* notifier = new RouterNotifier(guardSource(container));
    std::unique_ptr<Router> router
        = createAppRouter(*notifier, ref.read(initialLocationProvider), nullptr, container);
    notifier->setParent(router.get());
    Router* built = router.release();
    ref.onDispose([built] { delete built; });
    // After the router exists: a change heard while it is being built has nothing to ask.
    followGuardInputs(container, notifier);
    return built;
});

} // namespace kivora

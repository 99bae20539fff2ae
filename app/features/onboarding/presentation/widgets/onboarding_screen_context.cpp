/*
 * Builds what the sign-in screens use to reach the notifier, move between routes and follow the
 * connection, and runs the online check made before a server action. A context without a container
 * yields no notifier and counts permissions as loaded.
 */
#include "features/onboarding/presentation/widgets/onboarding_screen_context.h"

#include "core/session/session_providers.h"
#include "core/routing/router.h"
#include "core/services/online_guard.h"
#include "core/sync/sync_providers.h"
#include "features/onboarding/providers/onboarding_providers.h"

namespace kivora {

OnboardingNotifier* OnboardingScreenContext::notifier() const
{
    return container ? container->read(onboardingNotifierProvider) : nullptr;
}

bool OnboardingScreenContext::permissionsLoaded() const
{
    return container ? container->read(permissionsLoadedProvider) : true;
}

OnboardingScreenContext OnboardingScreenContext::forRouter(ProviderContainer& container, Router& router)
{
    OnboardingScreenContext context;
    context.container = &container;
    // The closures can outlive the router, so they hold a guarded pointer and a move after its
    // destruction does nothing. The container is kept as a raw pointer and must outlive the
    // context.
    QPointer<Router> r(&router);
    context.go = [r](const QString& location, const QVariant& extra) {
        if (r)
            r->go(location, extra);
    };
    context.push = [r](const QString& location, const QVariant& extra) {
        if (r)
            r->push(location, extra);
    };
    const QString name = QStringLiteral("onboardingOnlineFollower");
    // The follower is a child of the container, found again by its object name, so later contexts
    // share one notifier and one subscription.
    auto* online = container.findChild<ValueNotifier<bool>*>(name, Qt::FindDirectChildrenOnly);
    if (!online) {
        online = new ValueNotifier<bool>(container.read(isOnlineProvider), &container);
        online->setObjectName(name);
        container.listen(isOnlineProvider, online,
            [online](const std::optional<bool>&, const bool& next) { online->setValue(next); });
    }
    context.online = online;
    return context;
}

QCoro::Task<bool> ensureOnlineForAction(QPointer<QObject> view)
{
    try {
        co_return co_await OnlineGuard::ensureOnline(view);
    } catch (const ConnectivityUnavailableError&) {
        co_return true;
    }
}

} // namespace kivora

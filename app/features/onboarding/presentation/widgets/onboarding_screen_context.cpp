#include "features/onboarding/presentation/widgets/onboarding_screen_context.h"

#include "core/providers/session_providers.h"
#include "core/services/online_guard.h"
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

ValueNotifier<bool>& OnboardingScreenContext::sharedOnline()
{
    static ValueNotifier<bool> online(true);
    return online;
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

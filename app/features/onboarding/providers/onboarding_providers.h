#pragma once

#include "core/state/providers.h"
#include "features/onboarding/data/repositories/onboarding_repository.h"
#include "features/onboarding/data/services/onboarding_service.h"
#include "features/onboarding/domain/models/onboarding_draft.h"
#include "features/onboarding/providers/onboarding_notifier.h"

#include <memory>
#include <optional>

namespace kivora {

// Start values, overridden by start-up and read once by the notifier.
// Onboarding was completed and a user is signed in.
extern const Provider<bool> onboardingBootstrapProvider;
// Onboarding was completed before and nobody is signed in: the flow starts at phone entry.
extern const Provider<bool> onboardingPhoneEntryBootstrapProvider;
// The saved draft while onboarding is not complete.
extern const Provider<std::optional<OnboardingDraft>> onboardingDraftBootstrapProvider;

// Over the container's cloud clients.
extern const Provider<std::shared_ptr<OnboardingRepository>> onboardingRepositoryProvider;
// Over the repository and the process-wide preferences store.
extern const Provider<std::shared_ptr<OnboardingService>> onboardingServiceProvider;
// The time limits of the notifier (the system's timers unless a test overrides them).
extern const Provider<std::shared_ptr<CallTimer>> onboardingTimerProvider;

// The one notifier of the container: its operations, and `changed` on every new state.
extern const ChangeNotifierProvider<OnboardingNotifier> onboardingNotifierProvider;
// The current onboarding state; watchers rebuild on every change.
extern const Provider<OnboardingState> onboardingStateProvider;

} // namespace kivora

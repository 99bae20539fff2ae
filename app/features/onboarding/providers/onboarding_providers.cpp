/*
 * Wires onboarding together: the repository sits over the cloud clients, the service over the
 * repository, and the notifier over the service, a timer and three start values. Without overrides
 * these are false, false and no draft, so the flow begins at welcome. Dependencies are fetched
 * with `read`; the state provider alone watches, which is how notifier changes reach readers.
 */
#include "features/onboarding/providers/onboarding_providers.h"

#include "core/data/preferences_store.h"
#include "core/providers/client_providers.h"

namespace kivora {

const Provider<bool> onboardingBootstrapProvider(
    QStringLiteral("onboardingBootstrapProvider"), [](Ref) { return false; });

const Provider<bool> onboardingPhoneEntryBootstrapProvider(
    QStringLiteral("onboardingPhoneEntryBootstrapProvider"), [](Ref) { return false; });

const Provider<std::optional<OnboardingDraft>> onboardingDraftBootstrapProvider(
    QStringLiteral("onboardingDraftBootstrapProvider"),
    [](Ref) { return std::optional<OnboardingDraft>(); });

const Provider<std::shared_ptr<OnboardingRepository>> onboardingRepositoryProvider(
    QStringLiteral("onboardingRepositoryProvider"), [](Ref ref) {
        return std::make_shared<OnboardingRepository>(ref.read(cloudDocumentsProvider),
            ref.read(cloudAuthProvider), ref.read(appFunctionsProvider));
    });

const Provider<std::shared_ptr<OnboardingService>> onboardingServiceProvider(
    QStringLiteral("onboardingServiceProvider"), [](Ref ref) {
        // The store goes in as a function, so building the service does not itself call
        // `instance()`.
        return std::make_shared<OnboardingService>(ref.read(onboardingRepositoryProvider),
            []() -> PreferencesStore& { return PreferencesStore::instance(); },
            AuditLogService(ref.read(cloudDocumentsProvider)));
    });

const Provider<std::shared_ptr<CallTimer>> onboardingTimerProvider(
    QStringLiteral("onboardingTimerProvider"), [](Ref) { return CallTimer::system(); });

const ChangeNotifierProvider<OnboardingNotifier> onboardingNotifierProvider(
    QStringLiteral("onboardingNotifierProvider"), [](Ref ref) {
        // Read, not watched: a later change of the start values does not rebuild the flow.
        OnboardingNotifier::Bootstrap bootstrap;
        // The flags and draft are passed on unchecked because `startState` settles their
        // precedence: with phoneEntry true, a draft is ignored.
        bootstrap.onboardingComplete = ref.read(onboardingBootstrapProvider);
        bootstrap.phoneEntry = ref.read(onboardingPhoneEntryBootstrapProvider);
        bootstrap.draft = ref.read(onboardingDraftBootstrapProvider);
        // `setAppLanguage` stays empty, which selects the application's own language service.
        OnboardingNotifier::Options options;
        options.timer = ref.read(onboardingTimerProvider);
        return std::make_unique<OnboardingNotifier>(
            ref.read(onboardingServiceProvider), std::move(bootstrap), std::move(options));
    });

// The lambda returns a copy, so readers hold a snapshot, not a reference into the notifier.
const Provider<OnboardingState> onboardingStateProvider(
    QStringLiteral("onboardingStateProvider"),
    [](Ref ref) { return ref.watch(onboardingNotifierProvider)->state(); });

} // namespace kivora

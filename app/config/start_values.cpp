/*
 * Works out the start from the stored completion flag and the sign-in; at most one bootstrap flag
 * is true, and neither while onboarding is incomplete.
 */
#include "config/start_values.h"

#include "core/data/preferences_store.h"

namespace kivora {

StartValues StartValues::compute(const PreferencesStore& prefs, bool signedIn,
    const std::function<std::optional<OnboardingDraft>()>& loadDraft)
{
    // A missing flag counts as not complete.
    const bool complete = prefs.getBool(onboardingCompleteKey).value_or(false);
    StartValues values;
    values.onboardingBootstrap = complete && signedIn;
    values.phoneEntryBootstrap = complete && !signedIn;
    if (!complete && loadDraft) {
        values.draft = loadDraft();
    }
    return values;
}

} // namespace kivora

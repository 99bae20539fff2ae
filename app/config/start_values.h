#pragma once

#include "features/onboarding/domain/models/onboarding_draft.h"

#include <QString>

#include <functional>
#include <optional>

namespace kivora {

class PreferencesStore;

// Where the onboarding flow begins, worked out once at start.
struct StartValues {
    // Onboarding complete and a user signed in.
    bool onboardingBootstrap = false;
    // Onboarding complete and nobody signed in: the flow starts at phone entry.
    bool phoneEntryBootstrap = false;
    // The saved onboarding draft, read only while onboarding is not complete.
    std::optional<OnboardingDraft> draft;

    static inline const QString onboardingCompleteKey = QStringLiteral("vyra_onboarding_complete");

    static StartValues compute(const PreferencesStore& prefs, bool signedIn,
        const std::function<std::optional<OnboardingDraft>()>& loadDraft = {});

    friend bool operator==(const StartValues&, const StartValues&) = default;
};

} // namespace kivora

#pragma once

#include <QVariant>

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
    std::optional<QVariant> draft;

    static inline const QString onboardingCompleteKey = QStringLiteral("vyra_onboarding_complete");

    static StartValues compute(const PreferencesStore& prefs, bool signedIn,
        const std::function<std::optional<QVariant>()>& loadDraft = {});

    friend bool operator==(const StartValues&, const StartValues&) = default;
};

// What the route guard reads of the onboarding state; the onboarding flow's own state replaces
// this once it is part of the program.
struct OnboardingGuardState {
    bool isComplete = false;
    int progressIndex = 0;
    bool isReturningUser = false;
    bool isTeamMember = false;
    QString firstName;
    QString businessName;

    // The state the flow starts in for these start values (welcome, or phone entry, or the
    // first step already complete).
    static OnboardingGuardState initial(const StartValues& start);
};

} // namespace kivora

#pragma once

#include <QString>

#include <optional>

namespace kivora {

// The stages of onboarding, in the order the flow passes them. The three branches after the
// phone look-up share one progress index.
enum class OnboardingStep {
    welcome,
    intro,
    phoneEntry,
    pinLogin,
    teamMemberSetup,
    newUserInfo,
    businessDetails,
    pinSetup,
    success,
};

// welcome 0, intro 1, phoneEntry 2, the three branches 3, businessDetails 4, pinSetup 5,
// success 6. The route guard compares it with its thresholds.
int progressIndex(OnboardingStep step);
// The bare name ("businessDetails"), as the draft stores it.
QString onboardingStepName(OnboardingStep step);
// The step whose bare name is exactly `name`, or none.
std::optional<OnboardingStep> onboardingStepFromName(const QString& name);
// "OnboardingStep.businessDetails".
QString toString(OnboardingStep step);

} // namespace kivora

/*
 * Answers every question about a step from one table: its progress index, its bare name and the
 * way back from name to step. A step finds its row by position, a name by a scan.
 */
#include "features/onboarding/domain/models/onboarding_step.h"

#include <array>

namespace kivora {

namespace {

struct StepRow {
    OnboardingStep step;
    int progress;
    const char* name;
};

// Rows must stand in the enum's order, because rowOf uses the enum value as index; a step added in
// only one place shifts the rows after it.
constexpr std::array<StepRow, 9> steps { {
    { OnboardingStep::welcome, 0, "welcome" },
    { OnboardingStep::intro, 1, "intro" },
    { OnboardingStep::phoneEntry, 2, "phoneEntry" },
    { OnboardingStep::pinLogin, 3, "pinLogin" },
    { OnboardingStep::teamMemberSetup, 3, "teamMemberSetup" },
    { OnboardingStep::newUserInfo, 3, "newUserInfo" },
    { OnboardingStep::businessDetails, 4, "businessDetails" },
    { OnboardingStep::pinSetup, 5, "pinSetup" },
    { OnboardingStep::success, 6, "success" },
} };

const StepRow& rowOf(OnboardingStep step)
{
    return steps[static_cast<size_t>(step)];
}

} // namespace

int progressIndex(OnboardingStep step)
{
    return rowOf(step).progress;
}

QString onboardingStepName(OnboardingStep step)
{
    return QString::fromLatin1(rowOf(step).name);
}

std::optional<OnboardingStep> onboardingStepFromName(const QString& name)
{
    // The comparison is case-sensitive, so an empty or differently cased name ends in none.
    for (const StepRow& row : steps) {
        if (name == QLatin1String(row.name))
            return row.step;
    }
    return std::nullopt;
}

QString toString(OnboardingStep step)
{
    return QStringLiteral("OnboardingStep.") + onboardingStepName(step);
}

} // namespace kivora

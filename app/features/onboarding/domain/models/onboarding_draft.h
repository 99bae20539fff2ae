#pragma once

#include "features/onboarding/domain/models/onboarding_step.h"

#include <QString>

namespace kivora {

// The saved answers of an unfinished new-owner registration; never the PIN, the SMS id or a
// returning user's or member's fields.
struct OnboardingDraft {
    QString phone;
    QString firstName;
    QString lastName;
    QString email;
    QString city;
    QString businessName;
    QString businessType;
    QString businessCountry = QStringLiteral("TZ");
    QString businessRegion;
    QString businessDistrict;
    QString websiteUrl;
    bool hasWebsite = false;
    bool websiteInterest = false;
    OnboardingStep step = OnboardingStep::businessDetails;

    friend bool operator==(const OnboardingDraft&, const OnboardingDraft&) = default;
};

} // namespace kivora

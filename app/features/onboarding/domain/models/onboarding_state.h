#pragma once

#include "core/services/app_language.h"
#include "features/onboarding/domain/models/business_summary.h"
#include "features/onboarding/domain/models/onboarding_step.h"

#include <QList>
#include <QString>

#include <optional>

namespace kivora {

// The fields a copy replaces; each one left empty keeps its value. Written with designated
// initialisers, in the state's field order: state.copyWith({ .isLoading = false, ... }).
struct OnboardingPatch {
    std::optional<OnboardingStep> currentStep {};
    std::optional<AppLanguage> language {};
    std::optional<QString> phone {};
    std::optional<bool> isReturningUser {};
    std::optional<QString> existingUserId {};
    std::optional<bool> isTeamMember {};
    std::optional<QString> teamMemberId {};
    std::optional<QString> teamOwnerUid {};
    std::optional<QString> inviteId {};
    std::optional<QString> memberEmail {};
    std::optional<QString> firstName {};
    std::optional<QString> lastName {};
    std::optional<QString> city {};
    std::optional<QString> role {};
    std::optional<QString> businessName {};
    std::optional<QString> businessType {};
    std::optional<QString> businessLogo {};
    std::optional<QString> businessId {};
    std::optional<QList<BusinessSummary>> ownedBusinesses {};
    std::optional<QString> businessCountry {};
    std::optional<QString> businessRegion {};
    std::optional<QString> businessDistrict {};
    std::optional<QString> email {};
    std::optional<QString> websiteUrl {};
    std::optional<bool> hasWebsite {};
    std::optional<bool> websiteInterest {};
    std::optional<QString> otpPinId {};
    std::optional<bool> otpVerified {};
    std::optional<bool> otpRequiredForLogin {};
    std::optional<QString> pin {};
    std::optional<QString> confirmPin {};
    std::optional<bool> isLoading {};
    std::optional<QString> errorMessage {};
    std::optional<bool> pinJustReset {};
    std::optional<bool> isComplete {};
    // Drops the error text whatever errorMessage says.
    bool clearError = false;
};

// The one immutable record of the onboarding flow; the notifier replaces it on every change.
struct OnboardingState {
    OnboardingStep currentStep = OnboardingStep::welcome;
    // The language of the notifier's own texts (not the application's).
    AppLanguage language = AppLanguage::english;
    QString phone;
    bool isReturningUser = false;
    QString existingUserId;
    bool isTeamMember = false;
    QString teamMemberId;
    QString teamOwnerUid;
    QString inviteId;
    QString memberEmail;
    QString firstName;
    QString lastName;
    QString city;
    QString role;
    QString businessName;
    QString businessType;
    QString businessLogo;
    QString businessId;
    QList<BusinessSummary> ownedBusinesses;
    QString businessCountry = QStringLiteral("TZ");
    QString businessRegion;
    QString businessDistrict;
    QString email;
    QString websiteUrl;
    bool hasWebsite = false;
    bool websiteInterest = false;
    QString otpPinId;
    bool otpVerified = false;
    bool otpRequiredForLogin = false;
    QString pin; // in memory only
    QString confirmPin;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    bool pinJustReset = false;
    bool isComplete = false;

    // First and last name, each trimmed, joined by one space, trimmed again.
    QString fullName() const;
    OnboardingState copyWith(const OnboardingPatch& patch = {}) const;

    friend bool operator==(const OnboardingState&, const OnboardingState&) = default;
};

size_t qHash(const OnboardingState& state, size_t seed = 0);

} // namespace kivora

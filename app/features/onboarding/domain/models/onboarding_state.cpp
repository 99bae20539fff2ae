/*
 * Builds changed copies of the onboarding record and hashes it. copyWith begins with a full copy
 * and overwrites only what the patch carries, so the source state stays untouched. The hash covers
 * the same fields as the defaulted equality, which keeps equal states on equal hashes. A new field
 * has to be added to the patch, to copyWith and to qHash together.
 */
#include "features/onboarding/domain/models/onboarding_state.h"

#include <QHashFunctions>

namespace kivora {

namespace {

// An optional that holds "" or false still overwrites the field, so a patch can blank a text; only
// an empty optional keeps the old value.
template <class T> void take(T& field, const std::optional<T>& value)
{
    if (value)
        field = *value;
}

} // namespace

QString OnboardingState::fullName() const
{
    // The outer trim removes the joining space when one part is missing: "Asha" and "" give
    // "Asha", not "Asha ".
    return (firstName.trimmed() + QLatin1Char(' ') + lastName.trimmed()).trimmed();
}

OnboardingState OnboardingState::copyWith(const OnboardingPatch& p) const
{
    OnboardingState s = *this;
    take(s.currentStep, p.currentStep);
    take(s.language, p.language);
    take(s.phone, p.phone);
    take(s.isReturningUser, p.isReturningUser);
    take(s.existingUserId, p.existingUserId);
    take(s.isTeamMember, p.isTeamMember);
    take(s.teamMemberId, p.teamMemberId);
    take(s.teamOwnerUid, p.teamOwnerUid);
    take(s.inviteId, p.inviteId);
    take(s.memberEmail, p.memberEmail);
    take(s.firstName, p.firstName);
    take(s.lastName, p.lastName);
    take(s.city, p.city);
    take(s.role, p.role);
    take(s.businessName, p.businessName);
    take(s.businessType, p.businessType);
    take(s.businessLogo, p.businessLogo);
    take(s.businessId, p.businessId);
    take(s.ownedBusinesses, p.ownedBusinesses);
    take(s.businessCountry, p.businessCountry);
    take(s.businessRegion, p.businessRegion);
    take(s.businessDistrict, p.businessDistrict);
    take(s.email, p.email);
    take(s.websiteUrl, p.websiteUrl);
    take(s.hasWebsite, p.hasWebsite);
    take(s.websiteInterest, p.websiteInterest);
    take(s.otpPinId, p.otpPinId);
    take(s.otpVerified, p.otpVerified);
    take(s.otpRequiredForLogin, p.otpRequiredForLogin);
    take(s.pin, p.pin);
    take(s.confirmPin, p.confirmPin);
    take(s.isLoading, p.isLoading);
    // An empty errorMessage in the patch means "keep", so returning to no error needs this
    // separate flag.
    if (p.clearError)
        s.errorMessage.reset();
    else if (p.errorMessage)
        s.errorMessage = p.errorMessage;
    take(s.pinJustReset, p.pinJustReset);
    take(s.isComplete, p.isComplete);
    return s;
}

size_t qHash(const OnboardingState& s, size_t seed)
{
    // The list is folded into one number in list order, since equality of the lists depends on
    // order too.
    size_t businesses = 0;
    for (const BusinessSummary& b : s.ownedBusinesses)
        businesses = qHashMulti(businesses, b);
    seed = qHashMulti(seed, int(s.currentStep), int(s.language), s.phone, s.isReturningUser,
        s.existingUserId, s.isTeamMember, s.teamMemberId, s.teamOwnerUid, s.inviteId,
        s.memberEmail, s.firstName, s.lastName, s.city, s.role, s.businessName);
    seed = qHashMulti(seed, s.businessType, s.businessLogo, s.businessId, businesses,
        s.businessCountry, s.businessRegion, s.businessDistrict, s.email, s.websiteUrl,
        s.hasWebsite, s.websiteInterest, s.otpPinId, s.otpVerified, s.otpRequiredForLogin);
    // has_value() is mixed in because no error and an empty error text are unequal states that
    // value_or alone would hash alike.
    return qHashMulti(seed, s.pin, s.confirmPin, s.isLoading, s.errorMessage.has_value(),
        s.errorMessage.value_or(QString()), s.pinJustReset, s.isComplete);
}

} // namespace kivora

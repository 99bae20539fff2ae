/*
 * Holds the rules of the business details form apart from its screen: check() reports what is
 * missing, write() passes the answers to a writer, and greeting() picks the heading. write() does
 * not call check() itself.
 */
#include "features/onboarding/presentation/screens/business_details_logic.h"

#include "features/onboarding/domain/onboarding_strings.h"
#include "features/onboarding/domain/validators/onboarding_validator.h"

namespace kivora {

BusinessDetailsCheck BusinessDetailsLogic::check(const BusinessDetailsInput& input, bool swahili)
{
    BusinessDetailsCheck result;
    result.nameError = OnboardingValidator::validateBusinessName(input.businessName, swahili);
    // Any value counts as chosen here, even an empty string.
    result.typeMissing = !input.businessType.has_value();
    return result;
}

void BusinessDetailsLogic::write(const BusinessDetailsInput& input, BusinessDetailsWriter& writer)
{
    // Trimmed once for both website fields, so an entry of blanks is stored as "" with hasWebsite
    // false.
    const QString url = input.website.trimmed();
    writer.setBusinessName(input.businessName.trimmed());
    writer.setBusinessType(input.businessType.value_or(QString()));
    writer.setBusinessCountry(input.country);
    writer.setBusinessRegion(input.region);
    writer.setBusinessDistrict(input.district);
    // The region doubles as the city; with no region chosen the city already stored is kept.
    if (!input.region.isEmpty()) {
        writer.setCity(input.region);
    }
    writer.setWebsiteUrl(url);
    writer.setHasWebsite(!url.isEmpty());
    writer.setWebsiteInterest(input.websiteInterest);
}

QString BusinessDetailsLogic::greeting(const QString& firstName, bool swahili)
{
    if (swahili) {
        // Without a first name a general word fills the gap, giving "Habari wewe".
        return OnboardingStrings::bizGreetSw(
            firstName.isEmpty() ? QStringLiteral("wewe") : firstName);
    }
    return OnboardingStrings::bizGreetEn(firstName.isEmpty() ? QStringLiteral("there") : firstName);
}

} // namespace kivora

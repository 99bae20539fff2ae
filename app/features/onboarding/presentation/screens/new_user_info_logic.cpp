/*
 * Runs the name and e-mail validators and returns their messages together with the trimmed values,
 * which are filled in even when a check fails, so callers must ask passed() before using them.
 */
#include "features/onboarding/presentation/screens/new_user_info_logic.h"

#include "features/onboarding/domain/validators/onboarding_validator.h"

namespace kivora {

NewUserInfoCheck NewUserInfoLogic::check(const NewUserInfoInput& input, bool swahili)
{
    NewUserInfoCheck result;
    result.firstNameError = OnboardingValidator::validateName(input.firstName, swahili);
    result.lastNameError = OnboardingValidator::validateName(input.lastName, swahili);
    result.emailError = OnboardingValidator::validateEmail(input.email, swahili);
    result.stored = { input.firstName.trimmed(), input.lastName.trimmed(), input.email.trimmed() };
    return result;
}

} // namespace kivora

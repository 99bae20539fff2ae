/*
 * Decides, from a few flags and typed texts, which step the PIN set-up screens show, where back
 * leads and which entry is refused. Nothing is stored here: the screens hold the flags and ask
 * again at each redraw. Back is derived from the step itself, so both follow one order of
 * precedence.
 */
#include "features/onboarding/presentation/screens/pin_setup_logic.h"

#include "features/onboarding/domain/validators/onboarding_validator.h"

namespace kivora {

// A missing phone verification outranks the confirm flag: (false, true) still gives code, so a
// leftover confirm flag cannot skip the SMS check.
SecurityStep PinSetupLogic::securityStep(bool otpVerified, bool confirmStep)
{
    if (!otpVerified) {
        return SecurityStep::code;
    }
    return confirmStep ? SecurityStep::confirm : SecurityStep::setPin;
}

SecurityBack PinSetupLogic::securityBack(bool otpVerified, bool confirmStep)
{
    return securityStep(otpVerified, confirmStep) == SecurityStep::confirm
        ? SecurityBack::toPinStep
        : SecurityBack::toBusiness;
}

// The checks run in screen order and the first unmet one wins: (true, false, true) gives code.
TeamSetupStep PinSetupLogic::teamStep(bool continued, bool otpVerified, bool confirmStep)
{
    if (!continued) {
        return TeamSetupStep::card;
    }
    if (!otpVerified) {
        return TeamSetupStep::code;
    }
    return confirmStep ? TeamSetupStep::confirm : TeamSetupStep::pin;
}

TeamBack PinSetupLogic::teamBack(bool continued, bool otpVerified, bool confirmStep)
{
    // With no default label, compilers that warn about unhandled enumerators point here when a
    // step is added.
    switch (teamStep(continued, otpVerified, confirmStep)) {
    case TeamSetupStep::confirm:
        return TeamBack::toPinStep;
    case TeamSetupStep::code:
    case TeamSetupStep::pin:
        return TeamBack::toCard;
    case TeamSetupStep::card:
        break;
    }
    return TeamBack::toPhone;
}

bool PinSetupLogic::confirmationMatches(const QString& pin, const QString& confirmation)
{
    // The validator answers with a refusal or nothing, and the flag picks the language of a text
    // that is dropped here. "12" entered twice is equal yet still refused.
    return !OnboardingValidator::validatePin(confirmation, false) && confirmation == pin;
}

PinSetupLogic::TeamPinRefusal PinSetupLogic::teamPinRefusal(
    const QString& email, const QString& pin)
{
    if (OnboardingValidator::validateEmail(email, false)) {
        return TeamPinRefusal::email;
    }
    if (OnboardingValidator::validatePin(pin, false)) {
        return TeamPinRefusal::pin;
    }
    return TeamPinRefusal::none;
}

QString PinSetupLogic::memberName(const QString& firstName, const QString& lastName)
{
    if (!firstName.isEmpty()) {
        return firstName;
    }
    return (firstName.trimmed() + u' ' + lastName.trimmed()).trimmed();
}

QString PinSetupLogic::cardBusinessName(const QString& businessName)
{
    return businessName.isEmpty() ? QStringLiteral("—") : businessName;
}

QString PinSetupLogic::startFreshText(const QString& businessName, bool swahili)
{
    if (swahili) {
        return QStringLiteral("Nambari hii ilipewa mwaliko kujiunga na ")
            + (businessName.isEmpty() ? QStringLiteral("biashara hii") : businessName)
            + QStringLiteral(". Kuanzisha akaunti mpya kutaunda wasifu tofauti — mwaliko utabaki "
                             "wazi ukitaka kuudai baadaye.");
    }
    return QStringLiteral("This number has a pending invitation to join ")
        + (businessName.isEmpty() ? QStringLiteral("a business") : businessName)
        + QStringLiteral(". Creating a new account will build a separate profile — the invitation "
                         "stays open if you want to claim it later.");
}

} // namespace kivora

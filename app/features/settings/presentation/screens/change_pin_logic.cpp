/*
 * Checks the three PIN inputs in two stages, first each field alone and then the fields against
 * each other, and maps failure codes to texts. Inputs are trimmed before each test, so " 1234"
 * counts as "1234".
 */
#include "features/settings/presentation/screens/change_pin_logic.h"

#include "features/onboarding/domain/validators/onboarding_validator.h"

namespace kivora {

namespace {

QString pick(bool swahili, const char* english, const char* sw)
{
    return QString::fromUtf8(swahili ? sw : english);
}

bool isPin(const QString& text)
{
    // The validator returns an error text or nothing; the text is dropped here, so the language
    // passed does not matter.
    return !OnboardingValidator::validatePin(text, false);
}

} // namespace

ChangePinLogic::FieldErrors ChangePinLogic::fieldErrors(
    const QString& current, const QString& newPin, const QString& confirm, bool swahili)
{
    FieldErrors e;
    if (!isPin(current.trimmed()))
        e.current = pick(swahili, "Enter your current PIN", "Weka PIN yako ya sasa");
    // The new PIN shows the validator's own message, while the other two fields replace it with a
    // prompt.
    e.newPin = OnboardingValidator::validatePin(newPin.trimmed(), swahili);
    if (!isPin(confirm.trimmed()))
        e.confirm = pick(swahili, "Confirm your new PIN", "Thibitisha PIN yako mpya");
    return e;
}

std::optional<QString> ChangePinLogic::formError(const QString& current, const QString& newPin,
    const QString& confirm, bool hasAccount, bool swahili)
{
    if (newPin.trimmed() != confirm.trimmed())
        return pick(swahili, "New PINs do not match.", "PIN mpya hazifanani.");
    // With 1234 in all three fields the match test passes and this one stops the change.
    if (newPin.trimmed() == current.trimmed()) {
        return pick(swahili, "New PIN must be different from the current one.",
            "PIN mpya lazima iwe tofauti na ya sasa.");
    }
    if (!hasAccount)
        return noAccountText(swahili);
    return std::nullopt;
}

QString ChangePinLogic::noAccountText(bool swahili)
{
    return pick(swahili, "No signed-in account found.", "Hakuna akaunti iliyoingia.");
}

QString ChangePinLogic::failureText(const QString& code, bool swahili)
{
    // Both codes are shown as a wrong current PIN; others get the general text.
    if (code == QLatin1String("wrong-password") || code == QLatin1String("invalid-credential"))
        return pick(swahili, "Current PIN is incorrect.", "PIN ya sasa si sahihi.");
    return pick(swahili, "Could not update PIN. Try again.", "Imeshindikana kusasisha PIN. Jaribu tena.");
}

} // namespace kivora

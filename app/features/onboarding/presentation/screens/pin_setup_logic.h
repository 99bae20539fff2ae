#pragma once

#include <QString>

namespace kivora {

// The steps of the owner's security set-up, chosen afresh at every redraw.
enum class SecurityStep { code, setPin, confirm };
// The contents of the team member set-up screen.
enum class TeamSetupStep { card, code, pin, confirm };
// What back does on the team member set-up screen.
enum class TeamBack { toPinStep, toCard, toPhone };
// What back does on the security set-up screen.
enum class SecurityBack { toPinStep, toBusiness };

class PinSetupLogic {
public:
    PinSetupLogic() = delete;

    static SecurityStep securityStep(bool otpVerified, bool confirmStep);
    static SecurityBack securityBack(bool otpVerified, bool confirmStep);
    static TeamSetupStep teamStep(bool continued, bool otpVerified, bool confirmStep);
    static TeamBack teamBack(bool continued, bool otpVerified, bool confirmStep);

    // A confirmation passes only when it is a valid PIN equal to the first entry: a short one
    // is refused like a different one.
    static bool confirmationMatches(const QString& pin, const QString& confirmation);

    // The team member's moving on from the PIN step: the e-mail is checked before the PIN.
    enum class TeamPinRefusal { none, email, pin };
    static TeamPinRefusal teamPinRefusal(const QString& email, const QString& pin);

    // The name on the invitation card: the first name, else the full name.
    static QString memberName(const QString& firstName, const QString& lastName);
    // The business line of the invitation card: "—" without a name.
    static QString cardBusinessName(const QString& businessName);
    // The start-fresh warning's sentence about the invitation.
    static QString startFreshText(const QString& businessName, bool swahili);
};

} // namespace kivora

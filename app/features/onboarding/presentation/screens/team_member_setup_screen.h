#pragma once

#include "features/onboarding/presentation/screens/pin_setup_logic.h"
#include "features/onboarding/presentation/screens/registration_screen.h"

#include <QPointer>

#include <optional>

namespace kivora {

class InvitationBody;
class PinEntryStep;

// "/team-setup": an invited person sees the invitation, then verifies the phone by SMS code,
// gives an e-mail address and a PIN, repeats the PIN and joins the business ("/success"); or
// starts fresh as a new owner after a warning ("/new-user").
class TeamMemberSetupScreen : public RegistrationScreen {
    Q_OBJECT
public:
    TeamMemberSetupScreen(ProviderContainer& container, GoFunction go, QWidget* parent = nullptr);

    TeamSetupStep step() const;
    void continueAsTeamMember();
    QCoro::Task<> startOver();
    QCoro::Task<> advanceToConfirm();
    QCoro::Task<> savePin();

protected:
    void back() override;
    void refresh() override;

private:
    void showTeamStep(TeamSetupStep step);

    bool continued_ = false;
    bool confirmStep_ = false;
    bool emailInvalid_ = false;
    bool pinInvalid_ = false;
    bool mismatch_ = false;
    // One start at a time while the connection check or the save runs.
    bool advancing_ = false;
    bool saving_ = false;
    InvitationBody* card_;
    PinEntryStep* pin_;
    PinEntryStep* confirm_;
};

} // namespace kivora

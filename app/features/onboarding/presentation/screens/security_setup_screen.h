#pragma once

#include "features/onboarding/presentation/screens/pin_setup_logic.h"
#include "features/onboarding/presentation/screens/registration_screen.h"

#include <QPointer>

namespace kivora {

class PinEntryStep;

// "/security": the new owner's last step. The phone is verified by SMS code, a PIN is chosen
// and entered again; a matching confirmation creates the account and the business, and a
// completed registration goes to "/success". A failed one stays, with its text, for another
// "Save & Continue".
class SecuritySetupScreen : public RegistrationScreen {
    Q_OBJECT
public:
    SecuritySetupScreen(ProviderContainer& container, GoFunction go, QWidget* parent = nullptr);

    SecurityStep step() const;
    QCoro::Task<> advanceToConfirm();
    QCoro::Task<> submitConfirm();

protected:
    void back() override;
    void refresh() override;

private:
    void showSecurityStep(SecurityStep step);

    bool confirmStep_ = false;
    bool pinInvalid_ = false;
    bool mismatch_ = false;
    QString refusedConfirmation_;
    // One start at a time while the connection check or the save runs.
    bool advancing_ = false;
    bool saving_ = false;
    PinEntryStep* setPin_;
    PinEntryStep* confirm_;
};

} // namespace kivora

#pragma once

#include "features/onboarding/presentation/screens/registration_screen.h"

class QLabel;
class QToolButton;

namespace kivora {

class OnboardingButton;
class OnboardingErrorBanner;
class OnboardingField;

// "/new-user": a new owner's first name, last name and e-mail address. Continue stores them
// trimmed, moves the flow to the business details (saving the draft) and opens "/business".
class NewUserInfoScreen : public RegistrationScreen {
    Q_OBJECT
public:
    NewUserInfoScreen(ProviderContainer& container, GoFunction go, QWidget* parent = nullptr);

    void submit();

protected:
    void back() override;
    void refresh() override;

private:
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* numberRow_;
    QLabel* numberCaption_;
    QLabel* number_;
    QToolButton* changeNumber_;
    OnboardingField* firstName_;
    OnboardingField* lastName_;
    OnboardingField* email_;
    QLabel* note_;
    OnboardingErrorBanner* error_;
    OnboardingButton* continue_;
};

} // namespace kivora

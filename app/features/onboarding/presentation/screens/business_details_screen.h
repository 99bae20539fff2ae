#pragma once

#include "features/onboarding/presentation/screens/business_details_logic.h"
#include "features/onboarding/presentation/screens/registration_screen.h"

#include <optional>

class QLabel;

namespace kivora {

class BusinessLocationSection;
class FieldError;
class OnboardingButton;
class OnboardingErrorBanner;
class OnboardingField;
class TapSelector;
class TickRow;

// "/business": the new owner names the business, picks its type, places it and may give a
// website or ask for one. "Next" stores everything in the onboarding state (nothing goes to
// the cloud here), moves the flow to the PIN set-up (saving the draft) and opens "/security".
class BusinessDetailsScreen : public RegistrationScreen {
    Q_OBJECT
public:
    BusinessDetailsScreen(ProviderContainer& container, GoFunction go, QWidget* parent = nullptr);

    void submit();
    QCoro::Task<> pickType();
    BusinessLocationSection* location() const { return location_; }
    std::optional<QString> selectedType() const { return selectedType_; }

protected:
    void back() override;
    void refresh() override;

private:
    BusinessDetailsInput input() const;

    std::optional<QString> selectedType_;
    bool typeError_ = false;
    QLabel* greeting_;
    QLabel* subtitle_;
    OnboardingField* name_;
    QLabel* typeCaption_;
    TapSelector* type_;
    FieldError* typeErrorLine_;
    QLabel* locationCaption_;
    QLabel* locationNote_;
    BusinessLocationSection* location_;
    QLabel* onlineCaption_;
    QLabel* onlineNote_;
    OnboardingField* website_;
    TickRow* interest_;
    OnboardingErrorBanner* error_;
    OnboardingButton* next_;
};

} // namespace kivora

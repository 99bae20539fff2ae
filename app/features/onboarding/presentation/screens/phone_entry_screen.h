#pragma once

#include "features/onboarding/presentation/widgets/country_picker_logic.h"
#include "features/onboarding/presentation/widgets/onboarding_screen_context.h"
#include "shared/routing/routed_screen.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kivora {

class FlagIcon;
class OnboardingBackHandler;
class OnboardingButton;
class OnboardingErrorBanner;
class OnboardingOfflineBanner;
class OnboardingPage;

// The first step of every sign-in: the country of the mobile number and the number. Continue
// composes the international number, stores it and looks it up, then goes on to PIN sign-in,
// member set-up or registration. All texts follow the onboarding state's language.
class PhoneEntryScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    PhoneEntryScreen(OnboardingScreenContext context, bool switchAccount, QWidget* parent = nullptr);

    const PhoneCountry& selectedCountry() const { return country_; }
    QLineEdit* numberField() const { return number_; }
    std::optional<QString> fieldError() const { return fieldError_; }

    QCoro::Task<> submit();
    QCoro::Task<> pickCountry();
    void handleSystemBack();
    bool handleBack() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool swahili() const;
    QString t(const char* en, const char* sw) const;
    std::optional<QString> validate();
    void refresh();
    void restyleBox();
    void setCountry(const PhoneCountry& country);

    OnboardingScreenContext context_;
    bool switchAccount_;
    PhoneCountry country_;
    std::optional<QString> fieldError_;
    bool submitting_ = false;
    bool languageAligned_ = false;

    OnboardingPage* page_;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* fieldLabel_;
    QWidget* box_;
    QPushButton* countryButton_;
    FlagIcon* flag_;
    QLabel* dial_;
    QLineEdit* number_;
    QLabel* errorLine_;
    QLabel* privacy_;
    OnboardingOfflineBanner* offline_;
    OnboardingErrorBanner* error_;
    OnboardingButton* continue_;
};

} // namespace kivora

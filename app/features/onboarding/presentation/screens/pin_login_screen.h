#pragma once

#include "features/onboarding/presentation/widgets/onboarding_screen_context.h"
#include "shared/routing/routed_screen.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace kivora {

class OnboardingButton;
class OnboardingErrorBanner;
class OnboardingOfflineBanner;
class OnboardingPage;
class OtpVerifyBody;
class PinDotsInput;

// Where a returning owner signs in: the SMS code first while the phone is not verified, then
// the greeting, the business to open (a choice for two or more), the 4-digit PIN and "Sign
// in". It never navigates after a sign-in: once the state is complete and the rights are
// loaded the route guard leaves. "Forgot your PIN?" resets the PIN by SMS code in a sheet.
class PinLoginScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    explicit PinLoginScreen(OnboardingScreenContext context, QWidget* parent = nullptr);

    bool showsCodeView() const;
    bool isBusy() const;
    bool pinError() const { return pinError_; }
    PinDotsInput* pinInput() const { return pin_; }

    QCoro::Task<> submit();
    QCoro::Task<> showForgotPin();
    void handleSystemBack();
    bool handleBack() override;

private:
    bool swahili() const;
    QString t(const char* en, const char* sw) const;
    void refresh();
    void rebuildCards();

    OnboardingScreenContext context_;
    bool pinError_ = false;
    bool resetNoticeShown_ = false;
    bool submitting_ = false;
    QString cardsKey_;

    OnboardingPage* page_;
    QStackedWidget* views_;
    OtpVerifyBody* otp_;
    QLabel* greeting_;
    QLabel* waiting_;
    QLabel* heading_;
    QWidget* cards_;
    QVBoxLayout* cardsColumn_;
    QLabel* enterPin_;
    PinDotsInput* pin_;
    OnboardingErrorBanner* error_;
    OnboardingOfflineBanner* offline_;
    OnboardingButton* signIn_;
    QLabel* signingIn_;
    OnboardingButton* forgot_;
};

} // namespace kivora

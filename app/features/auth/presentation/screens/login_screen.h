#pragma once

#include "core/services/app_language.h"
#include "core/services/pin_attempt_throttle.h"
#include "features/onboarding/domain/models/pin_reset_results.h"
#include "shared/routing/routed_screen.h"

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace kivora {

class EmotionalStatusChip;
class OnboardingButton;
class OnboardingPage;
class OnboardingSpinner;
class PinDigitBox;
class ProviderContainer;

// The sign-in apart from the onboarding flow: a phone number, then the 4-digit PIN. The number
// is checked with the sign-in core's phone look-up (no user document is read before sign-in)
// and the account's identity is signed in with the PIN-derived password. Wrong PINs count per
// number with a growing lockout; "Forgot PIN?" asks for an e-mailed recovery link; a good PIN
// plays a short burst and opens the user's landing page.
class LoginScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    struct Hooks {
        // Whether an account exists for the number (digits as typed); errors are thrown.
        std::function<QCoro::Task<bool>(QString digits)> accountExists;
        // Signs in; a refusal throws a cloud error with its code.
        std::function<QCoro::Task<void>(QString email, QString password)> signIn;
        std::function<QCoro::Task<QString>()> resolveLanding;
        // Asks the server to e-mail a recovery link for the canonical phone ("sw" or "en").
        std::function<QCoro::Task<PinResetLinkRequestResult>(QString phone, QString language)> requestPinReset;
        std::function<void(QString location)> go;
        std::function<void(QString location)> push;
        std::function<PinAttemptThrottle()> throttle;
        int landingPauseMs = 500;
    };
    // The program's services, from the container's providers: `accountExists` and the recovery
    // link go through the sign-in core's repository, the sign-in and the landing page through
    // the cloud clients.
    static Hooks defaultHooks(ProviderContainer& container, std::function<void(QString)> go,
        std::function<void(QString)> push);

    LoginScreen(Hooks hooks, std::optional<QString> phone = std::nullopt, QWidget* parent = nullptr);
    ~LoginScreen() override;

    bool showsPinStep() const { return showPinStep_; }
    bool isLoading() const { return isLoading_; }
    std::optional<QString> canonicalPhone() const { return canonicalPhone_; }
    int successBursts() const { return successBurstCount_; }
    QString feedback() const;

    QCoro::Task<> handleLoginRequest();
    QCoro::Task<> handlePinLogin();
    QCoro::Task<> handleForgotPin();

private:
    QString t(const char* en, const char* sw) const;
    void retranslate();
    void setFeedback(const QString& message, int tone);
    void showError(const QString& message);
    void setLoading(bool loading);
    void showPinStep(bool show);
    QCoro::Task<> goToPostLoginLanding();

    Hooks hooks_;
    AppLanguage language_ = AppLanguage::english;
    bool showPinStep_ = false;
    bool isLoading_ = false;
    std::optional<QString> canonicalPhone_;
    std::optional<QString> feedbackMessage_;
    int feedbackTone_ = 0;
    int successBurstCount_ = 0;

    OnboardingPage* page_;
    QLabel* title_;
    QLabel* subtitle_;
    EmotionalStatusChip* chip_;
    QStackedWidget* steps_;
    QLabel* accountLabel_;
    QLineEdit* phoneEdit_;
    QLabel* phonePrefix_;
    OnboardingButton* continue_;
    QLabel* noAccount_;
    OnboardingButton* register_;
    QLabel* pinLabel_;
    QWidget* pinRow_;
    std::array<PinDigitBox*, 4> boxes_ {};
    QWidget* statusLine_;
    OnboardingSpinner* statusSpinner_;
    QLabel* statusText_;
    OnboardingButton* forgot_;
    OnboardingButton* differentNumber_;
};

} // namespace kivora

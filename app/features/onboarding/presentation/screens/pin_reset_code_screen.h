#pragma once

#include "features/onboarding/presentation/widgets/onboarding_screen_context.h"
#include "shared/routing/routed_screen.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace kivora {

class OnboardingButton;
class OnboardingTimer;
class PinDotsInput;

// A new PIN set with the six-digit code the server sent by SMS: the code, the new PIN and the
// same PIN again, each refused at its own field; one confirmation at a time. A new code may
// be asked for 60 seconds after the last one. Shown inside the forgot-PIN sheet (embedded,
// with its two callbacks) or as the page "/reset-pin-code". Texts follow the program's
// language through the generated table.
class PinResetCodeScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> maskedPhone;
        std::optional<QString> maskedEmail;
        bool embedded = false;
        std::function<void()> onBack;
        std::function<void()> onDone;
    };
    PinResetCodeScreen(OnboardingScreenContext context, Options options, QWidget* parent = nullptr);
    ~PinResetCodeScreen() override;

    static constexpr int resendWaitSeconds = 60;
    int secondsLeft() const { return secondsLeft_; }
    std::optional<QString> codeError() const { return codeError_; }
    bool pinInvalid() const { return pinInvalid_; }
    std::optional<QString> mismatchError() const { return mismatch_; }
    bool isSubmitting() const { return submitting_; }

    QCoro::Task<> submit();
    QCoro::Task<> resend();
    void backToLogin();
    bool handleBack() override;

private:
    void build();
    void startCooldown();
    void refresh();

    OnboardingScreenContext context_;
    Options options_;
    QString phone_;
    std::optional<QString> codeError_;
    bool pinInvalid_ = false;
    std::optional<QString> mismatch_;
    bool submitting_ = false;
    bool resending_ = false;
    int secondsLeft_ = resendWaitSeconds;
    OnboardingTimer* timer_ = nullptr;

    QWidget* body_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* codeLabel_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLabel* codeErrorLine_ = nullptr;
    OnboardingButton* resend_ = nullptr;
    QLabel* newPinLabel_ = nullptr;
    PinDotsInput* newPin_ = nullptr;
    QLabel* confirmLabel_ = nullptr;
    PinDotsInput* confirm_ = nullptr;
    QLabel* mismatchLine_ = nullptr;
    OnboardingButton* submit_ = nullptr;
    OnboardingButton* back_ = nullptr;
    QWidget* missing_ = nullptr;
};

} // namespace kivora

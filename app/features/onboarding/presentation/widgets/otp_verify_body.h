#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;

namespace kivora {

class OnboardingButton;
class OnboardingErrorBanner;
class OnboardingOfflineBanner;
class OnboardingSpinner;
class OnboardingTimer;
class PinDotsInput;

// The whole SMS code step: title, where the code went (masked), six boxes, the refusal and
// offline banners and the resend control. It sends a code by itself once shown (unless an
// error is showing or the device is offline), verifies as soon as six digits are typed, and
// after every send attempt waits 180 seconds before offering a new code. The screen passes
// its state in through the setters and does the sending and checking in the two callbacks.
class OtpVerifyBody : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // True when a code was sent.
        std::function<QCoro::Task<bool>()> onSend;
        // True when the code was accepted.
        std::function<QCoro::Task<bool>(QString code)> onVerify;
    };

    explicit OtpVerifyBody(Callbacks callbacks, QWidget* parent = nullptr);
    ~OtpVerifyBody() override;

    void setSwahili(bool swahili);
    void setPhone(const QString& phone);
    void setBusy(bool busy);
    void setOnline(bool online);
    void setErrorMessage(const std::optional<QString>& message);

    static constexpr int resendWaitSeconds = 180;
    // "+" and one "•" per digit but the last four; 4 digits or fewer leave the phone as it is.
    static QString maskPhone(const QString& phone);
    // "Resend code", or "Resend code in m:ss" while a wait runs.
    static QString resendLabel(int secondsLeft, bool swahili);

    int secondsLeft() const { return secondsLeft_; }
    bool codeError() const { return codeError_; }
    PinDotsInput* codeInput() const { return input_; }
    OnboardingButton* resendButton() const { return resend_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> send();
    QCoro::Task<> verify();
    void startCooldown();
    void refresh();

    Callbacks callbacks_;
    bool swahili_ = false;
    QString phone_;
    bool busy_ = false;
    bool online_ = true;
    std::optional<QString> errorMessage_;
    bool codeError_ = false;
    int secondsLeft_ = 0;
    bool firstShown_ = false;

    QLabel* title_;
    QLabel* sentTo_;
    QLabel* caption_;
    PinDotsInput* input_;
    OnboardingErrorBanner* errorBanner_;
    OnboardingOfflineBanner* offlineBanner_;
    OnboardingButton* resend_;
    OnboardingSpinner* spinner_;
    OnboardingTimer* timer_;
};

} // namespace kivora

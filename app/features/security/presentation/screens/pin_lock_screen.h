#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace kivora {

class OnboardingTimer;

// The keypad that keeps the running program closed while the app lock is on. Four digits are
// checked through the app lock's own PIN check; a wrong PIN shakes and reddens the dots, a
// running lockout dims the keypad and shows the time left (read again about once a second),
// and biometric unlock, when enabled and available, is offered 300 ms after it opens. It
// never navigates: unlocking ends the lock and the root shows the program again.
class PinLockScreen : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QCoro::Task<bool>(QString pin)> verifyPin;
        std::function<QCoro::Task<std::optional<std::chrono::milliseconds>>()> pinLockoutRemaining;
        std::function<void()> unlockApp;
        std::function<bool()> biometricEnabled;
        std::function<QCoro::Task<bool>()> canUseBiometrics;
        std::function<QCoro::Task<bool>(QString reason)> authenticateWithBiometrics;
    };
    // The app lock service's own operations.
    static Hooks defaultHooks();

    explicit PinLockScreen(Hooks hooks = defaultHooks(), QWidget* parent = nullptr);

    int enteredCount() const { return count_; }
    bool hasError() const { return error_; }
    std::optional<std::chrono::milliseconds> lockout() const { return lockout_; }
    bool biometricsAvailable() const { return biometricsAvailable_; }

    void enterDigit(const QString& digit);
    void deleteDigit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> verifyPin();
    QCoro::Task<> refreshLockoutState();
    QCoro::Task<> checkBiometricAvailability();
    QCoro::Task<> tryBiometric();
    static QCoro::Task<> runBiometric(QPointer<PinLockScreen> self, Hooks hooks);
    void refresh();
    QWidget* buildKeypad();

    Hooks hooks_;
    std::array<QString, 4> digits_;
    int count_ = 0;
    bool error_ = false;
    bool verifying_ = false;
    bool biometricsAvailable_ = false;
    std::optional<std::chrono::milliseconds> lockout_;
    OnboardingTimer* refreshTimer_ = nullptr;
    QVariantAnimation* shake_ = nullptr;
    double shakeValue_ = 0;

    QWidget* dots_ = nullptr;
    QLabel* wrongLine_ = nullptr;
    QLabel* lockoutLine_ = nullptr;
    QWidget* keypad_ = nullptr;
    QPushButton* biometricKey_ = nullptr;
    QWidget* biometricSpace_ = nullptr;
};

} // namespace kivora

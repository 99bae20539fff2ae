#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace kivora {

class OnboardingButton;
class OnboardingErrorBanner;
class OnboardingField;
class OnboardingOfflineBanner;
class PinDotsInput;

// One PIN step of the set-up screens (enter a PIN, or enter it again): an optional lock icon,
// the title and line, an optional e-mail field with its banner, the captioned 4-box entry, the
// refusal, failure and offline banners and the step's button. The screen sets every text and
// flag; the step keeps none of the screen's state.
class PinEntryStep : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        QString pinRole; // "newPin" gives the entry "newPinLineEdit"
        QString buttonName;
        bool lockIcon = false;
        bool emailField = false;
    };
    explicit PinEntryStep(Parts parts, QWidget* parent = nullptr);

    void setTexts(
        const QString& title, const QString& line, const QString& caption, const QString& button);
    // The fixed refusal under the entry ("PIN must be 4 digits.", "PINs do not match…"); none
    // hides it and the entry's red state.
    void setRefusal(const std::optional<QString>& refusal);
    // The e-mail banner, only with an e-mail field.
    void setEmailRefusal(const std::optional<QString>& refusal);
    void setErrorMessage(const std::optional<QString>& message);
    void setOffline(bool show, const std::optional<QString>& title, const QString& message);
    // Disables the entry; `spinner` also turns the button into a spinner.
    void setBusy(bool busy, bool spinner);

    PinDotsInput* pin() const { return pin_; }
    OnboardingField* email() const { return email_; }
    OnboardingButton* button() const { return button_; }

private:
    QLabel* title_;
    QLabel* line_;
    OnboardingField* email_ = nullptr;
    OnboardingErrorBanner* emailBanner_ = nullptr;
    QLabel* caption_;
    PinDotsInput* pin_;
    OnboardingErrorBanner* refusal_;
    OnboardingErrorBanner* error_;
    OnboardingOfflineBanner* offline_;
    OnboardingButton* button_;
};

} // namespace kivora

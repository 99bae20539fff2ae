#pragma once

#include "features/onboarding/domain/models/pin_reset_results.h"
#include "features/onboarding/presentation/widgets/onboarding_screen_context.h"
#include "shared/routing/routed_screen.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kivora {

class OnboardingButton;
class PinDotsInput;

// Where the e-mailed recovery link leads: the token is checked with the server first; a good
// one opens a new PIN typed twice, a bad one a card saying why with a way back and to
// support. A blank token never reaches the server. Texts follow the program's language.
class PinResetScreen : public QWidget, public RoutedScreen {
    Q_OBJECT
public:
    PinResetScreen(OnboardingScreenContext context, std::optional<QString> token, QWidget* parent = nullptr);

    bool isChecking() const { return checking_; }
    const std::optional<PinResetTokenInfo>& tokenInfo() const { return info_; }
    bool inConfirmStep() const { return confirmStep_; }
    bool isSubmitting() const { return submitting_; }

    QCoro::Task<> submit();
    void backToPhone();
    bool handleBack() override;

private:
    QCoro::Task<> validateToken();
    void rebuild();
    QString t(const char* en, const char* sw) const;

    OnboardingScreenContext context_;
    QString token_;
    bool checking_ = true;
    std::optional<PinResetTokenInfo> info_;
    bool confirmStep_ = false;
    bool pinError_ = false;
    bool mismatch_ = false;
    bool submitting_ = false;
    QString firstPin_;
    QString confirmPrefill_;

    QVBoxLayout* column_ = nullptr;
    PinDotsInput* input_ = nullptr;
    OnboardingButton* primary_ = nullptr;
};

} // namespace kivora

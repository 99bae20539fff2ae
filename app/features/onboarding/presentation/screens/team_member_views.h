#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace kivora {

class OnboardingButton;
class OnboardingErrorBanner;
class TickRow;

// The invitation card of the team member set-up: who invited the person, to what role, and
// the two ways on (continue as the member, or start fresh as a new owner).
class InvitationBody : public QWidget {
    Q_OBJECT
public:
    explicit InvitationBody(QWidget* parent = nullptr);
    void setView(bool swahili, const QString& name, const QString& role,
        const QString& businessName, bool busy, const std::optional<QString>& errorMessage);

    std::function<void()> onContinue;
    std::function<void()> onStartFresh;

private:
    QLabel* title_;
    QLabel* lead_;
    QLabel* businessCaption_;
    QLabel* business_;
    QWidget* roleRow_;
    QLabel* roleCaption_;
    QLabel* role_;
    QWidget* nameRow_;
    QLabel* nameCaption_;
    QLabel* name_;
    QWidget* roleDivider_;
    QWidget* nameDivider_;
    OnboardingErrorBanner* error_;
    OnboardingButton* continue_;
    OnboardingButton* startFresh_;
};

// The warning before an invited person starts fresh as a new owner. Closes its overlay with
// true ("Yes, create a new account", only once the acknowledgement is ticked) or false.
class StartFreshWarningSheet : public QWidget {
    Q_OBJECT
public:
    StartFreshWarningSheet(bool swahili, const QString& businessName, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TickRow* acknowledge_;
    OnboardingButton* create_;
};

} // namespace kivora

#pragma once

#include "features/onboarding/domain/models/onboarding_state.h"
#include "features/onboarding/providers/onboarding_notifier.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QStackedLayout;
class QVBoxLayout;

namespace kivora {

class OnboardingBackHandler;
class OtpVerifyBody;
class OnboardingPage;
class ProviderContainer;

// What the registration screens share: the sign-up picture page with back and help in its
// top bar, the onboarding notifier (each screen redraws on its changes), the screen's
// language from the onboarding state, the help chat and the online flag.
class RegistrationScreen : public QWidget {
    Q_OBJECT
public:
    using GoFunction = std::function<void(const QString& path)>;

    RegistrationScreen(ProviderContainer& container, GoFunction go, QWidget* parent = nullptr);

    // Runs the screen's back action, as the back button and the back keys do.
    void triggerBack() { back(); }
    bool isOnline() const { return online_; }

protected:
    // Builds the page; `helpMessage` gives the help chat's prefilled text in a language.
    void setUpPage(std::function<QString(bool swahili)> helpMessage);
    QVBoxLayout* column() const;
    OnboardingPage* page() const { return page_; }

    OnboardingNotifier& notifier() const { return *notifier_; }
    const OnboardingState& state() const;
    bool swahili() const { return state().language == AppLanguage::swahili; }
    void go(const QString& path) const { go_(path); }
    ProviderContainer& container() const { return container_; }

    // The set-up screens' steps, one at a time in the sheet. The SMS code step is made afresh
    // each time it shows (it sends a code by itself when first shown).
    QWidget* setUpSteps();
    void addStep(QWidget* step);
    void showCodeStep();
    void showStep(QWidget* step);
    // Passes the onboarding state and the online flag to the code step, when it shows.
    void refreshCodeStep();

    // The connection check before every step that talks to the server (its notice when
    // offline).
    QCoro::Task<bool> ensureOnline();

    virtual void back() = 0;
    // Redraws from the onboarding state and the screen's own flags.
    virtual void refresh() = 0;

    void showEvent(QShowEvent* event) override;

private:
    void playEntrance();
    void crossFadeIn(QWidget* step);
    ProviderContainer& container_;
    GoFunction go_;
    QPointer<OnboardingNotifier> notifier_;
    OnboardingPage* page_ = nullptr;
    OnboardingBackHandler* backHandler_ = nullptr;
    QWidget* steps_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QPointer<OtpVerifyBody> code_;
    std::function<QString(bool)> helpMessage_;
    // The device's connection as last reported; online until the monitor says otherwise.
    bool online_ = true;
    bool watchingOnline_ = false;
};

} // namespace kivora

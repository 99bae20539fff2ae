#pragma once

#include "core/services/call_timer.h"
#include "features/onboarding/data/services/onboarding_service.h"
#include "features/onboarding/domain/models/onboarding_draft.h"
#include "features/onboarding/domain/models/onboarding_state.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kivora {

struct OnboardingNotifierOptions {
    std::shared_ptr<CallTimer> timer = CallTimer::system();
    // Switches the application's language; the application's service by default.
    std::function<void(AppLanguage)> setAppLanguage;
};

// The state machine of onboarding and sign-in. Holds the one OnboardingState, signals every
// change, and turns each user action into service calls. No operation lets an error escape:
// failures end as `errorMessage` (in the state's language) with `isLoading` false. Every step
// re-reads the current state, so a setter called while an operation runs is kept.
class OnboardingNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds lookupTimeLimit = std::chrono::seconds(15);

    // The start values, read once at start-up.
    struct Bootstrap {
        bool onboardingComplete = false; // complete and signed in
        bool phoneEntry = false; // complete before, nobody signed in
        std::optional<OnboardingDraft> draft;
    };
    using Options = OnboardingNotifierOptions;

    OnboardingNotifier(
        std::shared_ptr<OnboardingService> service, Bootstrap bootstrap, Options options = {});
    ~OnboardingNotifier() override;

    // The start state for these values: phone entry wins, then a draft (when not complete),
    // else welcome, complete when signed in.
    static OnboardingState startState(const Bootstrap& bootstrap);
    // The initial state of the flow at a step.
    static OnboardingState initialState(OnboardingStep step = OnboardingStep::welcome);

    const OnboardingState& state() const { return state_; }

    // ---- Phone look-up, verification, PIN sign-in.

    // Looks up `phone` of the state (15 s at most; a late answer is dropped) and moves to
    // pinLogin, teamMemberSetup or newUserInfo with the branch's fields.
    QCoro::Task<> lookupPhone();
    // Asks for an SMS code; true when the request succeeded. A `bypassed` answer marks the
    // phone verified.
    QCoro::Task<bool> sendOtp();
    // Checks the typed code; true when it was accepted (`otpVerified` then true).
    QCoro::Task<bool> verifyOtp(QString code);
    // Signs a returning user in with the PIN (consuming the phone verification when the state
    // requires it); ends at `success`, complete.
    QCoro::Task<> loginWithPin(QString pin);

    // ---- Registration and member set-up.

    // Registers the new owner from the state; ends at `success` with the business id.
    QCoro::Task<> saveAndComplete();
    // Sets up the invited member with the PIN; ends at `success`.
    QCoro::Task<> saveTeamMemberPin(QString pin);

    // ---- PIN reset. Never fail; `isLoading` always ends false.

    QCoro::Task<PinResetCodeRequestResult> requestPinResetCode();
    // On `ok`: `pinJustReset`, then the look-up again.
    QCoro::Task<PinResetCodeConfirmResult> confirmPinResetCode(QString code, QString newPin);
    // Leaves the state alone.
    QCoro::Task<PinResetTokenInfo> validatePinResetToken(QString token);
    // On `ok`: `phone`, `pinJustReset`, then the look-up again.
    QCoro::Task<PinResetConfirmResult> confirmPinReset(QString newPin, QString phone, QString token);
    void clearPinJustReset();

    // ---- Step moves; each clears the error. The screens navigate themselves afterwards.

    void advanceFromIntro(); // -> phoneEntry
    void retreatToWelcome(); // -> welcome
    void retreatToIntro(); // -> intro
    void advanceFromPersonalInfo(); // -> businessDetails, draft saved
    void advanceFromBusinessDetails(); // -> pinSetup, draft saved
    void continueAsTeamMember(); // -> pinSetup
    // -> newUserInfo as a new owner: the member fields, names, role and business emptied; the
    // phone and its verification kept.
    void startOverFromTeamMember();
    // Picks one of a returning owner's businesses; an unknown or the current id changes nothing.
    void selectLoginBusiness(const QString& businessId);
    void selectLanguage(AppLanguage language);

    // ---- Field setters: one field each, error cleared, no checks, no draft write.

    void setPhone(const QString& value);
    void setFirstName(const QString& value);
    void setLastName(const QString& value);
    void setEmail(const QString& value);
    void setCity(const QString& value);
    void setBusinessName(const QString& value);
    void setBusinessType(const QString& value);
    void setBusinessCountry(const QString& value);
    void setBusinessRegion(const QString& value);
    void setBusinessDistrict(const QString& value);
    void setWebsiteUrl(const QString& value);
    void setHasWebsite(bool value);
    void setWebsiteInterest(bool value);
    void setPin(const QString& value);
    void setConfirmPin(const QString& value);

    // ---- Resets: the initial state at welcome (account deletion) or phone entry (switch
    // account); the draft is cleared in the background. Neither signs out.

    void reset();
    void resetToPhoneEntry();

signals:
    void changed();

private:
    QString t(const char* english, const char* swahili) const;
    void patch(const OnboardingPatch& p);
    void replace(OnboardingState next);
    void startLoading();
    static void runDetached(QCoro::Task<> task, const char* what);
    QString accountCreationErrorMessage(const std::exception_ptr& error) const;
    // The failure of a registration or member set-up, as the state shows it.
    void accountSetUpFailed(const QString& method, const std::exception_ptr& error);
    QString pinLoginError(const QString& code) const;
    void applyLookup(const UserLookupResult& result);

    std::shared_ptr<OnboardingService> service_;
    Options options_;
    OnboardingState state_;
};

} // namespace kivora

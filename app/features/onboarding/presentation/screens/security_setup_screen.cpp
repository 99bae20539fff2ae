/*
 * Runs the owner's PIN set-up: SMS code, new PIN, confirmation, then the save. The current step is
 * not stored but derived from the notifier's otpVerified and this screen's confirmStep_, so
 * handlers change a flag and call refresh, which redraws everything from state and flags.
 * Completing an entry and pressing its button start the same coroutine. The typed PIN stays in the
 * entry widgets until submitConfirm hands it to the notifier and awaits the result.
 */
#include "features/onboarding/presentation/screens/security_setup_screen.h"

#include "features/onboarding/domain/validators/onboarding_validator.h"
#include "features/onboarding/presentation/screens/bilingual.h"
#include "features/onboarding/presentation/screens/pin_entry_step.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_timer.h"

#include <QVBoxLayout>

namespace kivora {

namespace {

// The pause before the keyboard focus moves to the next entry.
constexpr int focusDelayMs = 80;

} // namespace

SecuritySetupScreen::SecuritySetupScreen(
    ProviderContainer& container, GoFunction go, QWidget* parent)
    : RegistrationScreen(container, std::move(go), parent)
{
    setObjectName(QStringLiteral("securitySetupScreen"));
    setUpPage([](bool sw) {
        return bilingual(sw, "Hello Kivora Help Desk, I need help setting up my PIN.",
            "Habari Kivora Help Desk, nahitaji msaada wa kuweka PIN.");
    });
    QWidget* steps = setUpSteps();
    setPin_ = new PinEntryStep(
        { QStringLiteral("newPin"), QStringLiteral("pinContinueButton") }, steps);
    confirm_ = new PinEntryStep(
        { QStringLiteral("confirmPin"), QStringLiteral("saveAndContinueButton") }, steps);
    addStep(setPin_);
    addStep(confirm_);

    setPin_->pin()->onCompleted = [this] { advanceToConfirm(); };
    setPin_->pin()->onChanged = [this](const QString&) {
        // Ordinary typing causes no redraw; the first change after a refusal takes the message
        // away.
        if (pinInvalid_) {
            pinInvalid_ = false;
            refresh();
        }
    };
    connect(setPin_->button(), &QPushButton::clicked, this, [this] { advanceToConfirm(); });
    confirm_->pin()->onCompleted = [this] { submitConfirm(); };
    confirm_->pin()->onChanged = [this](const QString& text) {
        // The entry reports its last digit after the check it started: that is no change.
        if (mismatch_ && text != refusedConfirmation_) {
            mismatch_ = false;
            refresh();
        }
    };
    connect(confirm_->button(), &QPushButton::clicked, this, [this] { submitConfirm(); });

    // A return after a failed registration shows both entries filled.
    setPin_->pin()->setText(state().pin);
    confirm_->pin()->setText(state().confirmPin);
    refresh();
}

SecurityStep SecuritySetupScreen::step() const
{
    return PinSetupLogic::securityStep(state().otpVerified, confirmStep_);
}

void SecuritySetupScreen::showSecurityStep(SecurityStep step)
{
    switch (step) {
    case SecurityStep::code:
        showCodeStep();
        break;
    case SecurityStep::setPin:
        showStep(setPin_);
        break;
    case SecurityStep::confirm:
        showStep(confirm_);
        break;
    }
}

void SecuritySetupScreen::refresh()
{
    const bool sw = swahili();
    const OnboardingState& s = state();
    // The step comes first because it may create the code widget that refreshCodeStep then fills.
    // On the PIN steps that widget is gone and the second call does nothing.
    showSecurityStep(step());
    refreshCodeStep();

    setPin_->setTexts(bilingual(sw, "Secure your account ", "Linda akaunti yako "),
        bilingual(sw, "Create a 4-digit PIN you'll use to access Kivora.",
            "Tengeneza PIN ya tarakimu 4 utakayotumia kufikia Kivora."),
        bilingual(sw, "Enter new PIN", "Ingiza PIN mpya"), bilingual(sw, "Continue", "Endelea"));
    setPin_->setRefusal(pinInvalid_ ? std::optional<QString>(
                            bilingual(sw, "PIN must be 4 digits.", "PIN lazima iwe tarakimu 4."))
                                    : std::nullopt);
    setPin_->setBusy(s.isLoading, false);

    confirm_->setTexts(bilingual(sw, "Confirm your PIN ✓", "Thibitisha PIN yako ✓"),
        bilingual(sw, "Enter your PIN once more to confirm it.",
            "Ingiza tena PIN yako ili ithibitishwe."),
        bilingual(sw, "Confirm PIN", "Thibitisha PIN"),
        bilingual(sw, "Save & Continue", "Hifadhi & Endelea"));
    confirm_->setRefusal(
        mismatch_ ? std::optional<QString>(
            bilingual(sw, "PINs do not match. Please try again.", "PIN hazifanani. Jaribu tena."))
                  : std::nullopt);
    // The save starts from this entry, so its failure text is shown here and not on the first PIN
    // entry.
    confirm_->setErrorMessage(s.errorMessage);
    confirm_->setOffline(!isOnline(), bilingual(sw, "No internet connection", "Hakuna mtandao"),
        bilingual(sw, "Please connect to the internet and try again.",
            "Tafadhali unganisha mtandao na ujaribu tena."));
    confirm_->setBusy(s.isLoading, true);
}

QCoro::Task<> SecuritySetupScreen::advanceToConfirm()
{
    // The last digit and the button can both start this while the connection check is still
    // waiting; the second start ends here.
    if (advancing_) {
        co_return;
    }
    advancing_ = true;
    QPointer<SecuritySetupScreen> self(this);
    const bool online = co_await ensureOnline();
    // Tested before any member is touched, advancing_ included: the coroutine can outlive the
    // screen it was started on.
    if (!self) {
        co_return;
    }
    advancing_ = false;
    // The step is asked again because the user or a state change may have moved the screen on
    // during the wait.
    if (!online || step() != SecurityStep::setPin) {
        co_return;
    }
    // The validator returns a refusal or nothing. Just its presence matters here, since refresh
    // words the message in the current language.
    if (OnboardingValidator::validatePin(setPin_->pin()->text(), swahili())) {
        pinInvalid_ = true;
        refresh();
        co_return;
    }
    pinInvalid_ = false;
    confirmStep_ = true;
    refresh();
    // refresh has made the confirm entry the current one by now; the focus follows after the short
    // pause.
    OnboardingTimer::singleShot(this, focusDelayMs, [this] { confirm_->pin()->focusInput(); });
}

QCoro::Task<> SecuritySetupScreen::submitConfirm()
{
    // saving_ covers this coroutine's own waits, isLoading the work the notifier is already doing.
    if (saving_ || state().isLoading) {
        co_return;
    }
    // Both texts are copied before the first wait, so the values compared are the very ones handed
    // to the notifier later.
    const QString pin = setPin_->pin()->text();
    const QString confirmation = confirm_->pin()->text();
    // No wait precedes this comparison and a QCoro task starts running at once, so the refusal is
    // in place before the entry reports its last digit.
    if (!PinSetupLogic::confirmationMatches(pin, confirmation)) {
        mismatch_ = true;
        refusedConfirmation_ = confirmation;
        refresh();
        co_return;
    }
    mismatch_ = false;
    refresh();
    saving_ = true;
    QPointer<SecuritySetupScreen> self(this);
    const bool online = co_await ensureOnline();
    if (!self) {
        co_return;
    }
    if (!online) {
        saving_ = false;
        co_return;
    }
    OnboardingNotifier& n = notifier();
    n.setPin(pin);
    n.setConfirmPin(confirmation);
    co_await n.saveAndComplete();
    if (!self) {
        co_return;
    }
    // Released on success and failure alike. After a failure the confirm step is still showing
    // with its digits, so the button can start another try.
    saving_ = false;
    if (state().isComplete) {
        go(QStringLiteral("/success"));
    }
}

void SecuritySetupScreen::back()
{
    // Back stays inside the screen just from the confirm step; from the code and the first PIN
    // step it leaves for the business form.
    if (PinSetupLogic::securityBack(state().otpVerified, confirmStep_) == SecurityBack::toPinStep) {
        // Both entries start over: the old PIN would only be typed over.
        setPin_->pin()->clear();
        confirm_->pin()->clear();
        // Reset before refresh, which derives the step from this flag and would otherwise show the
        // confirm entry again.
        confirmStep_ = false;
        mismatch_ = false;
        refresh();
        OnboardingTimer::singleShot(this, focusDelayMs, [this] { setPin_->pin()->focusInput(); });
        return;
    }
    go(QStringLiteral("/business"));
}

} // namespace kivora

/*
 * Leads an invited team member from the invitation card through the SMS code and a PIN with e-mail
 * to the confirmation and the save. The step is derived from continued_, confirmStep_ and the
 * notifier's otpVerified; handlers set these and call refresh, which redraws the card and both
 * entries. From the card, the user can instead start over as a new user after a warning. The
 * e-mail goes to the notifier when the PIN step is left, the PIN when it has been confirmed.
 */
#include "features/onboarding/presentation/screens/team_member_setup_screen.h"

#include "features/onboarding/domain/validators/onboarding_validator.h"
#include "features/onboarding/presentation/screens/bilingual.h"
#include "features/onboarding/presentation/screens/pin_entry_step.h"
#include "features/onboarding/presentation/screens/team_member_views.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_timer.h"

#include <QVBoxLayout>

namespace kivora {

namespace {

// The pause before the keyboard focus moves to the next entry.
constexpr int focusDelayMs = 80;

// An empty result withdraws a message shown earlier, so refresh can pass every refusal on each
// time without tracking what is on screen.
std::optional<QString> shownIf(bool show, QString text)
{
    return show ? std::optional<QString>(std::move(text)) : std::nullopt;
}

} // namespace

TeamMemberSetupScreen::TeamMemberSetupScreen(
    ProviderContainer& container, GoFunction go, QWidget* parent)
    : RegistrationScreen(container, std::move(go), parent)
{
    setObjectName(QStringLiteral("teamMemberSetupScreen"));
    setUpPage([](bool sw) {
        return bilingual(sw, "Hello Kivora Help Desk, I need help with my team invitation.",
            "Habari Kivora Help Desk, nahitaji msaada wa mwaliko wa timu.");
    });
    QWidget* steps = setUpSteps();

    card_ = new InvitationBody(steps);
    card_->onContinue = [this] { continueAsTeamMember(); };
    card_->onStartFresh = [this] { startOver(); };
    pin_ = new PinEntryStep(
        { QStringLiteral("newPin"), QStringLiteral("pinContinueButton"), true, true }, steps);
    confirm_ = new PinEntryStep(
        { QStringLiteral("confirmPin"), QStringLiteral("saveAndContinueButton"), true, false },
        steps);
    addStep(card_);
    addStep(pin_);
    addStep(confirm_);

    pin_->email()->onChanged = [this](const QString&) {
        // E-mail and PIN have separate flags: correcting one leaves a refusal of the other
        // standing.
        if (emailInvalid_) {
            emailInvalid_ = false;
            refresh();
        }
    };
    pin_->pin()->onCompleted = [this] { advanceToConfirm(); };
    pin_->pin()->onChanged = [this](const QString&) {
        if (pinInvalid_) {
            pinInvalid_ = false;
            refresh();
        }
    };
    connect(pin_->button(), &QPushButton::clicked, this, [this] { advanceToConfirm(); });
    confirm_->pin()->onCompleted = [this] { savePin(); };
    confirm_->pin()->onChanged = [this](const QString&) {
        if (mismatch_) {
            mismatch_ = false;
            refresh();
        }
    };
    connect(confirm_->button(), &QPushButton::clicked, this, [this] { savePin(); });
    // The first drawing comes last because refresh writes to the card and to both entries, which
    // must all exist by then.
    refresh();
}

TeamSetupStep TeamMemberSetupScreen::step() const
{
    // continued_ is this screen's own flag, so a newly built screen starts at the card even when
    // the phone is already verified.
    return PinSetupLogic::teamStep(continued_, state().otpVerified, confirmStep_);
}

void TeamMemberSetupScreen::showTeamStep(TeamSetupStep step)
{
    switch (step) {
    case TeamSetupStep::card:
        showStep(card_);
        break;
    case TeamSetupStep::code:
        showCodeStep();
        break;
    case TeamSetupStep::pin:
        showStep(pin_);
        break;
    case TeamSetupStep::confirm:
        showStep(confirm_);
        break;
    }
}

void TeamMemberSetupScreen::refresh()
{
    const bool sw = swahili();
    const OnboardingState& s = state();
    // Chosen before refreshCodeStep, since this call may create the code widget that the next one
    // fills.
    showTeamStep(step());
    refreshCodeStep();
    card_->setView(sw, PinSetupLogic::memberName(s.firstName, s.lastName), s.role, s.businessName,
        s.isLoading, s.errorMessage);

    pin_->setTexts(bilingual(sw, "Set your PIN ", "Weka PIN yako "),
        bilingual(sw, "Create a 4-digit PIN to access your account.",
            "Tengeneza PIN ya tarakimu 4 utakayotumia kuingia."),
        bilingual(sw, "Enter new PIN", "Ingiza PIN mpya"), bilingual(sw, "Continue", "Endelea"));
    pin_->email()->setLabel(bilingual(sw, "EMAIL", "BARUA PEPE"));
    pin_->email()->setHint(bilingual(sw, "e.g. juma@example.com", "mfano juma@example.com"));
    pin_->setEmailRefusal(shownIf(emailInvalid_,
        bilingual(sw, "Enter a valid email address.", "Ingiza anwani sahihi ya barua pepe.")));
    pin_->setRefusal(
        shownIf(pinInvalid_, bilingual(sw, "PIN must be 4 digits.", "PIN lazima iwe tarakimu 4.")));
    // The state holds a single error text. The card, this entry and the confirm entry each receive
    // it, so whichever is showing can display it.
    pin_->setErrorMessage(s.errorMessage);
    pin_->setBusy(s.isLoading, true);

    confirm_->setTexts(bilingual(sw, "Confirm your PIN ✓", "Thibitisha PIN yako ✓"),
        bilingual(
            sw, "Enter your PIN once more to confirm.", "Ingiza tena PIN yako ili ithibitishwe."),
        bilingual(sw, "Confirm PIN", "Thibitisha PIN"),
        bilingual(sw, "Save & Continue", "Hifadhi & Endelea"));
    confirm_->setRefusal(shownIf(mismatch_,
        bilingual(sw, "PINs do not match. Please try again.", "PIN hazifanani. Jaribu tena.")));
    confirm_->setErrorMessage(s.errorMessage);
    confirm_->setOffline(!isOnline(), std::nullopt,
        bilingual(sw, "This step requires internet. Please connect and try again.",
            "Hatua hii inahitaji mtandao. Tafadhali unganisha na ujaribu tena."));
    confirm_->setBusy(s.isLoading, true);
}

void TeamMemberSetupScreen::continueAsTeamMember()
{
    notifier().continueAsTeamMember();
    // From here on teamStep looks past the card: an unverified phone leads to the SMS code, a
    // verified one straight to the PIN.
    continued_ = true;
    refresh();
}

QCoro::Task<> TeamMemberSetupScreen::startOver()
{
    QPointer<TeamMemberSetupScreen> self(this);
    // Language and business name are copied before the wait and captured by value, so the sheet's
    // builder depends on neither this screen nor later state changes.
    const bool sw = swahili();
    const QString business = state().businessName;
    const std::optional<QVariant> answer = co_await showAppSheet(
        this, [sw, business]() -> QWidget* { return new StartFreshWarningSheet(sw, business); });
    // A sheet closed without an answer counts as no, just like a false answer: the invitation card
    // stays and nothing is reset.
    if (!self || !answer || !answer->toBool()) {
        co_return;
    }
    notifier().startOverFromTeamMember();
    go(QStringLiteral("/new-user"));
}

QCoro::Task<> TeamMemberSetupScreen::advanceToConfirm()
{
    // Completing the PIN and pressing the button both lead here, so a second start during the
    // connection check is dropped.
    if (advancing_) {
        co_return;
    }
    advancing_ = true;
    QPointer<TeamMemberSetupScreen> self(this);
    const bool online = co_await ensureOnline();
    if (!self) {
        co_return;
    }
    // Released before the checks below, so a refused entry or a missing connection leaves the step
    // ready for another try.
    advancing_ = false;
    // Back may have returned to the card during the wait; going on would then set the confirm flag
    // from the wrong step.
    if (!online || step() != TeamSetupStep::pin) {
        co_return;
    }
    const QString email = pin_->email()->text();
    // One refusal is reported per try. With an empty e-mail and the PIN "12" the e-mail is named
    // first, and the PIN is refused at the next try, once the e-mail passes.
    switch (PinSetupLogic::teamPinRefusal(email, pin_->pin()->text())) {
    case PinSetupLogic::TeamPinRefusal::email:
        emailInvalid_ = true;
        refresh();
        co_return;
    case PinSetupLogic::TeamPinRefusal::pin:
        pinInvalid_ = true;
        refresh();
        co_return;
    case PinSetupLogic::TeamPinRefusal::none:
        break;
    }
    emailInvalid_ = false;
    pinInvalid_ = false;
    confirmStep_ = true;
    refresh();
    // Stored without surrounding spaces. The PIN is not passed on yet; savePin does that after the
    // confirmation.
    notifier().setEmail(email.trimmed());
    OnboardingTimer::singleShot(this, focusDelayMs, [this] { confirm_->pin()->focusInput(); });
}

QCoro::Task<> TeamMemberSetupScreen::savePin()
{
    // Blocks a second start while this coroutine waits or while the notifier is still loading.
    if (saving_ || state().isLoading) {
        co_return;
    }
    saving_ = true;
    QPointer<TeamMemberSetupScreen> self(this);
    const bool online = co_await ensureOnline();
    if (!self) {
        co_return;
    }
    // Released after the connection check and taken again before the save. Nothing suspends in
    // between, so no other start can slip in, and the early returns need no clean-up of their own.
    saving_ = false;
    // The entries are read after this wait, so the confirm step must still be the current one.
    if (!online || step() != TeamSetupStep::confirm) {
        co_return;
    }
    const QString pin = pin_->pin()->text().trimmed();
    if (!PinSetupLogic::confirmationMatches(pin, confirm_->pin()->text())) {
        mismatch_ = true;
        refresh();
        co_return;
    }
    mismatch_ = false;
    refresh();
    saving_ = true;
    co_await notifier().saveTeamMemberPin(pin);
    if (!self) {
        co_return;
    }
    // Lets the user press the button again after a failed save; a completed one leaves for the
    // success page below.
    saving_ = false;
    if (state().isComplete) {
        go(QStringLiteral("/success"));
    }
}

void TeamMemberSetupScreen::back()
{
    switch (PinSetupLogic::teamBack(continued_, state().otpVerified, confirmStep_)) {
    case TeamBack::toPinStep:
        // Both entries start over: the old PIN would only be typed over.
        pin_->pin()->clear();
        // The e-mail entry is left as typed, so a return to the PIN step asks for the digits
        // alone.
        confirm_->pin()->clear();
        confirmStep_ = false;
        mismatch_ = false;
        refresh();
        OnboardingTimer::singleShot(this, focusDelayMs, [this] { pin_->pin()->focusInput(); });
        return;
    case TeamBack::toCard:
        // otpVerified is not touched here: while it holds, continuing from the card again skips
        // the SMS code.
        continued_ = false;
        refresh();
        return;
    case TeamBack::toPhone:
        go(QStringLiteral("/phone"));
        return;
    }
}

} // namespace kivora

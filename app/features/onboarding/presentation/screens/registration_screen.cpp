/*
 * Gives the registration screens their common page, step stack, animations and online watch. A
 * subclass constructor calls setUpPage first, then setUpSteps, then addStep, since each relies on
 * widgets made by the one before. Afterwards changes of the notifier and of the online flag both
 * end in the subclass's refresh, which picks a step and passes the state on to it. The first
 * showing starts the entrance and the online watch.
 */
#include "features/onboarding/presentation/screens/registration_screen.h"

#include "core/services/online_guard.h"
#include "core/state/provider_container.h"
#include "core/sync/sync_providers.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "features/onboarding/presentation/screens/bilingual.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/presentation/widgets/otp_verify_body.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "shared/theme/app_motion.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_layout.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivora {

RegistrationScreen::RegistrationScreen(ProviderContainer& container, GoFunction go, QWidget* parent)
    : QWidget(parent)
    , container_(container)
    , go_(std::move(go))
    , notifier_(container.read(onboardingNotifierProvider))
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("RegistrationScreen { background: white; }"));
}

void RegistrationScreen::setUpPage(std::function<QString(bool swahili)> helpMessage)
{
    // Kept as a function and asked at the click, so the chat text follows the language of that
    // moment. The button's label is a fixed text and has to be set again on each notifier change.
    helpMessage_ = std::move(helpMessage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new OnboardingPage(OnboardingImages::signUpProvider(), this);
    layout->addWidget(page_);
    page_->setBackButton([this] { back(); });
    page_->setHelpButton(bilingual(swahili(), "Help", "Msaada"), [this] {
        const bool sw = swahili();
        HelpLink::open(this, helpMessage_(sw), HelpLink::failureText(sw)); // not awaited
    });
    backHandler_ = new OnboardingBackHandler(this, [this] { back(); });
    connect(notifier_.data(), &OnboardingNotifier::changed, this, [this] {
        page_->setHelpLabel(bilingual(swahili(), "Help", "Msaada"));
        refresh();
    });
}

QVBoxLayout* RegistrationScreen::column() const
{
    return page_->column();
}

const OnboardingState& RegistrationScreen::state() const
{
    return notifier_->state();
}

void RegistrationScreen::playEntrance()
{
    QWidget* content = page_ ? page_->contentWidget() : nullptr;
    if (!content || AppMotion::reduceMotion(this)) {
        return;
    }
    // The sheet's content fades in while it rises by 6 % of its height.
    auto* fade = new QGraphicsOpacityEffect(content);
    // Set before the effect is installed, so the form is not painted once at full opacity ahead of
    // the animation's first value.
    fade->setOpacity(0);
    content->setGraphicsEffect(fade);
    QVBoxLayout* col = column();
    const QMargins base = col->contentsMargins();
    // Content 700 px high gives a rise of 42. At t = 0.5 the opacity is 0.75 and lift is 0.125,
    // which leaves 5 px of extra top margin; at t = 1 the margin is back at its base.
    const int rise = content->height() * 6 / 100;
    auto* entrance = new QVariantAnimation(this);
    entrance->setDuration(480);
    entrance->setStartValue(0.0);
    entrance->setEndValue(1.0);
    // The animation belongs to the screen, not to the content, so the content may be destroyed
    // first and take the effect with it. Both callbacks test this pointer before touching either.
    QPointer<QWidget> target(content);
    connect(entrance, &QVariantAnimation::valueChanged, this,
        [target, fade, col, base, rise](const QVariant& v) {
            if (!target)
                return;
            const double t = v.toDouble();
            fade->setOpacity(QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t));
            const double lift = 1.0 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
            col->setContentsMargins(
                base.left(), base.top() + qRound(rise * lift), base.right(), base.bottom());
        });
    connect(entrance, &QVariantAnimation::finished, this, [target, col, base] {
        if (!target)
            return;
        col->setContentsMargins(base);
        // Drawn plainly again: an effect on a whole form slows every repaint.
        target->setGraphicsEffect(nullptr);
    });
    entrance->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* RegistrationScreen::setUpSteps()
{
    steps_ = new QWidget(this);
    stack_ = new QStackedLayout(steps_);
    column()->addWidget(steps_);
    column()->addStretch(1);
    return steps_;
}

void RegistrationScreen::addStep(QWidget* step)
{
    stack_->addWidget(step);
}

void RegistrationScreen::showCodeStep()
{
    // A refresh comes through here on every redraw while the code is awaited. Keeping the visible
    // step preserves the typed digits and avoids a fresh body that could send another SMS.
    if (code_ && stack_->currentWidget() == code_) {
        return;
    }
    delete code_;
    OtpVerifyBody::Callbacks callbacks;
    QPointer<OnboardingNotifier> n(notifier_);
    // A coroutine lambda's captures live in the closure, not in the coroutine's frame. The pointer
    // is therefore read before the first suspension and not again after it, when the closure may
    // be gone.
    callbacks.onSend = [n]() -> QCoro::Task<bool> {
        if (!n)
            co_return false;
        co_return co_await n->sendOtp();
    };
    callbacks.onVerify = [n](QString code) -> QCoro::Task<bool> {
        if (!n)
            co_return false;
        co_return co_await n->verifyOtp(std::move(code));
    };
    code_ = new OtpVerifyBody(std::move(callbacks), steps_);
    // What it shows before its first showing decides whether it sends by itself.
    refreshCodeStep();
    stack_->addWidget(code_);
    stack_->setCurrentWidget(code_);
    crossFadeIn(code_);
}

void RegistrationScreen::crossFadeIn(QWidget* step)
{
    // Only a change seen on screen: the first step comes with the sheet's entrance.
    if (!step || !isVisible() || AppMotion::reduceMotion(this)) {
        return;
    }
    // The new step fades in over 320 ms while it slides in from 8 % of its width.
    auto* fade = new QGraphicsOpacityEffect(step);
    fade->setOpacity(0);
    step->setGraphicsEffect(fade);
    // A sheet 400 px wide gives a shift of 32. At half time the eased value is 0.875, so 4 px of
    // the shift remain.
    const int shift = steps_->width() * 8 / 100;
    // The step is both parent and context here, so a code step deleted in mid-fade takes its
    // animation along.
    auto* motion = new QVariantAnimation(step);
    motion->setDuration(320);
    motion->setStartValue(0.0);
    motion->setEndValue(1.0);
    QPointer<QWidget> target(step);
    connect(
        motion, &QVariantAnimation::valueChanged, step, [target, fade, shift](const QVariant& v) {
            const double t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(v.toDouble());
            fade->setOpacity(t);
            target->setContentsMargins(qRound(shift * (1.0 - t)), 0, 0, 0);
        });
    connect(motion, &QVariantAnimation::finished, step, [target] {
        target->setContentsMargins(0, 0, 0, 0);
        target->setGraphicsEffect(nullptr);
    });
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void RegistrationScreen::showStep(QWidget* step)
{
    // Redraws ask for the same step again and again; without this test each one would restart the
    // fade.
    if (stack_->currentWidget() != step) {
        stack_->setCurrentWidget(step);
        crossFadeIn(step);
    }
    if (code_) {
        // Its verification may still be finishing: gone after the current event.
        code_->deleteLater();
        // Cleared at once although the widget lives a little longer: the next showCodeStep must
        // build a new body, not find the outgoing one and delete it on the spot.
        code_ = nullptr;
    }
}

void RegistrationScreen::refreshCodeStep()
{
    if (!code_) {
        return;
    }
    const OnboardingState& s = state();
    code_->setSwahili(swahili());
    code_->setPhone(s.phone);
    code_->setBusy(s.isLoading);
    code_->setOnline(online_);
    code_->setErrorMessage(s.errorMessage);
}

QCoro::Task<bool> RegistrationScreen::ensureOnline()
{
    // The screen may be destroyed during the wait, so it is tested through this pointer. A
    // vanished screen answers false, as if offline, and no further step starts.
    QPointer<RegistrationScreen> self(this);
    bool online = true;
    try {
        online = co_await OnlineGuard::ensureOnline(QPointer<QObject>(this));
    } catch (const ConnectivityUnavailableError&) {
        // No monitor installed: nothing says the device is offline.
        online = true;
    }
    co_return self ? online : false;
}

void RegistrationScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event at every showing. The flag keeps the entrance to the first one and
    // prevents a second listener, which would handle each change twice.
    if (watchingOnline_) {
        return;
    }
    // From the first showing on, when every view of the screen exists.
    watchingOnline_ = true;
    playEntrance();
    online_ = container_.read(isOnlineProvider);
    container_.listen(isOnlineProvider, this, [this](const auto&, const bool& online) {
        // A repeated report of the same value causes no redraw. The value read just above is drawn
        // by the refresh that closes this method.
        if (online != online_) {
            online_ = online;
            refresh();
        }
    });
    refresh();
}

} // namespace kivora

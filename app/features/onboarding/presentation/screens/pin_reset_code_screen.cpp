/*
 * Draws the form that sets a new PIN with an SMS code, and runs its two requests, the confirmation
 * and the call for another code, through the OnboardingNotifier. The phone, the errors, the busy
 * flags and the seconds left are plain members; handlers change them and then call refresh, which
 * writes the whole state to the widgets. The constructor has to build the widgets before it starts
 * the cooldown, because starting it and every tick refresh them. Both requests are coroutines that
 * check whether the screen still exists before touching it again.
 */
#include "features/onboarding/presentation/screens/pin_reset_code_screen.h"

#include "core/services/localization_service.h"
#include "core/services/sms_code_autofill.h"
#include "features/onboarding/domain/validators/onboarding_validator.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_timer.h"
#include "shared/widgets/toast/app_notification.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Asked for at each use and not kept, so that a refresh after a language change reads the table
// then in force.
const TranslationsPinResetCode& texts()
{
    return LocalizationService::t().pinResetCode();
}

} // namespace

PinResetCodeScreen::PinResetCodeScreen(OnboardingScreenContext context, Options options, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
    , options_(std::move(options))
{
    setObjectName(QStringLiteral("pinResetCodeScreen"));
    // Without a notifier phone_ stays empty, and refresh then shows only the title and the button
    // back to the login.
    if (OnboardingNotifier* n = context_.notifier()) {
        phone_ = n->state().phone;
        connect(n, &OnboardingNotifier::changed, this, [this] {
            const QString phone = context_.notifier()->state().phone;
            // The notifier reports any change of its state; only another phone matters here, as it
            // decides between the form and the missing-phone view.
            if (phone != phone_) {
                phone_ = phone;
                refresh();
            }
        });
    }
    // build ends with a refresh while timer_ is still null. That works because refresh reads only
    // secondsLeft_, which starts at 60, and never the timer.
    build();
    // The generated table follows the program's language: texts again when it changes.
    connect(&LocalizationService::languageNotifier(), &ValueNotifierBase::changed, this, [this] { refresh(); });
    // Embedded, the screen installs no back handler and handleBack answers false, so going back
    // stays with the host.
    if (!options_.embedded)
        new OnboardingBackHandler(this, [this] { backToLogin(); });
    timer_ = OnboardingTimer::create(this);
    // One tick a second: 2 becomes 1 and the button text counts down; 1 becomes 0, the timer stops
    // itself and the same refresh enables the resend button.
    connect(timer_, &OnboardingTimer::timeout, this, [this] {
        secondsLeft_ = std::max(0, secondsLeft_ - 1);
        if (secondsLeft_ <= 0)
            timer_->stop();
        refresh();
    });
    // Opening the screen counts as a code just sent, so the first resend has to wait the full 60
    // seconds too.
    startCooldown();
    [[maybe_unused]] QCoro::Task<std::optional<QString>> listening = SmsCodeAutofill::listen();
}

// Ends the listening begun in the constructor or by the latest resend, so that it does not outlast
// the screen.
PinResetCodeScreen::~PinResetCodeScreen()
{
    [[maybe_unused]] QCoro::Task<void> cancelled = SmsCodeAutofill::cancel();
}

// Creates every widget with empty text and leaves the wording, visibility and enabled state to the
// refresh at its end. The connections come after all widgets exist, since their handlers reach
// across fields.
void PinResetCodeScreen::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("pinResetCodeBody"));
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(options_.embedded ? 0 : 24, options_.embedded ? 0 : 24, options_.embedded ? 0 : 24,
        options_.embedded ? 0 : 40);
    col->setSpacing(10);
    const QColor navy(AppColors::navy);
    title_ = onboardingText(QString(), 22, 800, navy, Qt::AlignLeft, body_);
    explanation_
        = onboardingText(QString(), 14, 500, QColor(AppColors::muted), Qt::AlignLeft, body_);
    codeLabel_ = onboardingText(QString(), 13, 700, navy, Qt::AlignLeft, body_);
    code_ = new QLineEdit(body_);
    code_->setObjectName(QStringLiteral("resetCodeLineEdit"));
    // The validator lets through nothing but the digits 0 to 9, and an empty field is acceptable
    // to it, so the check for exactly six digits is left to submit.
    code_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), code_));
    code_->setMaxLength(6);
    code_->setAlignment(Qt::AlignCenter);
    code_->setPlaceholderText(QString::fromUtf8("••••••"));
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    code_->setMinimumHeight(52);
    code_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 14px;"
                       " color: %3; font-size: 22px; font-weight: 700; letter-spacing: 8px; }"
                       "QLineEdit:focus { border: 1.5px solid %3; background: white; }")
            .arg(AppColors::css(AppColors::surface), AppColors::css(AppColors::outline),
                AppColors::css(AppColors::navy)));
    codeErrorLine_
        = onboardingText(QString(), 12, 600, QColor(AppColors::error), Qt::AlignLeft, body_);
    codeErrorLine_->setObjectName(QStringLiteral("resetCodeErrorLabel"));
    resend_ = new OnboardingButton(OnboardingButton::Kind::text, QString(), body_);
    resend_->setObjectName(QStringLiteral("resendResetCodeButton"));
    newPinLabel_ = onboardingText(QString(), 13, 700, navy, Qt::AlignLeft, body_);
    newPin_ = new PinDotsInput(QStringLiteral("newPin"), 4, body_);
    confirmLabel_ = onboardingText(QString(), 13, 700, navy, Qt::AlignLeft, body_);
    confirm_ = new PinDotsInput(QStringLiteral("confirmPin"), 4, body_);
    mismatchLine_
        = onboardingText(QString(), 13, 600, QColor(AppColors::error), Qt::AlignCenter, body_);
    mismatchLine_->setObjectName(QStringLiteral("pinMismatchLabel"));
    submit_ = new OnboardingButton(OnboardingButton::Kind::amber, QString(), body_);
    submit_->setObjectName(QStringLiteral("resetPinButton"));
    back_ = new OnboardingButton(OnboardingButton::Kind::text, QString(), body_);
    back_->setObjectName(QStringLiteral("backToLoginButton"));
    missing_ = new OnboardingButton(OnboardingButton::Kind::amber, QString(), body_);
    missing_->setObjectName(QStringLiteral("missingPhoneBackButton"));

    col->addWidget(title_);
    col->addWidget(explanation_);
    col->addSpacing(4);
    col->addWidget(codeLabel_);
    col->addWidget(code_);
    col->addWidget(codeErrorLine_);
    col->addWidget(resend_, 0, Qt::AlignRight);
    col->addWidget(newPinLabel_);
    col->addWidget(newPin_);
    col->addWidget(confirmLabel_);
    col->addWidget(confirm_);
    col->addWidget(mismatchLine_);
    col->addSpacing(4);
    col->addWidget(submit_);
    col->addWidget(back_, 0, Qt::AlignHCenter);
    col->addWidget(missing_);
    col->addStretch(1);

    if (options_.embedded) {
        outer->addWidget(body_);
    } else {
        // As a page: centred, at most 420 wide, scrolling.
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* holder = new QWidget;
        auto* hrow = new QHBoxLayout(holder);
        hrow->setContentsMargins(0, 0, 0, 0);
        // The column has 24 of margin on each side, so 468 in all leaves 420 for the content.
        body_->setMaximumWidth(420 + 48);
        hrow->addWidget(body_);
        scroll->setWidget(holder);
        outer->addWidget(scroll);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#pinResetCodeScreen { background: white; }"));
    }

    connect(code_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The error goes at the first edit after it. Refreshing only when there was one spares a
        // full refresh for each digit typed.
        if (codeError_) {
            codeError_.reset();
            refresh();
        }
        // The field cannot hold more than six characters, so this is the moment the code is
        // complete, typed or pasted.
        if (text.size() == 6)
            newPin_->focusInput();
    });
    // Each field's edit takes away only its own error; submit works out all three again.
    newPin_->onChanged = [this](const QString&) {
        if (pinInvalid_) {
            pinInvalid_ = false;
            refresh();
        }
    };
    newPin_->onCompleted = [this] { confirm_->focusInput(); };
    confirm_->onChanged = [this](const QString&) {
        if (mismatch_) {
            mismatch_.reset();
            refresh();
        }
    };
    confirm_->onCompleted = [this] {
        QPointer<PinResetCodeScreen> self(this);
        // Put off to the next turn of the event loop, so that the input's own callback has
        // returned before submit disables that input. The pointer check covers a screen that is
        // gone by then.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->submit();
        });
    };
    connect(resend_, &QPushButton::clicked, this, [this] { resend(); });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    connect(back_, &QPushButton::clicked, this, &PinResetCodeScreen::backToLogin);
    // missing_ is declared as a plain QWidget, so the cast is needed to reach the button's signal,
    // and again in refresh for its text.
    connect(static_cast<QPushButton*>(missing_), &QPushButton::clicked, this, &PinResetCodeScreen::backToLogin);
    code_->setFocus(Qt::OtherFocusReason);
    refresh();
}

// Stopping first makes a restart count from a full 60 and not share a tick with an earlier run.
void PinResetCodeScreen::startCooldown()
{
    timer_->stop();
    secondsLeft_ = resendWaitSeconds;
    refresh();
    timer_->start(1000, true);
}

// Brings every widget in line with the members. It changes no state and can be called at any time
// after build has made the widgets.
void PinResetCodeScreen::refresh()
{
    const bool missing = phone_.isEmpty();
    title_->setText(texts().title());
    // A masked e-mail without a masked phone still gives the generic text; the e-mail is named
    // only together with the phone.
    if (!options_.maskedPhone)
        explanation_->setText(texts().sentGeneric());
    else if (!options_.maskedEmail)
        explanation_->setText(texts().sentTo(*options_.maskedPhone));
    else
        explanation_->setText(texts().sentToBoth(*options_.maskedPhone, *options_.maskedEmail));
    codeLabel_->setText(texts().codeLabel());
    codeErrorLine_->setText(codeError_.value_or(QString()));
    codeErrorLine_->setVisible(codeError_.has_value() && !missing);
    resend_->setText(secondsLeft_ > 0 ? texts().resendIn(secondsLeft_) : texts().resend());
    // The same three conditions that resend checks at its start; keep the two in step, or the
    // button would be enabled and do nothing.
    resend_->setEnabled(secondsLeft_ <= 0 && !resending_ && !submitting_);
    newPinLabel_->setText(texts().newPinLabel());
    confirmLabel_->setText(texts().confirmPinLabel());
    newPin_->setHasError(pinInvalid_);
    confirm_->setHasError(mismatch_.has_value());
    mismatchLine_->setText(mismatch_.value_or(QString()));
    mismatchLine_->setVisible(mismatch_.has_value() && !missing);
    submit_->setText(texts().submit());
    submit_->setBusy(submitting_);
    back_->setText(texts().backToLogin());
    back_->setEnabled(!submitting_);
    static_cast<QPushButton*>(missing_)->setText(texts().backToLogin());
    code_->setEnabled(!submitting_);
    newPin_->setEnabled(!submitting_);
    confirm_->setEnabled(!submitting_);
    // The title is not in this list and so shows in both views. The two error lines are left out
    // because their visibility, set above, also depends on there being an error.
    for (QWidget* w : std::initializer_list<QWidget*> { explanation_, codeLabel_, code_, resend_, newPinLabel_,
             newPin_, confirmLabel_, confirm_, submit_, back_ })
        w->setVisible(!missing);
    missing_->setVisible(missing);
}

// Checks all three entries before sending anything, so that the code and the PIN can be marked in
// one go. The busy flag is set before the first suspension, which makes a second press or a late
// completion return at the guard.
QCoro::Task<> PinResetCodeScreen::submit()
{
    if (submitting_)
        co_return;
    const QString code = code_->text().trimmed();
    const bool codeOk = code.size() == 6 && asciiDigits(code) == code;
    const bool sw = LocalizationService::isSwahili();
    const bool pinOk = !OnboardingValidator::validatePin(newPin_->text(), sw).has_value();
    const bool matches = confirm_->text() == newPin_->text();
    codeError_ = codeOk ? std::nullopt : std::optional<QString>(texts().codeError());
    pinInvalid_ = !pinOk;
    // A mismatch is reported only for a PIN that is valid in itself: an invalid PIN with a
    // different repeat marks the new PIN alone.
    mismatch_ = pinOk && !matches ? std::optional<QString>(texts().pinMismatch()) : std::nullopt;
    refresh();
    if (!codeOk || !pinOk || !matches)
        co_return;
    OnboardingNotifier* n = context_.notifier();
    if (!n)
        co_return;
    submitting_ = true;
    refresh();
    // The user may leave while the server answers. After the co_await no member may be read until
    // this pointer has been checked.
    QPointer<PinResetCodeScreen> self(this);
    const PinResetCodeConfirmResult result = co_await n->confirmPinResetCode(code, newPin_->text());
    if (!self)
        co_return;
    // submitting_ stays true on success, so the form remains locked while the screen is being
    // left. onDone may take the screen away, hence the return without another refresh.
    if (result.status == PinResetCodeConfirmStatus::ok) {
        if (options_.onDone)
            options_.onDone();
        else
            context_.goTo(QStringLiteral("/pin-login"));
        co_return;
    }
    submitting_ = false;
    switch (result.status) {
    case PinResetCodeConfirmStatus::wrongCode:
        // The count is named when the result carries one; otherwise the wording without a number
        // is used.
        codeError_ = result.remainingAttempts ? texts().wrongCode(*result.remainingAttempts) : texts().wrongCodeNoCount();
        break;
    case PinResetCodeConfirmStatus::expired:
        codeError_ = texts().expired();
        break;
    case PinResetCodeConfirmStatus::tooManyAttempts:
        codeError_ = texts().tooManyAttempts();
        break;
    // Failures that do not concern the typed code appear as a notification, and the entries stay
    // for another try.
    default:
        AppNotification::error(this, texts().failed());
        break;
    }
    refresh();
}

QCoro::Task<> PinResetCodeScreen::resend()
{
    // The button is disabled in these cases as well, but resend is public and can be called
    // without it.
    if (resending_ || submitting_ || secondsLeft_ > 0)
        co_return;
    OnboardingNotifier* n = context_.notifier();
    if (!n)
        co_return;
    resending_ = true;
    refresh();
    // Started before the request, so that listening is already on when the message arrives.
    [[maybe_unused]] QCoro::Task<std::optional<QString>> listening = SmsCodeAutofill::listen();
    QPointer<PinResetCodeScreen> self(this);
    const PinResetCodeRequestResult result = co_await n->requestPinResetCode();
    if (!self)
        co_return;
    resending_ = false;
    if (result.status == PinResetCodeRequestStatus::sent) {
        // Emptying a filled field fires textChanged, which also drops an error left from the old
        // code. A failed request skips this branch: the typed code stays and no new wait begins.
        code_->clear();
        startCooldown();
        AppNotification::success(this, texts().resent());
    } else {
        AppNotification::error(this, texts().sendFailed());
    }
    refresh();
}

// The host's callback comes first; the route is used only when none was given, as on the page.
void PinResetCodeScreen::backToLogin()
{
    if (options_.onBack)
        options_.onBack();
    else
        context_.goTo(QStringLiteral("/pin-login"));
}

bool PinResetCodeScreen::handleBack()
{
    if (options_.embedded)
        return false;
    backToLogin();
    return true;
}

} // namespace kivora

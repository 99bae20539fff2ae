/*
 * Runs the SMS code step as a small state machine: the setters and the two coroutines change plain
 * fields, and refresh() then rewrites every widget from those fields. The first show and the
 * resend button lead to send(), which starts the wait before another code; the sixth digit leads
 * to verify(). Both coroutines may resume after the widget is gone, so they test a guarded pointer
 * before touching a member.
 */
#include "features/onboarding/presentation/widgets/otp_verify_body.h"

#include "core/services/sms_code_autofill.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_timer.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

QString pick(bool swahili, const char* en, const char* sw)
{
    return swahili ? QString::fromUtf8(sw) : QString::fromUtf8(en);
}

// Listening is inert on the desktop; started and cancelled as a real listener would be.
QCoro::Task<> listenForSmsCode(QPointer<OtpVerifyBody> body)
{
    // The wait can outlast the widget, hence the guarded pointer. A code that arrives while the
    // boxes are disabled is dropped, so it cannot replace the one being checked.
    const std::optional<QString> code = co_await SmsCodeAutofill::listen();
    if (body && code && body->codeInput()->isEnabled())
        body->codeInput()->setText(*code);
}

} // namespace

QString OtpVerifyBody::maskPhone(const QString& phone)
{
    // Counts digits only, so spaces and signs do not matter: "+255 700 000 123" has 12 digits and
    // becomes "+", eight dots and "0123".
    const QString digits = asciiDigits(phone);
    if (digits.size() <= 4)
        return phone;
    return QStringLiteral("+") + QString(digits.size() - 4, QChar(0x2022)) + digits.right(4);
}

QString OtpVerifyBody::resendLabel(int secondsLeft, bool swahili)
{
    if (secondsLeft <= 0)
        return pick(swahili, "Resend code", "Tuma tena msimbo");
    // Seconds are padded to two places and minutes are not: 180 gives "3:00" and 65 gives "1:05".
    const QString time = QStringLiteral("%1:%2").arg(secondsLeft / 60).arg(secondsLeft % 60, 2, 10, QChar(u'0'));
    return pick(swahili, "Resend code in ", "Tuma tena baada ya ") + time;
}

OtpVerifyBody::OtpVerifyBody(Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , callbacks_(std::move(callbacks))
{
    setObjectName(QStringLiteral("otpVerifyBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    title_ = onboardingText(QString(), 24, 800, QColor(AppColors::navy), Qt::AlignLeft, this);
    sentTo_ = onboardingText(QString(), 14, 500, QColor(AppColors::muted), Qt::AlignLeft, this);
    caption_ = onboardingText(QString(), 13, 700, QColor(AppColors::navy), Qt::AlignCenter, this);
    input_ = new PinDotsInput(QStringLiteral("otpCode"), 6, this);
    input_->setAutofocus(true);
    input_->setOneTimeCodeHint(true);
    input_->onChanged = [this](const QString& code) {
        // The first new digit takes the refusal away. The empty text is excluded because verify()
        // clears the boxes after a refusal, and that change would otherwise hide the error at
        // once.
        if (codeError_ && !code.isEmpty()) {
            codeError_ = false;
            refresh();
        }
    };
    // After the change that completed the code has been handled, so that a refusal that
    // comes back at once is not undone by that change.
    input_->onCompleted = [this] {
        QPointer<OtpVerifyBody> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->verify();
        });
    };
    errorBanner_ = new OnboardingErrorBanner(QString(), this);
    offlineBanner_ = new OnboardingOfflineBanner(std::nullopt, QString(), this);
    resend_ = new OnboardingButton(OnboardingButton::Kind::text, QString(), this);
    resend_->setObjectName(QStringLiteral("resendCodeButton"));
    connect(resend_, &QPushButton::clicked, this, [this] { send(); });
    spinner_ = new OnboardingSpinner(QColor(AppColors::navy), 22, 2.5, this);
    col->addWidget(title_);
    col->addWidget(sentTo_);
    col->addSpacing(8);
    col->addWidget(caption_);
    col->addWidget(input_);
    col->addWidget(errorBanner_);
    col->addWidget(offlineBanner_);
    col->addWidget(resend_, 0, Qt::AlignHCenter);
    col->addWidget(spinner_, 0, Qt::AlignHCenter);
    col->addStretch(1);
    timer_ = OnboardingTimer::create(this);
    connect(timer_, &OnboardingTimer::timeout, this, [this] {
        // Each tick takes one second off, never going below 0. At 0 the timer stops, and the
        // refresh makes the resend button available again if the widget is online and not busy.
        secondsLeft_ = std::max(0, secondsLeft_ - 1);
        if (secondsLeft_ == 0)
            timer_->stop();
        refresh();
    });
    refresh();
}

OtpVerifyBody::~OtpVerifyBody()
{
    // Ends a listening started by send(). A destructor cannot await, so the task is left to finish
    // by itself.
    [[maybe_unused]] QCoro::Task<void> cancelled = SmsCodeAutofill::cancel();
}

void OtpVerifyBody::setSwahili(bool swahili)
{
    swahili_ = swahili;
    refresh();
}

void OtpVerifyBody::setPhone(const QString& phone)
{
    phone_ = phone;
    refresh();
}

void OtpVerifyBody::setBusy(bool busy)
{
    busy_ = busy;
    refresh();
}

void OtpVerifyBody::setOnline(bool online)
{
    online_ = online;
    refresh();
}

void OtpVerifyBody::setErrorMessage(const std::optional<QString>& message)
{
    errorMessage_ = message;
    refresh();
}

void OtpVerifyBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears; without this flag each one would send
    // another SMS.
    if (firstShown_)
        return;
    firstShown_ = true;
    QPointer<OtpVerifyBody> self(this);
    // Sending waits for the event loop, so an error message set right after showing still prevents
    // it.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->errorMessage_)
            self->send();
    });
}

QCoro::Task<> OtpVerifyBody::send()
{
    // Offline, nothing is sent and no wait starts, so the resend button works as soon as the
    // connection is back.
    if (!online_ || !callbacks_.onSend)
        co_return;
    QPointer<OtpVerifyBody> self(this);
    // Listening starts before the request so that a quickly delivered message is not missed; it is
    // cancelled below if the send fails.
    listenForSmsCode(self);
    // A local copy keeps the callable and its captures alive during the await, even if the widget
    // and callbacks_ are destroyed meanwhile.
    const auto onSend = callbacks_.onSend;
    const bool sent = co_await onSend();
    if (!self)
        co_return;
    if (!sent) {
        [[maybe_unused]] QCoro::Task<void> cancelled = SmsCodeAutofill::cancel();
    }
    // The wait also follows a failed send, so a failure cannot be retried at once.
    startCooldown();
    // A new code makes the earlier refusal meaningless; after a failed send the refusal stays.
    if (sent)
        codeError_ = false;
    refresh();
}

QCoro::Task<> OtpVerifyBody::verify()
{
    if (!callbacks_.onVerify)
        co_return;
    QPointer<OtpVerifyBody> self(this);
    const auto onVerify = callbacks_.onVerify;
    const QString code = input_->text();
    const bool accepted = co_await onVerify(code);
    if (!self || accepted)
        co_return;
    // The flag is set before the boxes are cleared, and refresh() runs before the focus request
    // because it sets whether the input is enabled, and a disabled input cannot take focus.
    codeError_ = true;
    input_->clear();
    refresh();
    input_->focusInput();
}

void OtpVerifyBody::startCooldown()
{
    // A running countdown is stopped first, so its ticks do not shorten the new wait.
    timer_->stop();
    secondsLeft_ = resendWaitSeconds;
    refresh();
    timer_->start(1000, true);
}

void OtpVerifyBody::refresh()
{
    title_->setText(pick(swahili_, "Verify your number ", "Thibitisha namba yako "));
    sentTo_->setText(pick(swahili_, "We sent a 6-digit code by SMS to ",
                         "Tumetuma msimbo wa tarakimu 6 kwa SMS kwenda ")
        + maskPhone(phone_) + u'.');
    caption_->setText(pick(swahili_, "Enter code", "Ingiza msimbo"));
    input_->setHasError(codeError_);
    input_->setEnabled(!busy_);
    // A refused code comes first and shows the screen's message if there is one, or else the
    // default text. Without a refusal, the banner shows only if the screen has set a message.
    if (codeError_) {
        errorBanner_->setMessage(errorMessage_.value_or(
            pick(swahili_, "Incorrect code. Please try again.", "Msimbo si sahihi. Jaribu tena.")));
        errorBanner_->show();
    } else if (errorMessage_) {
        errorBanner_->setMessage(*errorMessage_);
        errorBanner_->show();
    } else {
        errorBanner_->hide();
    }
    offlineBanner_->setTexts(pick(swahili_, "No internet connection", "Hakuna mtandao"),
        pick(swahili_, "Please connect to the internet and try again.",
            "Tafadhali unganisha mtandao na ujaribu tena."));
    offlineBanner_->setVisible(!online_);
    resend_->setText(resendLabel(secondsLeft_, swahili_));
    // All three conditions must hold. While busy the button is also hidden, and the spinner shows
    // instead.
    resend_->setEnabled(secondsLeft_ == 0 && !busy_ && online_);
    resend_->setVisible(!busy_);
    spinner_->setVisible(busy_);
}

} // namespace kivora

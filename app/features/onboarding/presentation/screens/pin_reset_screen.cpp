/*
 * Sets a new PIN from a recovery link: the token is checked through the OnboardingNotifier, then
 * the PIN is typed twice and sent with it. One column shows a spinner, a problem card or the PIN
 * form, and rebuild draws it afresh from checking_, info_, confirmStep_ and submitting_. Code that
 * changes the stage therefore sets the members first and calls rebuild after. submit serves both
 * steps: the first time it keeps the PIN and moves on, the second time it compares and sends.
 */
#include "features/onboarding/presentation/screens/pin_reset_screen.h"

#include "core/services/localization_service.h"
#include "features/onboarding/domain/validators/onboarding_validator.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_timer.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The problem card's pale amber.
constexpr QRgb kProblemFill = 0xFFFFF8E1;
constexpr QRgb kProblemBorder = 0xFFFFD54F;

} // namespace

// A missing token and one of blanks alone both end up as an empty token_, so one test covers them.
PinResetScreen::PinResetScreen(OnboardingScreenContext context, std::optional<QString> token, QWidget* parent)
    : QWidget(parent)
    , context_(std::move(context))
    , token_(token.value_or(QString()).trimmed())
{
    setObjectName(QStringLiteral("pinResetScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#pinResetScreen { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("pinResetHolder"));
    auto* hrow = new QHBoxLayout(holder);
    hrow->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(holder);
    // Two side margins of 24 make up the 48, which leaves at most 420 for the content.
    body->setMaximumWidth(420 + 48);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(24, 24, 24, 40);
    column_->setSpacing(14);
    hrow->addWidget(body);
    scroll->setWidget(holder);
    outer->addWidget(scroll);
    new OnboardingBackHandler(this, [this] { backToPhone(); });
    if (token_.isEmpty()) {
        // Nothing to ask the server about.
        checking_ = false;
        info_ = PinResetTokenInfo { false, PinResetTokenProblem::invalid, std::nullopt, std::nullopt };
    }
    // Drawn before the check starts, so that the spinner is there while the server is asked. With
    // an empty token this draws the problem card at once and no request is made.
    rebuild();
    if (checking_)
        validateToken();
}

// The language is read at the call, so a text already on the screen changes only when rebuild runs
// again.
QString PinResetScreen::t(const char* en, const char* sw) const
{
    return LocalizationService::isSwahili() ? QString::fromUtf8(sw) : QString::fromUtf8(en);
}

QCoro::Task<> PinResetScreen::validateToken()
{
    OnboardingNotifier* n = context_.notifier();
    QPointer<PinResetScreen> self(this);
    // The result if there is no notifier: not valid, problem "error". rebuild has no branch of its
    // own for it and shows the "Invalid link" card.
    PinResetTokenInfo info { false, PinResetTokenProblem::error, std::nullopt, std::nullopt };
    if (n)
        info = co_await n->validatePinResetToken(token_);
    // The screen may have been left during the request, so no member is touched before this check.
    if (!self)
        co_return;
    info_ = info;
    checking_ = false;
    rebuild();
}

// Throws away the old content and draws one of three stages, the first two returning early. Any
// pointer to a widget in the column is out of date after this call, so code that runs later has to
// read input_ again.
void PinResetScreen::rebuild()
{
    clearOnboardingLayout(column_);
    // Both pointed into the column just cleared. A null input_ also tells submit that there is no
    // form, as during the check and on the problem card.
    input_ = nullptr;
    primary_ = nullptr;
    QWidget* body = column_->parentWidget();
    const QColor navy(AppColors::navy);
    if (checking_) {
        column_->addSpacing(80);
        column_->addWidget(new OnboardingSpinner(navy, 32, 3, body), 0, Qt::AlignHCenter);
        column_->addSpacing(80);
        column_->addStretch(1);
        return;
    }
    if (!info_ || !info_->valid) {
        column_->addWidget(onboardingText(t("PIN Recovery ", "Msaada wa PIN "), 24, 800, navy, Qt::AlignLeft, body));
        // An invalid answer that names no problem is treated as an invalid link.
        const PinResetTokenProblem problem = info_ && info_->problem ? *info_->problem : PinResetTokenProblem::invalid;
        QString title;
        QString text;
        if (problem == PinResetTokenProblem::expired) {
            title = t("Link expired", "Kiungo kimekwisha muda");
            text = t("This recovery link has expired. Open the app and request a new one from the PIN screen.",
                "Kiungo hiki kimekwisha muda wake. Fungua programu na uombe kiungo kipya kwenye skrini ya PIN.");
        } else if (problem == PinResetTokenProblem::used) {
            title = t("Link already used", "Kiungo kimetumika");
            text = t("This recovery link has already been used. Request a new one if you still need to reset your PIN.",
                "Kiungo hiki tayari kimetumika. Omba kiungo kipya kama bado unahitaji kuweka upya PIN.");
        } else {
            title = t("Invalid link", "Kiungo si sahihi");
            text = t("We could not read this recovery link. Open the app and request a new one.",
                "Hatukuweza kusoma kiungo hiki. Fungua programu na uombe kiungo kipya.");
        }
        QWidget* card
            = onboardingBox(QStringLiteral("linkProblemCard"), AppColors::css(kProblemFill),
                QStringLiteral("1px solid %1").arg(AppColors::css(kProblemBorder)), 16, body);
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(16, 16, 16, 16);
        c->setSpacing(6);
        c->addWidget(onboardingText(
            title, 16, 700, QColor(AppColors::onPrimaryContainer), Qt::AlignCenter, card));
        c->addWidget(onboardingText(
            text, 14, 500, QColor(AppColors::onPrimaryContainer), Qt::AlignCenter, card));
        column_->addWidget(card);
        auto* back = new OnboardingButton(OnboardingButton::Kind::navy, t("Back to start", "Rudi kuanza"), body);
        back->setObjectName(QStringLiteral("backToStartButton"));
        connect(back, &QPushButton::clicked, this, &PinResetScreen::backToPhone);
        auto* support = new OnboardingButton(OnboardingButton::Kind::text, t("Contact Support", "Wasiliana na Msaada"), body);
        support->setObjectName(QStringLiteral("contactSupportButton"));
        connect(support, &QPushButton::clicked, this, [this] {
            // The message is put together at the click and so follows the language of that moment,
            // even if the card was drawn in another.
            HelpLink::open(this,
                t("Hello Kivora Help Desk, I need help recovering my PIN.",
                    "Habari Kivora Help Desk, nahitaji msaada wa kurejesha PIN yangu."),
                HelpLink::failureText(LocalizationService::isSwahili()));
        });
        column_->addWidget(back);
        column_->addWidget(support, 0, Qt::AlignHCenter);
        column_->addStretch(1);
        return;
    }
    column_->addWidget(onboardingText(t("Set a new PIN", "Weka PIN mpya"), 24, 800, navy, Qt::AlignLeft, body));
    const QString masked = info_->maskedEmail.value_or(QString());
    // The masked address and the full stop belong to the first step only: + binds tighter than ?:,
    // so the confirm text stands alone.
    column_->addWidget(onboardingText(confirmStep_
            ? t("Re-enter your new PIN to confirm it.", "Rudia PIN yako mpya ili kuithibitisha.")
            : t("Choose a new 4-digit PIN for the account ",
                  "Chagua PIN mpya ya tarakimu 4 kwa akaunti ya ")
                + masked + u'.',
        14, 500, QColor(AppColors::muted), Qt::AlignLeft, body));
    input_ = new PinDotsInput(confirmStep_ ? QStringLiteral("confirmPin") : QStringLiteral("newPin"), 4, body);
    // Each step has its own error flag, so a repeat that did not match leaves no mark on the first
    // step after "Go back".
    input_->setHasError(confirmStep_ ? mismatch_ : pinError_);
    input_->setEnabled(!submitting_);
    input_->setAutofocus(true);
    // Filled before the callbacks exist, so that a kept PIN does not count as typed.
    input_->setText(confirmStep_ ? confirmPrefill_ : firstPin_);
    // Good for one rebuild only. Otherwise a user who goes back and picks another PIN would find
    // the old repeat already filled in.
    confirmPrefill_.clear();
    input_->onChanged = [this](const QString&) {
        // The mark is taken off the input directly. A rebuild here would replace the field while
        // the user is typing in it.
        if (confirmStep_ ? mismatch_ : pinError_) {
            (confirmStep_ ? mismatch_ : pinError_) = false;
            input_->setHasError(false);
        }
    };
    input_->onCompleted = [this] {
        QPointer<PinResetScreen> self(this);
        // submit can rebuild the column and so clear away the very input whose callback is
        // running. Waiting for the next turn of the event loop lets that callback return first.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->submit();
        });
    };
    column_->addWidget(input_);
    primary_ = new OnboardingButton(OnboardingButton::Kind::amber,
        confirmStep_ ? t("Reset PIN", "Weka upya PIN") : t("Continue", "Endelea"), body);
    primary_->setObjectName(QStringLiteral("resetPinButton"));
    primary_->setBusy(submitting_);
    connect(primary_, &QPushButton::clicked, this, [this] { submit(); });
    column_->addWidget(primary_);
    // Not offered during a request, so that confirmStep_ cannot change under the answer. firstPin_
    // is kept on going back and fills the first field again.
    if (confirmStep_ && !submitting_) {
        auto* goBack = new OnboardingButton(OnboardingButton::Kind::text, t("Go back", "Rudi nyuma"), body);
        goBack->setObjectName(QStringLiteral("goBackButton"));
        connect(goBack, &QPushButton::clicked, this, [this] {
            confirmStep_ = false;
            mismatch_ = false;
            rebuild();
            QPointer<PinResetScreen> self(this);
            // The focus waits 80 ms for the new input. input_ is read when the timer fires,
            // because another rebuild may have replaced it or set it to null.
            OnboardingTimer::singleShot(this, 80, [self] {
                if (self && self->input_)
                    self->input_->focusInput();
            });
        });
        column_->addWidget(goBack, 0, Qt::AlignHCenter);
    }
    column_->addStretch(1);
}

// Runs once per step. With 4821 typed first, it is stored in firstPin_ and the confirm step opens;
// 4812 then only marks a mismatch, while 4821 goes to the server.
QCoro::Task<> PinResetScreen::submit()
{
    if (!input_ || submitting_)
        co_return;
    const QString typed = input_->text();
    const bool sw = LocalizationService::isSwahili();
    // A value from validatePin means that the PIN is refused; only the mark is shown here, not the
    // text.
    if (OnboardingValidator::validatePin(typed, sw)) {
        pinError_ = true;
        input_->setHasError(true);
        co_return;
    }
    if (!confirmStep_) {
        pinError_ = false;
        // Both members are set before the rebuild, which reads confirmStep_ to choose the step.
        // Nothing is sent yet.
        firstPin_ = typed;
        confirmStep_ = true;
        rebuild();
        QPointer<PinResetScreen> self(this);
        OnboardingTimer::singleShot(this, 80, [self] {
            if (self && self->input_)
                self->input_->focusInput();
        });
        co_return;
    }
    // The user stays on the confirm step and firstPin_ is unchanged, so the repeat can be typed
    // again.
    if (typed != firstPin_) {
        mismatch_ = true;
        input_->setHasError(true);
        co_return;
    }
    OnboardingNotifier* n = context_.notifier();
    if (!n || !info_)
        co_return;
    mismatch_ = false;
    submitting_ = true;
    const QString confirmation = typed;
    // The rebuild makes a new, disabled input; without this the dots would turn empty while the
    // request runs.
    confirmPrefill_ = confirmation;
    rebuild();
    QPointer<PinResetScreen> self(this);
    const PinResetConfirmResult result = co_await n->confirmPinReset(firstPin_, info_->phone.value_or(QString()), token_);
    if (!self)
        co_return;
    // submitting_ stays true and nothing is redrawn, so the form remains locked until the route
    // changes.
    if (result == PinResetConfirmResult::ok) {
        context_.goTo(QStringLiteral("/pin-login"));
        co_return;
    }
    submitting_ = false;
    if (result == PinResetConfirmResult::linkNoLongerValid) {
        // Replacing info_ makes the rebuild below leave the form for the "Link expired" card. The
        // other failures keep info_ and so return to the confirm step with a notification.
        info_ = PinResetTokenInfo { false, PinResetTokenProblem::expired, std::nullopt, std::nullopt };
    } else if (result == PinResetConfirmResult::tooManyAttempts) {
        AppNotification::error(this, t("Too many attempts. Request a new recovery link.",
                                         "Umejaribu mara nyingi sana. Omba kiungo kipya cha kurejesha."));
    } else {
        AppNotification::error(this, t("Could not reset your PIN. Check your connection and try again.",
                                         "Imeshindikana kuweka upya PIN. Angalia mtandao na ujaribu tena."));
    }
    // Set a second time because the rebuild before the request used it up. The typed repeat is
    // back in place and one press on the button tries again.
    confirmPrefill_ = confirmation;
    rebuild();
}

// Shared by the back handler, the route's back and "Back to start". Only a successful reset leads
// to the PIN login instead.
void PinResetScreen::backToPhone()
{
    context_.goTo(QStringLiteral("/phone"));
}

// Back is taken over in every stage, the check and a running request included; their coroutines
// then find the screen gone, if it has been destroyed, and stop.
bool PinResetScreen::handleBack()
{
    backToPhone();
    return true;
}

} // namespace kivora

/*
 * Builds a two-step sign-in page, phone number then PIN, and does its asynchronous work through
 * the functions in hooks_. Continue stores the number's canonical form and looks the account up;
 * the PIN step then uses that form as lockout key and as the source of the sign-in e-mail and
 * password. Completing the last PIN box starts the sign-in, and success leads through a short
 * pause to the landing path. Both steps share isLoading_ to refuse overlapping attempts, and
 * setLoading brings the widgets into line with it.
 */
#include "features/auth/presentation/screens/login_screen.h"

#include "core/constants/app_assets.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_documents.h"
#include "core/platform/cloud_exception.h"
#include "core/providers/client_providers.h"
#include "core/services/localization_service.h"
#include "core/session/default_context_routing_service.h"
#include "core/state/provider_container.h"
#include "features/auth/domain/pin_auth_password.h"
#include "features/auth/presentation/screens/login_logic.h"
#include "features/onboarding/data/repositories/onboarding_repository.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "phone/phone_number_utils.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/kit/emotional_status_chip.h"
#include "shared/widgets/kit/lottie_spot.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/pin_and_flag.h"
#include "shared/widgets/sign_in/onboarding_controls.h"
#include "shared/widgets/sign_in/onboarding_layout.h"
#include "shared/widgets/sign_in/onboarding_timer.h"
#include "shared/widgets/toast/app_notification.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kivora {

namespace {

QImage signUpFullSize()
{
    // This page loads its picture straight from the asset, at full size.
    QImageReader reader(AppAssets::path(QStringLiteral("assets/Picture/sign_up.webp")));
    // A file that cannot be read or decoded yields a null image here, not an exception.
    return reader.read();
}

// The clients are parameters, so they stay in the coroutine's frame while it waits.
QCoro::Task<QString> landingPath(CloudAuth* auth, CloudDocuments documents)
{
    co_return co_await DefaultContextRoutingService::resolveUserLandingPath(*auth, &documents);
}

} // namespace

// Reads the providers once, so the hooks keep using these same clients. The repository is kept
// alive by the captured shared_ptr, but auth is a plain pointer without ownership, so that client
// must outlive the hooks.
LoginScreen::Hooks LoginScreen::defaultHooks(ProviderContainer& container,
    std::function<void(QString)> go, std::function<void(QString)> push)
{
    const std::shared_ptr<OnboardingRepository> repository
        = container.read(onboardingRepositoryProvider);
    CloudAuth* auth = container.read(cloudAuthProvider);
    const CloudDocuments documents = container.read(cloudDocumentsProvider);
    Hooks h;
    h.accountExists = [repository](QString digits) -> QCoro::Task<bool> {
        const UserLookupResult result = co_await repository->lookupByPhone(PhoneNumberUtils::canonical(digits));
        // Only a ReturningUser answer counts as an account. Another lookup result gives false,
        // which handleLoginRequest reports as an unknown number, while a lookup that throws is
        // reported as a connection or server problem.
        co_return std::holds_alternative<ReturningUser>(result);
    };
    h.signIn = [auth](QString email, QString password) -> QCoro::Task<void> {
        co_await auth->signInWithEmailAndPassword(email, password);
    };
    h.resolveLanding = [auth, documents] { return landingPath(auth, documents); };
    h.requestPinReset = [repository](QString phone, QString language) {
        return repository->requestPinReset(phone, language);
    };
    h.go = std::move(go);
    h.push = std::move(push);
    // handlePinLogin calls this once per attempt, so each attempt gets its own throttle object
    // under the same name.
    h.throttle = [] { return PinAttemptThrottle(QStringLiteral("login_pin")); };
    return h;
}

// Creates both steps and their connections first and sets the state last, because setLoading and
// retranslate touch widgets of both steps. A given phone only prefills the field; Continue is
// still needed, since handleLoginRequest is what sets canonicalPhone_.
LoginScreen::LoginScreen(Hooks hooks, std::optional<QString> phone, QWidget* parent)
    : QWidget(parent)
    , hooks_(std::move(hooks))
    , language_(LocalizationService::language())
{
    setObjectName(QStringLiteral("loginScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new OnboardingPage(signUpFullSize(), this);
    outer->addWidget(page_);
    page_->setBackButton([this] {
        // Calling an empty std::function throws, so the navigation hooks are tested before use.
        if (hooks_.go)
            hooks_.go(QStringLiteral("/phone"));
    });
    // The label stays empty until retranslate fills it. The message texts are chosen when the
    // button is pressed, so they follow a later language change.
    page_->setHelpButton(QString(), [this] {
        HelpLink::open(this,
            t("Hello Kivora Help Desk, I need emergency support with login.",
                "Habari Kivora Help Desk, nahitaji msaada wa dharura wa kuingia."),
            HelpLink::failureText(language_ == AppLanguage::swahili));
    });
    QWidget* content = page_->contentWidget();
    QVBoxLayout* col = page_->column();
    // Most texts are created empty from here on; the retranslate call at the end of the
    // constructor supplies them in the current language.
    title_ = onboardingText(QString(), 26, 800, QColor(AppColors::navy), Qt::AlignLeft, content);
    subtitle_
        = onboardingText(QString(), 14, 500, QColor(AppColors::muted), Qt::AlignLeft, content);
    chip_ = new EmotionalStatusChip(QString(), EmotionalStatusTone::neutral, true, content);
    chip_->hide();
    col->addWidget(title_);
    col->addWidget(subtitle_);
    col->addWidget(chip_);

    steps_ = new QStackedWidget(content);
    // Phone step.
    auto* phoneStep = new QWidget(steps_);
    auto* pcol = new QVBoxLayout(phoneStep);
    pcol->setContentsMargins(0, 8, 0, 0);
    pcol->setSpacing(12);
    accountLabel_
        = onboardingText(QString(), 13, 700, QColor(AppColors::navy), Qt::AlignLeft, phoneStep);
    pcol->addWidget(accountLabel_);
    QWidget* box
        = onboardingBox(QStringLiteral("loginPhoneBox"), AppColors::css(AppColors::surface),
            QStringLiteral("1px solid %1").arg(AppColors::css(AppColors::outline)), 14, phoneStep);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(14, 0, 14, 0);
    boxRow->setSpacing(8);
    boxRow->addWidget(new FlagIcon(QStringLiteral("TZ"), 16, box));
    phonePrefix_ = onboardingText(
        QStringLiteral("+255"), 15, 700, QColor(AppColors::navy), Qt::AlignVCenter, box);
    phonePrefix_->setWordWrap(false);
    boxRow->addWidget(phonePrefix_);
    phoneEdit_ = new QLineEdit(box);
    phoneEdit_->setObjectName(QStringLiteral("loginPhoneLineEdit"));
    phoneEdit_->setMinimumHeight(50);
    // Twelve digits leave room for a number typed with its country code, such as 255712345678. The
    // pattern also accepts an empty field, so Return is still signalled there and
    // handleLoginRequest can ask for a number.
    phoneEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,12}")), phoneEdit_));
    phoneEdit_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phoneEdit_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                       " font-size: 15px; }")
            .arg(AppColors::css(AppColors::navy)));
    boxRow->addWidget(phoneEdit_, 1);
    auto* phoneIcon = new QLabel(box);
    phoneIcon->setPixmap(MaterialIcons::pixmap(
        QStringLiteral("phone"), 20, QColor(AppColors::muted), devicePixelRatioF()));
    boxRow->addWidget(phoneIcon);
    pcol->addWidget(box);
    continue_ = new OnboardingButton(OnboardingButton::Kind::amber, QString(), phoneStep);
    continue_->setObjectName(QStringLiteral("loginContinueButton"));
    pcol->addWidget(continue_);
    auto* registerRow = new QHBoxLayout;
    registerRow->addStretch(1);
    noAccount_
        = onboardingText(QString(), 14, 500, QColor(AppColors::muted), Qt::AlignVCenter, phoneStep);
    noAccount_->setWordWrap(false);
    register_ = new OnboardingButton(OnboardingButton::Kind::text, QString(), phoneStep);
    register_->setObjectName(QStringLiteral("registerButton"));
    registerRow->addWidget(noAccount_);
    registerRow->addWidget(register_);
    registerRow->addStretch(1);
    pcol->addLayout(registerRow);
    pcol->addStretch(1);
    steps_->addWidget(phoneStep);

    // PIN step.
    auto* pinStep = new QWidget(steps_);
    auto* kcol = new QVBoxLayout(pinStep);
    kcol->setContentsMargins(0, 8, 0, 0);
    kcol->setSpacing(12);
    pinLabel_ = onboardingText(QString(), 13, 700, QColor(AppColors::navy), Qt::AlignLeft, pinStep);
    kcol->addWidget(pinLabel_);
    pinRow_ = new QWidget(pinStep);
    pinRow_->setObjectName(QStringLiteral("loginPinRow"));
    auto* prow = new QHBoxLayout(pinRow_);
    prow->setContentsMargins(0, 0, 0, 0);
    prow->setSpacing(14);
    prow->addStretch(1);
    for (int i = 0; i < 4; ++i) {
        boxes_[i] = new PinDigitBox(pinRow_, 56);
        boxes_[i]->lineEdit()->setObjectName(QStringLiteral("pinDigit%1LineEdit").arg(i + 1));
        prow->addWidget(boxes_[i]);
    }
    prow->addStretch(1);
    // The boxes are linked in a second pass because setNext needs the following box to exist
    // already.
    for (int i = 0; i < 4; ++i) {
        boxes_[i]->setPrevious(i > 0 ? boxes_[i - 1] : nullptr);
        boxes_[i]->setNext(i < 3 ? boxes_[i + 1] : nullptr);
    }
    boxes_[3]->setLast(true);
    // The last box starts the sign-in without a button. The flag is tested here too because
    // handlePinLogin looks for missing digits, and reports them, before it looks at isLoading_.
    boxes_[3]->onCompleted = [this] {
        if (!isLoading_)
            handlePinLogin();
    };
    kcol->addWidget(pinRow_);
    statusLine_ = new QWidget(pinStep);
    // The minimum height keeps this row's space while its spinner and text are hidden.
    statusLine_->setMinimumHeight(22);
    auto* srow = new QHBoxLayout(statusLine_);
    srow->setContentsMargins(0, 0, 0, 0);
    srow->addStretch(1);
    statusSpinner_ = new OnboardingSpinner(QColor(AppColors::primary), 16, 2, statusLine_);
    statusText_ = onboardingText(
        QString(), 13, 600, QColor(AppColors::navy), Qt::AlignVCenter, statusLine_);
    statusText_->setWordWrap(false);
    srow->addWidget(statusSpinner_);
    srow->addWidget(statusText_);
    srow->addStretch(1);
    kcol->addWidget(statusLine_);
    forgot_ = new OnboardingButton(OnboardingButton::Kind::text, QString(), pinStep);
    forgot_->setObjectName(QStringLiteral("forgotPinButton"));
    kcol->addWidget(forgot_, 0, Qt::AlignRight);
    differentNumber_ = new OnboardingButton(OnboardingButton::Kind::text, QString(), pinStep);
    differentNumber_->setObjectName(QStringLiteral("useDifferentNumberButton"));
    kcol->addWidget(differentNumber_, 0, Qt::AlignHCenter);
    kcol->addStretch(1);
    steps_->addWidget(pinStep);
    col->addWidget(steps_);
    col->addStretch(1);

    // A QCoro task starts at the call and runs on when the returned object is dropped, so these
    // slots need not keep it.
    connect(continue_, &QPushButton::clicked, this, [this] { handleLoginRequest(); });
    connect(phoneEdit_, &QLineEdit::returnPressed, this, [this] {
        if (!isLoading_)
            handleLoginRequest();
    });
    connect(register_, &QPushButton::clicked, this, [this] {
        if (hooks_.push)
            hooks_.push(QStringLiteral("/phone"));
    });
    connect(forgot_, &QPushButton::clicked, this, [this] { handleForgotPin(); });
    // The digits are cleared so that a PIN typed for one number is not carried over to another.
    // canonicalPhone_ keeps its value until the next valid Continue replaces it.
    connect(differentNumber_, &QPushButton::clicked, this, [this] {
        for (PinDigitBox* b : boxes_)
            b->lineEdit()->clear();
        showPinStep(false);
    });
    // Passing this as the context ends the connection when the screen is destroyed.
    connect(&LocalizationService::languageNotifier(), &ValueNotifierBase::changed, this, [this] {
        language_ = LocalizationService::language();
        retranslate();
    });

    // A phone given as "+255 712 345 678" is prefilled as 712345678. QLineEdit does not validate
    // text set by code, so the limit of 12 digits is applied here.
    if (phone && !phone->trimmed().isEmpty())
        phoneEdit_->setText(LoginLogic::normalizeLocalPhone(*phone).left(12));
    showPinStep(false);
    setLoading(false);
    retranslate();
}

LoginScreen::~LoginScreen() = default;

// Chooses by language_, the copy taken at construction and renewed by the language notifier.
// Decoding as UTF-8 matters for texts with characters such as the ellipsis.
QString LoginScreen::t(const char* en, const char* sw) const
{
    return language_ == AppLanguage::swahili ? QString::fromUtf8(sw) : QString::fromUtf8(en);
}

QString LoginScreen::feedback() const
{
    return feedbackMessage_.value_or(QString());
}

// Derives the titles, labels and button texts from language_, showPinStep_ and isLoading_, so it
// has to run after a change to one of them.
void LoginScreen::retranslate()
{
    title_->setText(showPinStep_ ? t("Verify PIN", "Thibitisha PIN") : t("Welcome Back", "Karibu Tena"));
    subtitle_->setText(showPinStep_
            ? t("Enter your 4-digit PIN to access your account.", "Weka PIN yako ya tarakimu 4 ili kufikia akaunti yako.")
            : t("Enter your phone number to continue securely.", "Weka namba yako ya simu ili kuendelea salama."));
    page_->setHelpLabel(t("Help", "Msaada"));
    accountLabel_->setText(t("Account Details", "Taarifa za Akaunti"));
    phoneEdit_->setPlaceholderText(t("Phone number", "Namba ya simu"));
    // isLoading_ is also true while a PIN is verified, so the step is tested as well and the
    // button reports a check only during the phone look-up.
    continue_->setText(isLoading_ && !showPinStep_ ? t("Checking...", "Inahakiki...") : t("Continue", "Endelea"));
    noAccount_->setText(t("Do not have an account? ", "Huna akaunti? "));
    register_->setText(t("Register", "Jisajili"));
    pinLabel_->setText(t("Enter PIN", "Weka PIN"));
    statusText_->setText(t("Verifying your PIN…", "Inathibitisha PIN yako…"));
    forgot_->setText(t("Forgot PIN?", "Umesahau PIN?"));
    differentNumber_->setText(t("Use different number", "Tumia namba nyingine"));
}

// The tone is cast straight back to the enum, so callers must pass the number of an
// EmotionalStatusTone value. The chip is hidden from construction until the first message arrives
// here.
void LoginScreen::setFeedback(const QString& message, int tone)
{
    feedbackMessage_ = message;
    feedbackTone_ = tone;
    chip_->setStatus(message, static_cast<EmotionalStatusTone>(tone));
    chip_->show();
}

// Errors appear as a notification and leave the chip alone, so feedback() still returns the last
// status message after one.
void LoginScreen::showError(const QString& message)
{
    AppNotification::error(this, message);
}

// May be called again with the value already set: the dimming effect is created only when absent
// and removed only when present. showPinStep relies on this.
void LoginScreen::setLoading(bool loading)
{
    isLoading_ = loading;
    continue_->setEnabled(!loading);
    for (PinDigitBox* b : boxes_)
        b->setReadOnly(loading);
    // The row itself is asked for its effect instead of keeping a pointer, because
    // setGraphicsEffect(nullptr) deletes the installed one and a kept pointer would dangle.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(pinRow_->graphicsEffect());
    if (loading) {
        if (!dim) {
            dim = new QGraphicsOpacityEffect(pinRow_);
            pinRow_->setGraphicsEffect(dim);
        }
        dim->setOpacity(0.45);
    } else if (dim) {
        pinRow_->setGraphicsEffect(nullptr);
    }
    // A read-only line edit still takes clicks and focus, so mouse events are kept from the row as
    // well.
    pinRow_->setAttribute(Qt::WA_TransparentForMouseEvents, loading);
    statusSpinner_->setVisible(loading && showPinStep_);
    statusText_->setVisible(loading && showPinStep_);
    forgot_->setVisible(!loading);
    retranslate();
}

void LoginScreen::showPinStep(bool show)
{
    showPinStep_ = show;
    // The indexes follow the order in which the constructor adds the steps: phone first, PIN
    // second. The page is switched before the first box asks for focus, so that box is on the
    // current page.
    steps_->setCurrentIndex(show ? 1 : 0);
    if (show)
        boxes_[0]->lineEdit()->setFocus(Qt::OtherFocusReason);
    // Applies the unchanged loading flag again, because the spinner, the status text and the
    // titles depend on the step too.
    setLoading(isLoading_);
}

// Checks the number locally, then asks the accountExists hook, and opens the PIN step only when an
// account is found. Problems are shown as notifications and leave the user on the phone step.
QCoro::Task<> LoginScreen::handleLoginRequest()
{
    if (isLoading_)
        co_return;
    const QString digits = PhoneNumberUtils::digitsOnly(phoneEdit_->text().trimmed());
    if (digits.isEmpty()) {
        showError(t("Please enter your phone number.", "Tafadhali weka namba yako ya simu."));
        co_return;
    }
    // At least nine local digits are needed: 0712345678 is reduced to 712345678 and passes, while
    // 71234567 has eight and is refused.
    if (LoginLogic::normalizeLocalPhone(digits).size() < 9) {
        showError(t("Invalid phone number.", "Namba ya simu si sahihi."));
        co_return;
    }
    // Stored before the wait, so the PIN step works with the number that was looked up even if the
    // field is edited meanwhile.
    canonicalPhone_ = PhoneNumberUtils::canonical(digits);
    setLoading(true);
    // The screen can be destroyed while the look-up runs. The QPointer then becomes null, and
    // members must not be touched after that.
    QPointer<LoginScreen> self(this);
    // The copy lives in this coroutine's frame. A coroutine lambda keeps its captures in the
    // function object, so calling through hooks_ would leave them dangling if the screen were
    // destroyed during the wait.
    const auto exists = hooks_.accountExists;
    // Stays unset when the look-up answers. An exception that is not a CloudException stores a
    // blank code, which matches none of the known codes and ends in the general connection
    // message.
    std::optional<QString> failure;
    bool found = false;
    try {
        found = co_await exists(digits);
    } catch (const CloudException& e) {
        failure = e.code();
    } catch (...) {
        failure = QString();
    }
    if (!self)
        co_return;
    // Has to come before showPinStep, which applies the current flag again; otherwise the PIN
    // boxes would open dimmed and read-only.
    setLoading(false);
    if (failure) {
        if (*failure == QLatin1String("permission-denied"))
            showError(t("Access denied by server rules. Please contact support or try again later.",
                "Ufikiaji umekataliwa na sheria za seva. Tafadhali wasiliana na msaada au jaribu tena baadaye."));
        else if (*failure == QLatin1String("unavailable"))
            showError(t("Service is temporarily unavailable. Please try again shortly.",
                "Huduma haipatikani kwa sasa. Tafadhali jaribu tena muda mfupi ujao."));
        else if (*failure == QLatin1String("network-request-failed"))
            showError(t("No internet connection. Please check your network and try again.",
                "Hakuna muunganisho wa intaneti. Tafadhali angalia mtandao wako na ujaribu tena."));
        else
            showError(t("Connection error. Please try again.", "Hitilafu ya muunganisho. Tafadhali jaribu tena."));
        co_return;
    }
    if (!found) {
        showError(t("No account found with this number. Please register.",
            "Hakuna akaunti iliyopatikana kwa namba hii. Tafadhali jisajili."));
        co_return;
    }
    showPinStep(true);
    setFeedback(t("Welcome back! Please enter your PIN.", "Karibu tena! Tafadhali weka PIN yako."),
        static_cast<int>(EmotionalStatusTone::neutral));
}

// Asks the throttle first, signs in with the password derived from number and PIN, then records
// the outcome. The digits are checked before the flag, so an incomplete PIN is reported even
// during another attempt.
QCoro::Task<> LoginScreen::handlePinLogin()
{
    QString pin;
    for (PinDigitBox* b : boxes_)
        pin += b->digit();
    if (pin.size() < 4) {
        showError(t("Please enter your 4-digit PIN.", "Tafadhali weka PIN yako ya tarakimu 4."));
        co_return;
    }
    if (isLoading_)
        co_return;
    // Held until the lockout check answers, so a second completion cannot start another try.
    isLoading_ = true;
    QPointer<LoginScreen> self(this);
    // Lockout key, e-mail and password are all derived from this one copy, so they belong to the
    // same number throughout the attempt.
    const QString id = canonicalPhone_.value_or(QString());
    const PinAttemptThrottle throttle = hooks_.throttle();
    const std::optional<std::chrono::milliseconds> left = co_await throttle.lockoutRemaining(id);
    if (!self)
        co_return;
    // Only the flag was raised for the lockout check, not the loading display, so only the flag is
    // lowered. Nothing waits between here and setLoading(true), so no other attempt can start in
    // between.
    isLoading_ = false;
    // During a lockout the method ends before the sign-in, so such an entry is not counted as
    // another failure.
    if (left) {
        showError(LoginLogic::lockoutMessage(*left, language_ == AppLanguage::swahili));
        co_return;
    }
    setLoading(true);
    QString password;
    const QString email = PhoneNumberUtils::authEmail(id);
    // C++ does not allow co_await inside a catch handler, so the outcome is only noted there and
    // recordFailure is awaited after the block.
    std::optional<QString> authCode;
    bool otherError = false;
    try {
        // Deriving the password inside the try means that an exception from it is handled like a
        // failed sign-in and does not vanish with the dropped task.
        password = buildAuthPasswordFromPin(id, pin);
        // Copied so that the function object lasts as long as the call it starts, as in
        // handleLoginRequest.
        const auto signIn = hooks_.signIn;
        co_await signIn(email, password);
    } catch (const CloudException& e) {
        authCode = e.code();
    } catch (...) {
        otherError = true;
    }
    // Reached after success and failure alike, since exceptions were caught above, so the local
    // password text is overwritten as soon as the call has ended.
    password.fill(u'0');
    if (!authCode && !otherError) {
        // Uses only locals and runs before the screen is tested, so the success is recorded even
        // if the screen has gone.
        co_await throttle.recordSuccess(id);
        if (!self)
            co_return;
        setFeedback(t("Login successful!", "Umeingia kikamilifu!"), static_cast<int>(EmotionalStatusTone::success));
        ++successBurstCount_;
        // Played once over the whole page; nothing shows while motion is reduced.
        auto* burst = new LottieSpot(QStringLiteral("assets/lottie/DATA.json"));
        burst->setObjectName(QStringLiteral("successBurstLayer"));
        page_->setOverlayLayer(burst);
        // Loading is not switched off on this path, so the PIN boxes stay locked during the pause
        // and while the landing path is resolved.
        co_await OnboardingTimer::wait(hooks_.landingPauseMs);
        if (!self)
            co_return;
        co_await goToPostLoginLanding();
        co_return;
    }
    if (authCode) {
        // Only these two codes count toward the lockout. An unknown account or another refusal
        // shows a message without using up an attempt.
        const bool wrong = *authCode == QLatin1String("wrong-password") || *authCode == QLatin1String("invalid-credential");
        if (wrong)
            co_await throttle.recordFailure(id);
        if (!self)
            co_return;
        setLoading(false);
        if (wrong)
            showError(t("Incorrect PIN. Please try again.", "PIN si sahihi. Jaribu tena."));
        else if (*authCode == QLatin1String("user-not-found"))
            showError(t("Account not found. Please go back and check your phone number.",
                "Akaunti haijapatikana. Rudi nyuma na uangalie namba yako ya simu."));
        else
            showError(t("Login failed. Please check your PIN.", "Uingiaji umeshindikana. Hakiki PIN yako."));
        co_return;
    }
    setLoading(false);
    showError(t("Something went wrong. Please try again or contact support if it continues.",
        "Kuna tatizo. Tafadhali jaribu tena au wasiliana na msaada ikiwa litaendelea."));
}

// Falls back to "/" when the landing path cannot be resolved, because the user is already signed
// in by then and should still leave this page.
QCoro::Task<> LoginScreen::goToPostLoginLanding()
{
    QPointer<LoginScreen> self(this);
    const auto resolve = hooks_.resolveLanding;
    QString path = QStringLiteral("/");
    try {
        path = co_await resolve();
    } catch (...) {
        path = QStringLiteral("/");
    }
    if (self && hooks_.go)
        hooks_.go(path);
}

QCoro::Task<> LoginScreen::handleForgotPin()
{
    // Prefers the number from the last accepted Continue; the text field serves only when there
    // has been none.
    const QString phone = canonicalPhone_.value_or(PhoneNumberUtils::canonical(phoneEdit_->text()));
    // A canonical form under eight characters is treated as no number, before the dialog opens.
    if (phone.size() < 8) {
        showError(t("Enter your phone number first.", "Weka namba yako ya simu kwanza."));
        co_return;
    }
    QPointer<LoginScreen> self(this);
    const bool send = co_await ConfirmDialog::ask(this, t("Recover PIN", "Rejesha PIN"),
        t("We'll email a link to reset your PIN to the address registered on your account. Open it on this phone.",
            "Tutakutumia kiungo cha kuweka upya PIN kwenye barua pepe iliyosajiliwa kwenye akaunti yako. Kifungue kwenye simu hii."),
        t("Cancel", "Ghairi"), t("Send link", "Tuma kiungo"));
    // Cancelling the dialog and losing the screen while it is open both end here, with no request
    // sent.
    if (!self || !send)
        co_return;
    const auto request = hooks_.requestPinReset;
    // Read after the dialog closes, so a language change made while it was open is respected.
    const QString language = language_ == AppLanguage::swahili ? QStringLiteral("sw") : QStringLiteral("en");
    PinResetLinkRequestResult result;
    try {
        result = co_await request(phone, language);
    } catch (...) {
        // An exception becomes a default-constructed result, so the switch below handles it like
        // an ordinary answer, by that result's default status.
        result = PinResetLinkRequestResult {};
    }
    if (!self)
        co_return;
    // Without a default branch, a compiler that checks enum switches can point out a status added
    // later.
    switch (result.status) {
    case PinResetLinkStatus::sent:
        AppNotification::success(this,
            t("Recovery link sent to ", "Kiungo kimetumwa kwa ") + result.maskedEmail.value_or(QString())
                + t(". Open it within 30 minutes.", ". Kifungue ndani ya dakika 30."));
        break;
    case PinResetLinkStatus::rateLimited:
        showError(t("Too many requests. Please wait a few minutes.", "Umeomba mara nyingi sana. Subiri dakika chache."));
        break;
    case PinResetLinkStatus::failed:
        showError(t("Could not send the recovery link right now.", "Imeshindikana kutuma kiungo cha urejeshaji kwa sasa."));
        break;
    // The two answers share one message, so the screen does not tell a number without an account
    // from an account without an e-mail.
    case PinResetLinkStatus::noEmail:
    case PinResetLinkStatus::notFound:
        showError(t("No email is registered for this account. Contact Kivora support on WhatsApp.",
            "Hakuna barua pepe iliyosajiliwa kwa akaunti hii. Wasiliana na msaada wa Kivora kupitia WhatsApp."));
        break;
    }
}

} // namespace kivora

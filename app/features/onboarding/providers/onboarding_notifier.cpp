/*
 * Drives sign-in, registration, team member set-up and PIN reset by changing one OnboardingState
 * value and announcing each real change. The asynchronous operations that alter it share one
 * shape: startLoading(), await the service, stop if the notifier has been destroyed, then patch in
 * the outcome. lookupPhone() chooses the branch the user follows, and the later operations read
 * the fields it stored. Failures end up as translated text in the state, except in the PIN reset
 * calls, which hand their result to the caller.
 */
#include "features/onboarding/providers/onboarding_notifier.h"

#include "core/platform/cloud_exception.h"
#include "core/services/call_timer.h"
#include "core/services/callable_function_exception.h"
#include "core/services/localization_service.h"
#include "core/services/sentry_metrics_service.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include <coroutine>

namespace kivora {

namespace {

const QString kLookupMethod = QStringLiteral("phone_lookup");

// A failure of reaching the server at all.
bool isSocketError(const std::exception_ptr& error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. It must not be null, so the
    // callers of these helpers first make sure that there is an error.
    try {
        std::rethrow_exception(error);
    } catch (const CloudException& e) {
        // A cloud error has two codes that mean the server was not reached, a function error just
        // one. A timeout in lookupPhone() is no exception and never gets here.
        return e.code() == QLatin1String("unavailable")
            || e.code() == QLatin1String("network-request-failed");
    } catch (const CallableFunctionException& e) {
        return e.code() == QLatin1String("unavailable");
    } catch (...) {
        return false;
    }
}

// The code of a cloud or function error; none for any other error.
std::optional<QString> cloudCode(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudException& e) {
        return e.code();
    } catch (const CallableFunctionException& e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
}

const CallableFunctionException* asCallable(const std::exception_ptr& error, QString* code)
{
    // Writes the code to the out parameter only on a match. The callers test the returned pointer
    // for null and read the code from their own string, so they do not depend on how long the
    // exception object lives.
    try {
        std::rethrow_exception(error);
    } catch (const CallableFunctionException& e) {
        *code = e.code();
        return &e;
    } catch (...) {
        return nullptr;
    }
}

bool isCloudException(const std::exception_ptr& error, QString* code)
{
    try {
        // Matches cloud errors alone, unlike cloudCode(), which also accepts function errors; a
        // caller can thus tell two errors with the same code apart.
        std::rethrow_exception(error);
    } catch (const CloudException& e) {
        *code = e.code();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

OnboardingNotifier::OnboardingNotifier(
    std::shared_ptr<OnboardingService> service, Bootstrap bootstrap, Options options)
    : service_(std::move(service))
    , options_(std::move(options))
    , state_(startState(bootstrap))
{
    Q_ASSERT(service_);
    // lookupPhone() dereferences the timer without a check, so one must be set here when the
    // options bring none.
    if (!options_.timer)
        options_.timer = CallTimer::system();
}

OnboardingNotifier::~OnboardingNotifier() = default;

OnboardingState OnboardingNotifier::initialState(OnboardingStep step)
{
    OnboardingState s;
    s.currentStep = step;
    return s;
}

OnboardingState OnboardingNotifier::startState(const Bootstrap& bootstrap)
{
    // A request for phone entry wins over everything else, even a stored draft or a completed
    // onboarding.
    if (bootstrap.phoneEntry)
        return initialState(OnboardingStep::phoneEntry);
    // A draft counts only while onboarding is incomplete. The user then resumes at the saved step
    // with the saved answers; the PIN and the verification result are not among the restored
    // fields, so they start at their defaults.
    if (!bootstrap.onboardingComplete && bootstrap.draft) {
        const OnboardingDraft& d = *bootstrap.draft;
        OnboardingState s;
        s.currentStep = d.step;
        s.phone = d.phone;
        s.firstName = d.firstName;
        s.lastName = d.lastName;
        s.email = d.email;
        s.city = d.city;
        s.businessName = d.businessName;
        s.businessType = d.businessType;
        s.businessCountry = d.businessCountry;
        s.businessRegion = d.businessRegion;
        s.businessDistrict = d.businessDistrict;
        s.websiteUrl = d.websiteUrl;
        s.hasWebsite = d.hasWebsite;
        s.websiteInterest = d.websiteInterest;
        return s;
    }
    OnboardingState s = initialState();
    s.isComplete = bootstrap.onboardingComplete;
    return s;
}

QString OnboardingNotifier::t(const char* english, const char* swahili) const
{
    // The language is read at the moment of the call. A message already stored in the state is
    // finished text and does not follow a later language change.
    return QString::fromUtf8(state_.language == AppLanguage::swahili ? swahili : english);
}

void OnboardingNotifier::replace(OnboardingState next)
{
    // An equal state is dropped, so setting a field to the value it already has emits nothing and
    // cannot cause an update loop between a view and the notifier.
    if (next == state_)
        return;
    // The new state is in place before the signal, so a directly connected listener reads the new
    // values.
    state_ = std::move(next);
    emit changed();
}

void OnboardingNotifier::patch(const OnboardingPatch& p)
{
    replace(state_.copyWith(p));
}

void OnboardingNotifier::startLoading()
{
    // Clearing the error here means that the success patches need not do it: a message from the
    // previous attempt is gone before the new request starts.
    patch({ .isLoading = true, .clearError = true });
}

void OnboardingNotifier::runDetached(QCoro::Task<> task, const char* what)
{
    // The lambda is itself a coroutine and takes the task and the name as parameters, because
    // parameters are moved into the coroutine frame. Captures would belong to the temporary lambda
    // object, which is destroyed at the end of this statement while the task may still be running.
    // The name is kept as a bare pointer, so it must be a string literal or live as long.
    [](QCoro::Task<> t, const char* name) -> QCoro::Task<> {
        try {
            // Nobody awaits the outer task, so an exception has to be caught here. It is logged
            // and changes nothing in the state, since this work is done in the background.
            co_await std::move(t);
        } catch (...) {
            qWarning().noquote() << "[Onboarding]" << name << "failed";
        }
    }(std::move(task), what);
}

// ---- Phone look-up, verification, PIN sign-in.

void OnboardingNotifier::applyLookup(const UserLookupResult& result)
{
    if (const auto* r = std::get_if<ReturningUser>(&result)) {
        // The role cache is written once a session exists, not here: a member's number would
        // otherwise start as an owner.
        patch({ .currentStep = OnboardingStep::pinLogin,
            .isReturningUser = true,
            .existingUserId = r->userId,
            .isTeamMember = false,
            .firstName = r->firstName,
            .lastName = r->lastName,
            .city = r->city,
            .role = r->role,
            .businessName = r->businessName,
            .businessType = r->businessType,
            .businessLogo = r->logoUrl.value_or(QString()),
            .businessId = r->businessId,
            .ownedBusinesses = r->businesses,
            .otpPinId = QString(),
            .otpVerified = false,
            .otpRequiredForLogin = !r->phoneVerified,
            .isLoading = false });
    } else if (const auto* m = std::get_if<TeamMemberPending>(&result)) {
        // The invitation carries one name, while the state keeps first and last name apart;
        // saveTeamMemberPin() joins them again.
        const auto [first, last] = splitPersonName(m->name);
        patch({ .currentStep = OnboardingStep::teamMemberSetup,
            .isReturningUser = false,
            .isTeamMember = true,
            .teamMemberId = m->memberId,
            .teamOwnerUid = m->ownerUid,
            .inviteId = m->inviteId,
            .memberEmail = m->email,
            .firstName = first,
            .lastName = last,
            .role = m->role,
            .businessName = m->businessName,
            .businessId = m->businessId,
            .otpPinId = QString(),
            .otpVerified = false,
            .otpRequiredForLogin = false,
            .isLoading = false });
    } else {
        // No account and no invitation for this number: registration begins. As in the other two
        // branches, the code request and its verification are reset, so that a result obtained for
        // an earlier number does not count for this one.
        patch({ .currentStep = OnboardingStep::newUserInfo,
            .isReturningUser = false,
            .isTeamMember = false,
            .otpPinId = QString(),
            .otpVerified = false,
            .otpRequiredForLogin = false,
            .isLoading = false });
    }
}

QCoro::Task<> OnboardingNotifier::lookupPhone()
{
    // The guarded pointer lives in the coroutine frame and not in the notifier, so it can still be
    // tested after the notifier has been destroyed during the await.
    QPointer<OnboardingNotifier> self(this);
    startLoading();
    std::exception_ptr error;
    std::optional<UserLookupResult> result;
    try {
        QCoro::Task<UserLookupResult> lookup = service_->lookupPhone(state_.phone);
        // The result stays empty when the time limit passes first. Together with the error this
        // gives three outcomes: a result, an exception, or neither, which means a timeout.
        result = co_await withinLimit(std::move(lookup), lookupTimeLimit, *options_.timer, this);
    } catch (...) {
        // The exception is only kept here, so that success and failure both pass the test for a
        // destroyed notifier before a member is used.
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (result) {
        applyLookup(*result);
        co_return;
    }
    QString reason;
    QString text;
    // This must be asked before isSocketError(), which cannot take a null error. The reason goes
    // to the metrics and the text to the user.
    if (!error) {
        reason = QStringLiteral("timeout");
        text = t("The server is taking too long. Check your connection and try again.",
            "Seva inachukua muda mrefu. Angalia muunganiko wako na ujaribu tena.");
    } else if (isSocketError(error)) {
        reason = QStringLiteral("network");
        text = t("Unable to reach the server. Check your network and try again.",
            "Imeshindikana kufikia seva . Angalia mtandao wako na ujaribu tena.");
    } else {
        reason = QStringLiteral("unknown");
        text = t("Could not look up your account. Check your connection and try again.",
            "Imeshindwa kutafuta akaunti yako. Angalia muunganiko na ujaribu tena.");
    }
    SentryMetricsService::authFailure(kLookupMethod, reason);
    patch({ .isLoading = false, .errorMessage = text });
}

QCoro::Task<bool> OnboardingNotifier::sendOtp()
{
    QPointer<OnboardingNotifier> self(this);
    startLoading();
    std::exception_ptr error;
    OnboardingRepository::OtpRequest request;
    try {
        request = co_await service_->sendOtp(state_.phone);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!error) {
        // The pin id ties the code to this request, and verifyOtp() sends it back with the typed
        // code. A bypassed request needs no code, so the number counts as verified right away.
        OnboardingPatch p { .otpPinId = request.pinId, .isLoading = false };
        if (request.bypassed)
            p.otpVerified = true;
        patch(p);
        co_return true;
    }
    QString callableCode;
    // Only function errors report their own code; any other exception is counted as "unknown". The
    // code for too many attempts gets its own advice to wait, since trying again at once would not
    // help.
    const bool callable = asCallable(error, &callableCode) != nullptr;
    SentryMetricsService::authFailure(
        QStringLiteral("otp_send"), callable ? callableCode : QStringLiteral("unknown"));
    const QString text = callable && callableCode == QLatin1String("resource-exhausted")
        ? t("Too many attempts. Please wait a few minutes and try again.",
            "Majaribio mengi. Subiri dakika chache kisha ujaribu tena.")
        : t("Could not send the verification code. Please try again.",
            "Imeshindwa kutuma msimbo wa uthibitisho. Tafadhali jaribu tena.");
    patch({ .isLoading = false, .errorMessage = text });
    co_return false;
}

QCoro::Task<bool> OnboardingNotifier::verifyOtp(QString code)
{
    QPointer<OnboardingNotifier> self(this);
    startLoading();
    std::exception_ptr error;
    bool verified = false;
    try {
        verified = co_await service_->verifyOtp(code, state_.phone, state_.otpPinId);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!error && verified) {
        patch({ .otpVerified = true, .isLoading = false });
        co_return true;
    }
    // A wrong code is a normal answer and not an exception: it gets its own text and is not
    // counted as a failure in the metrics. Exceptions are handled further down.
    if (!error) {
        patch({ .isLoading = false,
            .errorMessage = t("Incorrect code. Please try again.",
                "Msimbo si sahihi. Tafadhali jaribu tena.") });
        co_return false;
    }
    QString callableCode;
    const bool callable = asCallable(error, &callableCode) != nullptr;
    SentryMetricsService::authFailure(
        QStringLiteral("otp_verify"), callable ? callableCode : QStringLiteral("unknown"));
    const QString text = callable && callableCode == QLatin1String("resource-exhausted")
        ? t("Too many attempts. Please request a new code and try again.",
            "Majaribio mengi. Omba msimbo mpya kisha ujaribu tena.")
        : t("Could not verify the code. Please try again.",
            "Imeshindwa kuthibitisha msimbo. Tafadhali jaribu tena.");
    patch({ .isLoading = false, .errorMessage = text });
    co_return false;
}

QString OnboardingNotifier::pinLoginError(const QString& code) const
{
    // Both codes give the same text about an incorrect PIN. A code without a text of its own falls
    // through to the general sign-in message.
    if (code == QLatin1String("wrong-password") || code == QLatin1String("invalid-credential"))
        return t("Incorrect PIN. Please try again.", "PIN si sahihi. Tafadhali jaribu tena.");
    if (code == QLatin1String("user-not-found"))
        return t("Account not found. Please register first.",
            "Akaunti haikupatikana. Tafadhali jisajili kwanza.");
    if (code == QLatin1String("too-many-requests"))
        return t("Too many attempts. Please wait and try again.",
            "Majaribio mengi. Subiri kidogo kisha ujaribu tena.");
    return t("Sign in failed. Please try again.", "Kuingia kumeshindwa. Jaribu tena.");
}

QCoro::Task<> OnboardingNotifier::loginWithPin(QString pin)
{
    QPointer<OnboardingNotifier> self(this);
    startLoading();
    std::exception_ptr error;
    try {
        // The copy stays in the coroutine frame, so the values of this attempt hold even if the
        // state changes or the notifier is destroyed while the call is running.
        const OnboardingState s = state_;
        co_await service_->loginWithPin(
            s.businessId, s.fullName(), s.phone, pin, s.existingUserId, s.otpRequiredForLogin);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    const QString method = QStringLiteral("pin_login");
    if (!error) {
        SentryMetricsService::authSuccess(method);
        // Step and completion change in one patch, so a listener never sees the success step with
        // onboarding still incomplete. A failed attempt leaves the step alone and the user can try
        // again.
        patch({ .currentStep = OnboardingStep::success,
            .pin = pin,
            .isLoading = false,
            .isComplete = true });
        co_return;
    }
    QString code;
    // The type of the error decides what happens to the verification. A function error of whatever
    // code withdraws it, so the number has to be verified again; a cloud error such as
    // "wrong-password" leaves it, and only the PIN has to be retyped.
    if (asCallable(error, &code)) {
        SentryMetricsService::authFailure(method, code);
        const QString text = code == QLatin1String("failed-precondition")
            ? t("Phone verification expired. Please verify your number again.",
                "Uthibitisho wa namba ya simu umeisha muda. Tafadhali thibitisha namba yako tena.")
            : t("Sign in failed. Please try again.", "Kuingia kumeshindwa. Tafadhali jaribu tena.");
        patch({ .otpVerified = false, .isLoading = false, .errorMessage = text });
    } else if (isCloudException(error, &code)) {
        SentryMetricsService::authFailure(method, code);
        patch({ .isLoading = false, .errorMessage = pinLoginError(code) });
    } else {
        SentryMetricsService::authFailure(method, QStringLiteral("unknown"));
        patch({ .isLoading = false,
            .errorMessage = t("Sign in failed. Please try again.",
                "Kuingia kumeshindwa. Tafadhali jaribu tena.") });
    }
}

// ---- Registration and member set-up.

QString OnboardingNotifier::accountCreationErrorMessage(const std::exception_ptr& error) const
{
    // Stays empty for an error that is neither a cloud nor a function error. An empty optional
    // equals no code, so such an error passes the comparisons below and gets the general text at
    // the end.
    const std::optional<QString> code = cloudCode(error);
    QString authCode;
    const bool auth = isCloudException(error, &authCode);
    if (isSocketError(error))
        return t("No internet connection. Please connect to the internet to continue and try "
                 "again.",
            "Hakuna muunganisho wa intaneti. Tafadhali unganisha kwenye intaneti ili kuendelea "
            "na ujaribu tena.");
    if (code == QLatin1String("permission-denied"))
        return t("Your account was created, but the app could not save your profile data. "
                 "Please try again.",
            "Akaunti yako imeundwa, lakini app haikuweza kuhifadhi taarifa zako. Tafadhali "
            "jaribu tena.");
    if (code == QLatin1String("unavailable") || code == QLatin1String("deadline-exceeded"))
        return t("Firestore is temporarily unavailable. Please try again.",
            "Firestore haipatikani kwa sasa. Tafadhali jaribu tena.");
    // Counts for a cloud error only. The same code from a function error ends in the general text.
    if (auth && authCode == QLatin1String("email-already-in-use"))
        return t("This account already exists. Go back and sign in with your PIN.",
            "Akaunti hii tayari ipo. Rudi nyuma uingie kwa PIN yako.");
    return t("Could not create your account. Please try again.",
        "Imeshindwa kuunda akaunti yako. Tafadhali jaribu tena.");
}

void OnboardingNotifier::accountSetUpFailed(const QString& method, const std::exception_ptr& error)
{
    QString code;
    const bool callable = asCallable(error, &code) != nullptr;
    // The metrics take the code of either kind of error, whereas the special case below looks at
    // function errors alone.
    SentryMetricsService::authFailure(method, cloudCode(error).value_or(QStringLiteral("unknown")));
    if (callable && code == QLatin1String("failed-precondition")) {
        // The verification is gone: the screen asks for a new code.
        patch({ .otpVerified = false,
            .isLoading = false,
            .errorMessage = t("Phone verification expired. Please verify your number again.",
                "Uthibitisho wa namba ya simu umeisha muda. Tafadhali thibitisha namba yako "
                "tena.") });
        return;
    }
    patch({ .isLoading = false, .errorMessage = accountCreationErrorMessage(error) });
}

QCoro::Task<> OnboardingNotifier::saveAndComplete()
{
    QPointer<OnboardingNotifier> self(this);
    startLoading();
    std::exception_ptr error;
    QString businessId;
    try {
        // The whole state is handed over, so all answers must have been set before this call. The
        // returned business id is stored on success, because a new owner has none until then.
        businessId = co_await service_->saveAndCompleteNewUser(state_);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    const QString method = QStringLiteral("new_owner_registration");
    if (!error) {
        SentryMetricsService::authSuccess(method);
        patch({ .currentStep = OnboardingStep::success,
            .businessId = businessId,
            .isLoading = false,
            .isComplete = true });
        co_return;
    }
    accountSetUpFailed(method, error);
}

QCoro::Task<> OnboardingNotifier::saveTeamMemberPin(QString pin)
{
    QPointer<OnboardingNotifier> self(this);
    startLoading();
    std::exception_ptr error;
    try {
        const OnboardingState s = state_;
        OnboardingRepository::TeamMemberSetup setup;
        setup.businessId = s.businessId;
        setup.email = s.email;
        setup.inviteId = s.inviteId;
        setup.memberId = s.teamMemberId;
        // The first name stands in when the full name comes out empty.
        setup.name = s.fullName().isEmpty() ? s.firstName : s.fullName();
        setup.ownerUid = s.teamOwnerUid;
        setup.phone = s.phone;
        setup.pin = pin;
        setup.role = s.role;
        // The pin id comes from the last sendOtp(). applyLookup() empties it, so a code has to be
        // requested after the look-up for it to be filled.
        setup.pinId = s.otpPinId;
        co_await service_->setupTeamMemberPin(std::move(setup));
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    const QString method = QStringLiteral("team_member_setup");
    if (!error) {
        SentryMetricsService::authSuccess(method);
        patch({ .currentStep = OnboardingStep::success,
            .pin = pin,
            .isLoading = false,
            .isComplete = true });
        co_return;
    }
    // Shares its failure handling with the owner registration: an expired verification is
    // withdrawn, and everything else only produces a message. The PIN is not stored in the state
    // on this path.
    accountSetUpFailed(method, error);
}

// ---- PIN reset.

QCoro::Task<PinResetCodeRequestResult> OnboardingNotifier::requestPinResetCode()
{
    QPointer<OnboardingNotifier> self(this);
    startLoading();
    // Taken before the await, so the SMS language is the one in use when the code was requested.
    const QString language = appLanguageCode(state_.language);
    PinResetCodeRequestResult result;
    try {
        result = co_await service_->requestPinResetCode(language, state_.phone);
    } catch (...) {
        // An exception becomes a default result and sets no message in the state; the caller has
        // to read the result to tell the user what happened.
        result = PinResetCodeRequestResult {};
    }
    // Only the patch depends on the notifier. The result is a local value and can be returned even
    // when the notifier is gone.
    if (self)
        patch({ .isLoading = false });
    co_return result;
}

QCoro::Task<PinResetCodeConfirmResult> OnboardingNotifier::confirmPinResetCode(
    QString code, QString newPin)
{
    QPointer<OnboardingNotifier> self(this);
    startLoading();
    PinResetCodeConfirmResult result;
    try {
        result = co_await service_->confirmPinResetCode(code, newPin, state_.phone);
    } catch (...) {
        result = PinResetCodeConfirmResult {};
    }
    if (!self)
        co_return result;
    if (result.status != PinResetCodeConfirmStatus::ok) {
        patch({ .isLoading = false });
        co_return result;
    }
    // The flag is set before the look-up, so it is already there when the look-up moves the user
    // to another step.
    patch({ .isLoading = false, .pinJustReset = true });
    // The user is looked up again to reach the step that fits the account, normally the PIN
    // sign-in. The returned result speaks of the reset alone: if this look-up fails, the result is
    // still ok and the failure appears as the state's error message.
    co_await lookupPhone();
    co_return result;
}

QCoro::Task<PinResetTokenInfo> OnboardingNotifier::validatePinResetToken(QString token)
{
    // Reads and changes no state, which is why there is no loading flag and no test for a
    // destroyed notifier after the await. An exception is reported as an invalid token with the
    // problem "error".
    try {
        const PinResetTokenInfo info = co_await service_->validatePinResetToken(token);
        co_return info;
    } catch (...) {
        co_return PinResetTokenInfo { false, PinResetTokenProblem::error, {}, {} };
    }
}

QCoro::Task<PinResetConfirmResult> OnboardingNotifier::confirmPinReset(
    QString newPin, QString phone, QString token)
{
    QPointer<OnboardingNotifier> self(this);
    startLoading();
    PinResetConfirmResult result = PinResetConfirmResult::failed;
    try {
        result = co_await service_->confirmPinReset(newPin, phone, token);
    } catch (...) {
        result = PinResetConfirmResult::failed;
    }
    if (!self)
        co_return result;
    if (result != PinResetConfirmResult::ok) {
        patch({ .isLoading = false });
        co_return result;
    }
    // The phone comes from the caller here and may differ from the one in the state. It must be
    // stored first, because lookupPhone() reads the number from the state.
    patch({ .phone = phone, .isLoading = false, .pinJustReset = true });
    co_await lookupPhone();
    co_return result;
}

void OnboardingNotifier::clearPinJustReset()
{
    if (state_.pinJustReset)
        patch({ .pinJustReset = false });
}

// ---- Step moves.

void OnboardingNotifier::advanceFromIntro()
{
    patch({ .currentStep = OnboardingStep::phoneEntry, .clearError = true });
}

void OnboardingNotifier::retreatToWelcome()
{
    patch({ .currentStep = OnboardingStep::welcome, .clearError = true });
}

void OnboardingNotifier::retreatToIntro()
{
    patch({ .currentStep = OnboardingStep::intro, .clearError = true });
}

void OnboardingNotifier::advanceFromPersonalInfo()
{
    // The step moves before the draft is saved, so the draft names the business details and a
    // restart resumes there, not on the page just finished. The save runs in the background and
    // its failure does not hold the user back.
    patch({ .currentStep = OnboardingStep::businessDetails, .clearError = true });
    runDetached(service_->saveDraft(state_), "draft save");
}

void OnboardingNotifier::advanceFromBusinessDetails()
{
    patch({ .currentStep = OnboardingStep::pinSetup, .clearError = true });
    runDetached(service_->saveDraft(state_), "draft save");
}

void OnboardingNotifier::continueAsTeamMember()
{
    // Unlike the two moves above, this one saves no draft.
    patch({ .currentStep = OnboardingStep::pinSetup, .clearError = true });
}

void OnboardingNotifier::startOverFromTeamMember()
{
    // Empties what the invitation brought in, so none of it leaks into a registration as an owner.
    // The phone is not named, as the user goes on with the same number. A further member field
    // stored by applyLookup() would have to be emptied here too.
    patch({ .currentStep = OnboardingStep::newUserInfo,
        .isTeamMember = false,
        .teamMemberId = QString(),
        .teamOwnerUid = QString(),
        .inviteId = QString(),
        .memberEmail = QString(),
        .firstName = QString(),
        .lastName = QString(),
        .role = QString(),
        .businessName = QString(),
        .businessType = QString(),
        .businessId = QString(),
        .clearError = true });
}

void OnboardingNotifier::selectLoginBusiness(const QString& businessId)
{
    if (businessId == state_.businessId)
        return;
    // Only a business found by the look-up can be chosen. With "a" and "b" in the list, choosing
    // "b" copies its name, type, logo and id together, while an unknown id changes nothing.
    for (const BusinessSummary& b : state_.ownedBusinesses) {
        if (b.id != businessId)
            continue;
        patch({ .businessName = b.businessName,
            .businessType = b.businessType,
            .businessLogo = b.logoUrl.value_or(QString()),
            .businessId = b.id,
            .clearError = true });
        return;
    }
}

void OnboardingNotifier::selectLanguage(AppLanguage language)
{
    // A hook from the options replaces the default service call entirely, so it must do the whole
    // language change itself. The error is cleared below because its text is still in the old
    // language.
    if (options_.setAppLanguage)
        options_.setAppLanguage(language);
    else
        runDetached(LocalizationService::setLanguage(language), "language change");
    patch({ .language = language, .clearError = true });
}

// ---- Field setters.

void OnboardingNotifier::setPhone(const QString& v) { patch({ .phone = v, .clearError = true }); }
void OnboardingNotifier::setFirstName(const QString& v)
{
    patch({ .firstName = v, .clearError = true });
}
void OnboardingNotifier::setLastName(const QString& v)
{
    patch({ .lastName = v, .clearError = true });
}
void OnboardingNotifier::setEmail(const QString& v) { patch({ .email = v, .clearError = true }); }
void OnboardingNotifier::setCity(const QString& v) { patch({ .city = v, .clearError = true }); }
void OnboardingNotifier::setBusinessName(const QString& v)
{
    patch({ .businessName = v, .clearError = true });
}
void OnboardingNotifier::setBusinessType(const QString& v)
{
    patch({ .businessType = v, .clearError = true });
}
void OnboardingNotifier::setBusinessCountry(const QString& v)
{
    patch({ .businessCountry = v, .clearError = true });
}
void OnboardingNotifier::setBusinessRegion(const QString& v)
{
    patch({ .businessRegion = v, .clearError = true });
}
void OnboardingNotifier::setBusinessDistrict(const QString& v)
{
    patch({ .businessDistrict = v, .clearError = true });
}
void OnboardingNotifier::setWebsiteUrl(const QString& v)
{
    patch({ .websiteUrl = v, .clearError = true });
}
void OnboardingNotifier::setHasWebsite(bool v) { patch({ .hasWebsite = v, .clearError = true }); }
void OnboardingNotifier::setWebsiteInterest(bool v)
{
    patch({ .websiteInterest = v, .clearError = true });
}
void OnboardingNotifier::setPin(const QString& v) { patch({ .pin = v, .clearError = true }); }
void OnboardingNotifier::setConfirmPin(const QString& v)
{
    patch({ .confirmPin = v, .clearError = true });
}

// ---- Resets.

void OnboardingNotifier::reset()
{
    // Replaces the whole state and does not patch it, so each field returns to its default, the
    // language included. The stored draft is cleared as well; otherwise the next start could bring
    // the old answers back.
    replace(initialState(OnboardingStep::welcome));
    runDetached(service_->clearDraft(), "draft clearing");
}

void OnboardingNotifier::resetToPhoneEntry()
{
    // Drops the same data as reset() but lands on phone entry, so another number can be typed
    // without passing the welcome and intro steps.
    replace(initialState(OnboardingStep::phoneEntry));
    runDetached(service_->clearDraft(), "draft clearing");
}

} // namespace kivora

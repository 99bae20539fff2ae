// The onboarding state machine over a stand-in service: start states, the look-up branches and
// its time limit, verification, PIN sign-in, registration failures, resets and step moves.

#include "core/platform/cloud_exception.h"
#include "core/services/callable_function_exception.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "http_fakes.h"
#include "wait_for_task.h"

#include <gtest/gtest.h>

#include <coroutine>

namespace kivora {
namespace {

using test::ManualTimer;
using test::waitForTask;

// An answer the test gives later.
template <class T> struct Gate {
    // Either field being set ends the wait. Neither is emptied again, so a wait() begun after
    // open() gets a copy of the same answer at once.
    std::optional<T> value;
    std::exception_ptr error;
    // Room for one suspended coroutine only: a second wait() before open() would overwrite the
    // first handle, and that first coroutine would stay suspended.
    std::coroutine_handle<> waiter;

    // Suspends its caller until open() is called. It works through a pointer to this Gate, so the
    // Gate must outlive every coroutine still waiting on it.
    QCoro::Task<T> wait()
    {
        struct Awaiter {
            Gate* g;
            // An answer that is already there skips the suspension. Without this check a wait()
            // begun after open() would hang, as nobody would resume it.
            bool await_ready() const noexcept { return g->value || g->error; }
            void await_suspend(std::coroutine_handle<> h) noexcept { g->waiter = h; }
            void await_resume() const noexcept { }
        };
        co_await Awaiter { this };
        // The error is looked at before the value, so a Gate holding both fails. Rethrowing inside
        // the coroutine puts the exception in the task, where the awaiting code meets it.
        if (error)
            std::rethrow_exception(error);
        co_return *value;
    }
    // Resumes the waiter inside this call, so whatever the coroutine does up to its next
    // suspension has happened when open() returns.
    void open(T v)
    {
        // The value has to be in place before the resume, because the coroutine reads it straight
        // away.
        value = std::move(v);
        // The handle is taken out before it is resumed. The coroutine may call wait() again while
        // it runs, and clearing the field afterwards would wipe the new handle. With no waiter the
        // value simply stays for a later wait().
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

// A task that is finished as soon as it is made: QCoro tasks start running when called, and this
// one has nothing to suspend on.
template <class T> QCoro::Task<T> ready(T value)
{
    co_return value;
}

// A task that has already failed. The caller gets a task as usual and meets the exception at its
// co_await, the way a failed service call would show itself.
template <class T> QCoro::Task<T> failing(std::exception_ptr error)
{
    std::rethrow_exception(error);
    // Not reached, but a co_return is what makes this function a coroutine. Without it the
    // exception would leave the call itself and no task would exist. It also means T needs a
    // default constructor.
    co_return T {};
}

QCoro::Task<> done()
{
    co_return;
}

// Builds the error of a failed server function. The kind matters as much as the code:
// "email-already-in-use" gives the general registration text from here, but "This account already
// exists" when it comes from cloudError().
std::exception_ptr callableError(const char* code, QVariant details = {})
{
    return std::make_exception_ptr(CallableFunctionException(
        QString::fromLatin1(code), QStringLiteral("message"), std::move(details)));
}

std::exception_ptr cloudError(const char* code)
{
    return std::make_exception_ptr(
        CloudException(QString::fromLatin1(code), QStringLiteral("message")));
}

// Each override passes its call to a std::function member, which a test may replace between two
// steps to change the next answer. The defaults all succeed, so a test sets only the answers it
// cares about. Some overrides also note their arguments, for checks on what the notifier asked
// for.
class FakeService final : public OnboardingService {
public:
    // The base gets a null first argument and a preferences getter that aborts the process. A path
    // that reached for the preferences would therefore end the run at once instead of passing
    // unnoticed.
    FakeService()
        : OnboardingService(
            nullptr, []() -> PreferencesStore& { std::abort(); }, AuditLogService(CloudDocuments()))
    {
    }

    std::function<QCoro::Task<UserLookupResult>(QString)> lookup
        = [](QString) { return ready<UserLookupResult>(NewUser {}); };
    // The first field tells whether the phone already counts as verified, the second is the pin id
    // that verifyOtp() must send back. The default asks for a code, under id "p1".
    std::function<QCoro::Task<OnboardingRepository::OtpRequest>(QString)> send
        = [](QString) { return ready(OnboardingRepository::OtpRequest { false, "p1" }); };
    std::function<QCoro::Task<bool>()> verify = [] { return ready(true); };
    std::function<QCoro::Task<>()> login = [] { return done(); };
    std::function<QCoro::Task<QString>()> registration = [] { return ready(QStringLiteral("b9")); };
    std::function<QCoro::Task<>()> teamSetup = [] { return done(); };
    std::function<QCoro::Task<PinResetCodeConfirmResult>()> confirmCode
        = [] { return ready(PinResetCodeConfirmResult { PinResetCodeConfirmStatus::ok, {} }); };

    // Look-ups, verifications and sign-ins in the order they were made, each with one argument,
    // such as "lookup:0712345678" or "login:b1". Sending a code, registration and the draft calls
    // leave no entry here.
    QStringList calls;
    bool lastConsume = false;
    // Empty until a draft is saved; a later save replaces the earlier one.
    std::optional<OnboardingState> savedDraft;
    int clears = 0;
    OnboardingRepository::TeamMemberSetup lastSetup;

    QCoro::Task<UserLookupResult> lookupPhone(QString phone) override
    {
        // Noted before the answer is made, so a look-up that fails or hangs is counted too.
        calls << QStringLiteral("lookup:") + phone;
        return lookup(phone);
    }
    QCoro::Task<OnboardingRepository::OtpRequest> sendOtp(QString phone) override
    {
        return send(phone);
    }
    QCoro::Task<bool> verifyOtp(QString, QString, QString pinId) override
    {
        // Only the pin id is kept, which shows which of several sent codes the notifier is using.
        // The typed code is ignored: the outcome comes from the verify member alone.
        calls << QStringLiteral("verify:") + pinId;
        return verify();
    }
    QCoro::Task<> loginWithPin(
        QString businessId, QString, QString, QString, QString, bool consume) override
    {
        calls << QStringLiteral("login:") + businessId;
        // Kept from the latest sign-in only, so a check on it has to follow the sign-in it is
        // about.
        lastConsume = consume;
        return login();
    }
    QCoro::Task<QString> saveAndCompleteNewUser(OnboardingState) override { return registration(); }
    QCoro::Task<> setupTeamMemberPin(OnboardingRepository::TeamMemberSetup s) override
    {
        // The whole request is kept, so a test can compare each field the notifier filled in.
        lastSetup = s;
        return teamSetup();
    }
    QCoro::Task<PinResetCodeConfirmResult> confirmPinResetCode(QString, QString, QString) override
    {
        return confirmCode();
    }
    QCoro::Task<> saveDraft(OnboardingState s) override
    {
        savedDraft = s;
        return done();
    }
    QCoro::Task<> clearDraft() override
    {
        ++clears;
        return done();
    }
};

// Holds the service and the timer beside the notifier, so a test can change answers and fire time
// limits while the notifier runs. Being a ManualTimer, the timer lets limits pass when the test
// calls fireAll(), not by the clock.
struct Fixture : ::testing::Test {
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::unique_ptr<OnboardingNotifier> notifier;

    // Has to come before state() or any use of notifier, which is null until then. The three
    // bootstrap values are, in order: onboarding complete, start at phone entry, and the saved
    // draft.
    OnboardingNotifier& make(OnboardingNotifier::Bootstrap bootstrap = {})
    {
        OnboardingNotifier::Options options;
        options.timer = timer;
        // An empty callback, so selectLanguage() changes the state without touching a real app
        // language.
        options.setAppLanguage = [](AppLanguage) { };
        notifier = std::make_unique<OnboardingNotifier>(service, std::move(bootstrap), options);
        return *notifier;
    }
    const OnboardingState& state() const { return notifier->state(); }
};

using OnboardingNotifierTest = Fixture;

// An invited member named by two words.
TeamMemberPending juma()
{
    // Email, invite id and business name are left unset; a test that needs one adds it.
    TeamMemberPending member;
    member.memberId = QStringLiteral("m1");
    member.name = QStringLiteral("Juma Ali");
    member.businessId = QStringLiteral("b1");
    return member;
}

// Covers the order of precedence among the three start values. startState() is static, so no
// notifier is made here.
TEST_F(OnboardingNotifierTest, StartStateFollowsTheStartValues)
{
    // The draft differs from the welcome state in both step and business name, so a case that
    // should ignore it shows a leak in either field.
    OnboardingDraft draft;
    draft.step = OnboardingStep::pinSetup;
    draft.businessName = QStringLiteral("Duka");
    struct Case {
        const char* name;
        OnboardingNotifier::Bootstrap bootstrap;
        OnboardingStep step;
        bool complete;
        QString businessName;
    } cases[] = {
        { "nothing", {}, OnboardingStep::welcome, false, {} },
        { "complete, signed in", { true, false, {} }, OnboardingStep::welcome, true, {} },
        { "complete with a draft ignores it", { true, false, draft }, OnboardingStep::welcome, true,
            {} },
        { "phone entry beats the draft", { false, true, draft }, OnboardingStep::phoneEntry, false,
            {} },
        { "draft resumes", { false, false, draft }, OnboardingStep::pinSetup, false,
            QStringLiteral("Duka") },
    };
    for (const Case& c : cases) {
        const OnboardingState s = OnboardingNotifier::startState(c.bootstrap);
        EXPECT_EQ(s.currentStep, c.step) << c.name;
        EXPECT_EQ(s.isComplete, c.complete) << c.name;
        EXPECT_EQ(s.businessName, c.businessName) << c.name;
        // Holds for the resumed draft as well: it returns to the PIN step with its business name
        // but with an empty PIN.
        EXPECT_TRUE(s.pin.isEmpty()) << c.name;
    }
}

// Three kinds of result go through one notifier in turn. Each branch must therefore also undo the
// flags of the one before, which a new notifier for each kind would not show.
TEST_F(OnboardingNotifierTest, LookupTakesTheBranchOfTheResult)
{
    make();
    notifier->setPhone(QStringLiteral("0712345678"));
    // A name typed before the look-up, which the names found on the server then replace.
    notifier->setFirstName(QStringLiteral("Typed"));

    ReturningUser returning;
    returning.userId = QStringLiteral("u1");
    returning.firstName = QStringLiteral("Asha");
    returning.businessId = QStringLiteral("b1");
    returning.businesses = { { QStringLiteral("b1"), QStringLiteral("Duka"), {}, std::nullopt } };
    // The lambda refers to the local variable, so the later change to phoneVerified reaches the
    // next look-up without a new lambda.
    service->lookup = [&](QString) { return ready<UserLookupResult>(returning); };
    waitForTask(notifier->lookupPhone());
    EXPECT_EQ(state().currentStep, OnboardingStep::pinLogin);
    EXPECT_TRUE(state().isReturningUser);
    EXPECT_EQ(state().existingUserId, QStringLiteral("u1"));
    EXPECT_TRUE(state().otpRequiredForLogin); // never verified
    EXPECT_FALSE(state().isLoading);

    // The same user with a verified phone. The flag has to be worked out again on each look-up,
    // going from true to false here.
    returning.phoneVerified = true;
    waitForTask(notifier->lookupPhone());
    EXPECT_FALSE(state().otpRequiredForLogin);

    TeamMemberPending member;
    member.memberId = QStringLiteral("m1");
    // A single word, so the first name becomes "Juma" and the last name is empty.
    member.name = QStringLiteral("Juma");
    member.inviteId = QStringLiteral("i1");
    service->lookup = [&](QString) { return ready<UserLookupResult>(member); };
    waitForTask(notifier->lookupPhone());
    EXPECT_EQ(state().currentStep, OnboardingStep::teamMemberSetup);
    EXPECT_TRUE(state().isTeamMember);
    EXPECT_FALSE(state().isReturningUser);
    EXPECT_EQ(state().firstName, QStringLiteral("Juma"));
    EXPECT_EQ(state().lastName, QString());
    EXPECT_EQ(state().inviteId, QStringLiteral("i1"));

    service->lookup = [](QString) { return ready<UserLookupResult>(NewUser {}); };
    waitForTask(notifier->lookupPhone());
    EXPECT_EQ(state().currentStep, OnboardingStep::newUserInfo);
    EXPECT_FALSE(state().isTeamMember);
    EXPECT_EQ(state().firstName, QStringLiteral("Juma")); // names stay
    // The number reaches the service just as setPhone() got it, with its leading zero.
    EXPECT_EQ(service->calls.front(), QStringLiteral("lookup:0712345678"));
}

// Two things must hold: the waiting call ends with an error when the limit passes, and an answer
// that comes afterwards changes nothing.
TEST_F(OnboardingNotifierTest, LookupTimeLimitDropsTheLateAnswer)
{
    // Starts at phone entry, the step that has to survive both the time limit and the late answer.
    make({ false, true, {} });
    Gate<UserLookupResult> gate;
    service->lookup = [&](QString) { return gate.wait(); };
    // The call runs at once up to the suspension in gate.wait(). The timer entry and the loading
    // flag can thus be checked without running an event loop.
    QCoro::Task<> running = notifier->lookupPhone();
    // Stops the test on a wrong count, since the next line reads element 0.
    ASSERT_EQ(timer->pending.size(), 1u);
    EXPECT_EQ(timer->pending[0].delay, std::chrono::seconds(15));
    EXPECT_TRUE(state().isLoading);
    timer->fireAll();
    // Finishes although the gate is still closed: the time limit alone ends the operation.
    waitForTask(std::move(running));
    EXPECT_EQ(state().errorMessage,
        QStringLiteral("The server is taking too long. Check your connection and try again."));
    EXPECT_EQ(state().currentStep, OnboardingStep::phoneEntry);

    ReturningUser late;
    late.userId = QStringLiteral("late");
    // The late answer names a returning user, which would move the step to pinLogin and fill
    // existingUserId if it were applied. It is delivered inside open(), so the checks can follow
    // directly.
    gate.open(late);
    EXPECT_EQ(state().currentStep, OnboardingStep::phoneEntry);
    EXPECT_TRUE(state().existingUserId.isEmpty());
}

TEST_F(OnboardingNotifierTest, LookupFailuresKeepTheStepAndSayWhy)
{
    // Two codes, one of each exception type, mean that the server was not reached; the rest share
    // the general text. The std::invalid_argument stands for a reply that cannot be read, the
    // exception lookupResultFrom() throws for an empty reply.
    struct Case {
        std::exception_ptr error;
        const char* text;
    } cases[] = {
        { callableError("unavailable"),
            "Unable to reach the server. Check your network and try again." },
        { cloudError("network-request-failed"),
            "Unable to reach the server. Check your network and try again." },
        { callableError("internal"),
            "Could not look up your account. Check your connection and try again." },
        { std::make_exception_ptr(std::invalid_argument("shape")),
            "Could not look up your account. Check your connection and try again." },
    };
    make({ false, true, {} });
    for (const Case& c : cases) {
        service->lookup = [&](QString) { return failing<UserLookupResult>(c.error); };
        waitForTask(notifier->lookupPhone());
        EXPECT_EQ(state().errorMessage, QString::fromLatin1(c.text));
        EXPECT_EQ(state().currentStep, OnboardingStep::phoneEntry);
        EXPECT_FALSE(state().isLoading);
    }
}

// Follows the pin id through sending and checking: "p1" is replaced by "p2", stays through a
// failed send, and is then used by verifyOtp().
TEST_F(OnboardingNotifierTest, SendAndVerifyCode)
{
    make();
    EXPECT_TRUE(waitForTask(notifier->sendOtp()));
    EXPECT_EQ(state().otpPinId, QStringLiteral("p1"));
    EXPECT_FALSE(state().otpVerified);

    service->send = [](QString) { return ready(OnboardingRepository::OtpRequest { true, "p2" }); };
    EXPECT_TRUE(waitForTask(notifier->sendOtp()));
    EXPECT_TRUE(state().otpVerified); // an unused verification still stands

    // The server refuses to send another code. The earlier request must stay usable, so its pin id
    // is kept.
    service->send = [](QString) {
        return failing<OnboardingRepository::OtpRequest>(callableError("resource-exhausted"));
    };
    EXPECT_FALSE(waitForTask(notifier->sendOtp()));
    EXPECT_EQ(state().errorMessage,
        QStringLiteral("Too many attempts. Please wait a few minutes and try again."));
    EXPECT_EQ(state().otpPinId, QStringLiteral("p2"));

    // A wrong code is a normal false result, not an exception, yet it still has to leave a text
    // for the user.
    service->verify = [] { return ready(false); };
    EXPECT_FALSE(waitForTask(notifier->verifyOtp(QStringLiteral("000000"))));
    EXPECT_EQ(state().errorMessage, QStringLiteral("Incorrect code. Please try again."));
    EXPECT_EQ(service->calls.last(), QStringLiteral("verify:p2"));

    // The same code as for the failed send, but another text: here the user has to request a new
    // code, not just wait.
    service->verify = [] { return failing<bool>(callableError("resource-exhausted")); };
    EXPECT_FALSE(waitForTask(notifier->verifyOtp(QStringLiteral("000000"))));
    EXPECT_EQ(state().errorMessage,
        QStringLiteral("Too many attempts. Please request a new code and try again."));
}

// Sign-in errors of both exception types, then a success, then a user whose phone is verified. The
// notifier is the same throughout, so the success also has to clear the last error.
TEST_F(OnboardingNotifierTest, PinSignInCompletesOrSaysWhyInTheStatesLanguage)
{
    make();
    // phoneVerified stays false, so the notifier must ask the sign-in to consume the phone
    // verification.
    ReturningUser returning;
    returning.userId = QStringLiteral("u1");
    returning.businessId = QStringLiteral("b1");
    service->lookup = [&](QString) { return ready<UserLookupResult>(returning); };
    waitForTask(notifier->lookupPhone());
    // From here on the error texts are expected in Swahili, which shows that they follow the
    // language in the state.
    notifier->selectLanguage(AppLanguage::swahili);

    struct Case {
        std::exception_ptr error;
        const char* text;
        // True for the server function failures, false for the cloud sign-in ones. After a wrong
        // PIN, for example, the user can try again without a new code.
        bool dropsVerification;
    } cases[] = {
        { cloudError("wrong-password"), "PIN si sahihi. Tafadhali jaribu tena.", false },
        { cloudError("invalid-credential"), "PIN si sahihi. Tafadhali jaribu tena.", false },
        { cloudError("too-many-requests"), "Majaribio mengi. Subiri kidogo kisha ujaribu tena.",
            false },
        { cloudError("user-disabled"), "Kuingia kumeshindwa. Jaribu tena.", false },
        { callableError("failed-precondition"),
            "Uthibitisho wa namba ya simu umeisha muda. Tafadhali thibitisha namba yako tena.",
            true },
        { callableError("internal"), "Kuingia kumeshindwa. Tafadhali jaribu tena.", true },
    };
    for (const Case& c : cases) {
        // Verified anew on each pass, because a failure of the server function clears the flag.
        // The assertion below makes sure the later check starts from true.
        waitForTask(notifier->verifyOtp(QStringLiteral("123456")));
        ASSERT_TRUE(state().otpVerified);
        // The error is copied into the lambda, which service->login holds while the task runs. The
        // co_return makes the lambda a coroutine, so the exception lands in the task.
        service->login = [err = c.error]() -> QCoro::Task<> {
            std::rethrow_exception(err);
            co_return;
        };
        waitForTask(notifier->loginWithPin(QStringLiteral("1234")));
        EXPECT_EQ(state().errorMessage, QString::fromUtf8(c.text));
        EXPECT_EQ(state().otpVerified, !c.dropsVerification) << c.text;
        EXPECT_EQ(state().currentStep, OnboardingStep::pinLogin);
        EXPECT_FALSE(state().isComplete);
        EXPECT_TRUE(service->lastConsume); // never verified: the sign-in consumes it
    }

    service->login = [] { return done(); };
    waitForTask(notifier->loginWithPin(QStringLiteral("1234")));
    EXPECT_EQ(state().currentStep, OnboardingStep::success);
    EXPECT_TRUE(state().isComplete);
    EXPECT_EQ(state().pin, QStringLiteral("1234"));
    EXPECT_FALSE(state().errorMessage.has_value());
    EXPECT_EQ(service->calls.last(), QStringLiteral("login:b1"));

    // Read by the next look-up through the reference in the lambda. With the phone already
    // verified, the sign-in has no verification to consume.
    returning.phoneVerified = true;
    waitForTask(notifier->lookupPhone());
    waitForTask(notifier->loginWithPin(QStringLiteral("1234")));
    EXPECT_FALSE(service->lastConsume);
}

// Each failure keeps the step and ends loading. Only the failed precondition drops the phone
// verification; with the others the user can retry straight away.
TEST_F(OnboardingNotifierTest, RegistrationFailuresKeepTheStep)
{
    struct Case {
        std::exception_ptr error;
        const char* text;
        bool dropsVerification;
    } cases[] = {
        { callableError("failed-precondition"),
            "Phone verification expired. Please verify your number again.", true },
        { cloudError("permission-denied"),
            "Your account was created, but the app could not save your profile data. Please try "
            "again.",
            false },
        { cloudError("unavailable"),
            "No internet connection. Please connect to the internet to continue and try again.",
            false },
        { cloudError("deadline-exceeded"), "Firestore is temporarily unavailable. Please try again.",
            false },
        { cloudError("email-already-in-use"),
            "This account already exists. Go back and sign in with your PIN.", false },
        { callableError("email-already-in-use"), "Could not create your account. Please try again.",
            false },
        { std::make_exception_ptr(std::runtime_error("x")),
            "Could not create your account. Please try again.", false },
    };
    // A draft puts the notifier at the PIN step directly, without a walk through the earlier
    // steps.
    OnboardingDraft draft;
    draft.step = OnboardingStep::pinSetup;
    make({ false, false, draft });
    for (const Case& c : cases) {
        // Answers that the phone is already verified, which sets otpVerified with no code typed.
        // It is repeated on each pass because the first case clears the flag.
        service->send = [](QString) {
            return ready(OnboardingRepository::OtpRequest { true, "p" });
        };
        waitForTask(notifier->sendOtp());
        service->registration = [err = c.error]() -> QCoro::Task<QString> {
            std::rethrow_exception(err);
            co_return QString();
        };
        waitForTask(notifier->saveAndComplete());
        EXPECT_EQ(state().errorMessage, QString::fromLatin1(c.text));
        EXPECT_EQ(state().otpVerified, !c.dropsVerification) << c.text;
        EXPECT_EQ(state().currentStep, OnboardingStep::pinSetup);
        EXPECT_FALSE(state().isLoading);
    }
    // A retry after all the failures. The id returned by the service becomes the business of the
    // state.
    service->registration = [] { return ready(QStringLiteral("b9")); };
    waitForTask(notifier->saveAndComplete());
    EXPECT_EQ(state().businessId, QStringLiteral("b9"));
    EXPECT_EQ(state().currentStep, OnboardingStep::success);
    EXPECT_TRUE(state().isComplete);
}

// The email typed on the set-up screen wins over the one in the invitation, and the service gets
// the name as a whole, not only its first word.
TEST_F(OnboardingNotifierTest, MemberSetUpSendsTheTypedEmailAndTheFullName)
{
    make();
    TeamMemberPending member = juma();
    member.email = QStringLiteral("invited@x.tz");
    service->lookup = [&](QString) { return ready<UserLookupResult>(member); };
    waitForTask(notifier->lookupPhone());
    // Comes after the look-up, so the typed value replaces whatever the invitation brought.
    notifier->setEmail(QStringLiteral("typed@x.tz"));
    notifier->continueAsTeamMember();
    waitForTask(notifier->saveTeamMemberPin(QStringLiteral("4321")));
    EXPECT_EQ(service->lastSetup.email, QStringLiteral("typed@x.tz"));
    EXPECT_EQ(service->lastSetup.name, QStringLiteral("Juma Ali"));
    EXPECT_EQ(service->lastSetup.memberId, QStringLiteral("m1"));
    EXPECT_EQ(service->lastSetup.pin, QStringLiteral("4321"));
    EXPECT_EQ(state().currentStep, OnboardingStep::success);
}

// Choosing another of the owner's businesses changes the sign-in target. Choosing the current one
// or an unknown id must leave the whole state as it was.
TEST_F(OnboardingNotifierTest, LoginBusinessChoice)
{
    make();
    ReturningUser owner;
    owner.businessId = QStringLiteral("b1");
    owner.businessName = QStringLiteral("Alpha");
    owner.logoUrl = QStringLiteral("https://x/a.png");
    owner.businesses = { { QStringLiteral("b1"), QStringLiteral("Alpha"), {}, owner.logoUrl },
        { QStringLiteral("b2"), QStringLiteral("Beta"), QStringLiteral("shop"), std::nullopt } };
    service->lookup = [&](QString) { return ready<UserLookupResult>(owner); };
    waitForTask(notifier->lookupPhone());
    // A failed sign-in leaves an error in the state, so that the checks below can tell an ignored
    // choice from one that clears it.
    service->login = []() -> QCoro::Task<> {
        throw CloudException(QStringLiteral("wrong-password"), QString());
        co_return;
    };
    waitForTask(notifier->loginWithPin(QStringLiteral("1111")));
    // A copy, not a reference: it must keep the state from before the two choices.
    const OnboardingState withError = state();
    notifier->selectLoginBusiness(QStringLiteral("b1"));
    notifier->selectLoginBusiness(QStringLiteral("nope"));
    EXPECT_EQ(state(), withError); // not even the error goes

    // A real change takes over id and type, drops the error, and empties the logo. Beta has no
    // logo, so Alpha's must not stay behind.
    notifier->selectLoginBusiness(QStringLiteral("b2"));
    EXPECT_EQ(state().businessId, QStringLiteral("b2"));
    EXPECT_EQ(state().businessType, QStringLiteral("shop"));
    EXPECT_EQ(state().businessLogo, QString());
    EXPECT_FALSE(state().errorMessage.has_value());
}

// An invited person may decline and register a business instead. The data of the invitation goes,
// while the phone and its verification stay, so no second code is needed.
TEST_F(OnboardingNotifierTest, StartingOverKeepsTheVerifiedPhone)
{
    make();
    TeamMemberPending member = juma();
    member.businessName = QStringLiteral("Duka");
    service->lookup = [&](QString) { return ready<UserLookupResult>(member); };
    notifier->setPhone(QStringLiteral("0712345678"));
    waitForTask(notifier->lookupPhone());
    // Works without sendOtp(), since the fake accepts any code with any pin id.
    waitForTask(notifier->verifyOtp(QStringLiteral("123456")));
    notifier->startOverFromTeamMember();
    EXPECT_EQ(state().currentStep, OnboardingStep::newUserInfo);
    EXPECT_FALSE(state().isTeamMember);
    EXPECT_TRUE(state().teamMemberId.isEmpty());
    EXPECT_TRUE(state().businessId.isEmpty());
    EXPECT_TRUE(state().firstName.isEmpty());
    EXPECT_TRUE(state().otpVerified);
    EXPECT_EQ(state().phone, QStringLiteral("0712345678"));

    // Two advances lead from personal info through business details to PIN set-up. Each field is
    // set before the advance that leaves its screen.
    notifier->setFirstName(QStringLiteral("Asha"));
    notifier->advanceFromPersonalInfo();
    notifier->setBusinessName(QStringLiteral("Duka"));
    notifier->advanceFromBusinessDetails();
    EXPECT_EQ(state().currentStep, OnboardingStep::pinSetup);
    // Stops the test when nothing was saved, because the next lines read the draft.
    ASSERT_TRUE(service->savedDraft);
    // The draft holds the step just entered, not the one left, so resuming it would open PIN
    // set-up.
    EXPECT_EQ(service->savedDraft->currentStep, OnboardingStep::pinSetup);
    EXPECT_EQ(service->savedDraft->businessName, QStringLiteral("Duka"));
    EXPECT_TRUE(state().otpVerified);
}

// A wrong code must report the remaining attempts and change no reset flag. A right one sets
// pinJustReset and loads the user again.
TEST_F(OnboardingNotifierTest, CodeResetOutcomes)
{
    make();
    ReturningUser returning;
    returning.userId = QStringLiteral("u1");
    service->lookup = [&](QString) { return ready<UserLookupResult>(returning); };
    waitForTask(notifier->lookupPhone());

    service->confirmCode = [] {
        return ready(PinResetCodeConfirmResult { PinResetCodeConfirmStatus::wrongCode, 3 });
    };
    const auto wrong = waitForTask(
        notifier->confirmPinResetCode(QStringLiteral("111111"), QStringLiteral("2222")));
    EXPECT_EQ(wrong.status, PinResetCodeConfirmStatus::wrongCode);
    EXPECT_EQ(wrong.remainingAttempts, 3);
    EXPECT_FALSE(state().pinJustReset);
    EXPECT_FALSE(state().isLoading);
    // Counted after the wrong code and before the right one, so the check below sees only what the
    // successful reset adds.
    const qsizetype lookups = service->calls.filter(QStringLiteral("lookup:")).size();

    service->confirmCode = [] {
        return ready(PinResetCodeConfirmResult { PinResetCodeConfirmStatus::ok, {} });
    };
    // Changes what the next look-up returns. "Fresh" can reach the state only if the reset really
    // asks the service again.
    returning.firstName = QStringLiteral("Fresh");
    waitForTask(notifier->confirmPinResetCode(QStringLiteral("123456"), QStringLiteral("2222")));
    EXPECT_TRUE(state().pinJustReset);
    EXPECT_EQ(state().firstName, QStringLiteral("Fresh"));
    EXPECT_EQ(service->calls.filter(QStringLiteral("lookup:")).size(), lookups + 1);
    notifier->clearPinJustReset();
    EXPECT_FALSE(state().pinJustReset);
}

// The state changes while an operation is suspended. The operation has to write onto the state as
// it is when the answer comes; a copy taken at its start would bring the phone number back.
TEST_F(OnboardingNotifierTest, ResetDuringAnOperationKeepsTheResetState)
{
    make();
    notifier->setPhone(QStringLiteral("0712345678"));
    Gate<UserLookupResult> gate;
    service->lookup = [&](QString) { return gate.wait(); };
    QCoro::Task<> running = notifier->lookupPhone();
    // Runs while the look-up waits in the gate. It empties the phone at once and clears the stored
    // draft as well.
    notifier->resetToPhoneEntry();
    EXPECT_EQ(service->clears, 1);
    EXPECT_TRUE(state().phone.isEmpty());
    gate.open(NewUser {});
    waitForTask(std::move(running));
    // The operation's own fields land, on the state the reset left.
    EXPECT_EQ(state().currentStep, OnboardingStep::newUserInfo);
    EXPECT_TRUE(state().phone.isEmpty());
    EXPECT_FALSE(state().isLoading);

    // A full reset has to equal the initial state in every compared field, and it clears the draft
    // a second time.
    notifier->reset();
    EXPECT_EQ(state(), OnboardingNotifier::initialState());
    EXPECT_EQ(service->clears, 2);
}

TEST_F(OnboardingNotifierTest, EveryChangeIsSignalledOnce)
{
    make();
    int changes = 0;
    // Connected after make(), so only changes from here on are counted. The connection belongs to
    // this notifier; another make() would lose it.
    QObject::connect(notifier.get(), &OnboardingNotifier::changed, [&] { ++changes; });
    notifier->setCity(QStringLiteral("Arusha"));
    // The same value again: the state stays equal, so no signal is sent.
    notifier->setCity(QStringLiteral("Arusha"));
    EXPECT_EQ(changes, 1);
    // The flag is already false, so clearing it is no change either.
    notifier->clearPinJustReset();
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace kivora

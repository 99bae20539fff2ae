// Sign-up, sign-in, PIN reset and member set-up through the onboarding notifier, headless, on an
// in-process stand-in whose SMS codes are read from its dev outbox.

#include "cloud_admin.h"
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "core/data/memory_preferences_store.h"
#include "core/platform/cloud_exception.h"
#include "core/platform/write_batch.h"
#include "dev_outbox.h"
#include "features/auth/domain/pin_auth_password.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "firestore_value.h"
#include "phone/phone_number_utils.h"
#include "wait_for_task.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// Typed with spaces and a leading 0; the server stores this number as 255712345678, so the tests
// also cover the conversion.
const QString kOwnerPhone = QStringLiteral("0712 345 678");

// The real repository, whose owner documents can be made to fail.
class FlakyRepository final : public OnboardingRepository {
public:
    using OnboardingRepository::OnboardingRepository;
    // Read when saveNewOwner runs, so a test can switch it between two attempts on the same
    // repository.
    bool failOwnerDocuments = false;
    // This is a coroutine, so the exception is kept in the task and reaches the caller at its
    // co_await, as a refusal from the server would. The state and uid are taken by value and so
    // stay alive in the coroutine frame across the suspension.
    QCoro::Task<QString> saveNewOwner(OnboardingState state, QString uid) const override
    {
        if (failOwnerDocuments)
            throw CloudException(QStringLiteral("permission-denied"), QStringLiteral("refused"));
        co_return co_await OnboardingRepository::saveNewOwner(std::move(state), std::move(uid));
    }
};

// One program instance: cloud clients, preferences and an onboarding notifier over them.
struct App {
    explicit App(const QUrl& base)
        : clients(base)
    {
        // The repository keeps working through the auth client and the network manager of this
        // App, so both have to outlive it.
        repository = std::make_shared<FlakyRepository>(
            clients.documents(), &clients.auth(), clients.functions(network));
        // The service asks for the preferences through a callable that captures this, so an App
        // has to stay at its address for as long as the service lives.
        service = std::make_shared<OnboardingService>(
            repository, [this]() -> PreferencesStore& { return prefs; },
            AuditLogService(clients.documents()));
    }

    // Stands for a restart of the program: the old notifier is destroyed, while the session, the
    // preferences and the service stay. A reference returned by an earlier call dangles
    // afterwards, so a test takes the new one and leaves the old alone.
    OnboardingNotifier& start(OnboardingNotifier::Bootstrap bootstrap = { false, true, {} })
    {
        OnboardingNotifier::Options options;
        // The language setter does nothing, which keeps the notifier from changing the language of
        // the whole test process.
        options.setAppLanguage = [](AppLanguage) { };
        notifier = std::make_unique<OnboardingNotifier>(service, std::move(bootstrap), options);
        return *notifier;
    }
    // Needs an earlier start(), since the notifier is null until then.
    const OnboardingState& state() const { return notifier->state(); }
    // Reads with this App's own client, hence as whoever is signed in at that moment, and turns a
    // missing document into nullopt.
    std::optional<QVariantMap> doc(const QString& path)
    {
        const DocumentSnapshot snap = waitForTask(clients.documents().doc(path).get());
        return snap.exists() ? std::optional(snap.data()) : std::nullopt;
    }

    // Members are destroyed from the last to the first: the notifier goes before the service, and
    // the service and repository before the preferences, clients and network they point into. Keep
    // this order when adding a member.
    QNetworkAccessManager network;
    CloudClientSet clients;
    // Survives start(), so the completion flag and the draft written by one notifier are seen by
    // the next.
    MemoryPreferencesStore prefs;
    std::shared_ptr<FlakyRepository> repository;
    std::shared_ptr<OnboardingService> service;
    std::unique_ptr<OnboardingNotifier> notifier;
};

// Each test gets its own directory, server and App, so accounts, messages and preferences do not
// carry over from one test to another. The helpers drive the notifier in the order of the screens;
// a failed ASSERT inside one of them leaves only that helper, and the calling test runs on.
class OnboardingCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test values of the PIN-derived password's secrets (never those of a real back end).
        qputenv("KIVORA_PIN_PEPPER", "Kivora::login::v1::2024::0123456789abcdef");
        // Both variables are set before the App exists, and the same values serve sign-up, sign-in
        // and the password a test builds itself. A different value between two of these would make
        // the same PIN give another password.
        qputenv("KIVORA_PIN_AFFIX", "Ab3!");
        ASSERT_TRUE(dir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir_.path();
        // Without the outbox codeFor would find no message, and no phone could be verified.
        options.devOutbox = true;
        server_ = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
        // The base URL is asked for after start() has succeeded. A fatal failure further up skips
        // the test body but still runs TearDown, where resetting an empty pointer does nothing.
        app_ = std::make_unique<App>(server_->baseUrl());
    }
    void TearDown() override
    {
        // The clients go first, then the events they left in the queue are handled, and the server
        // stops last, so nothing still talks to a server that is gone.
        app_.reset();
        QCoreApplication::processEvents();
        server_.reset();
    }

    // The six digits of the newest message to the phone.
    QString codeFor(const QString& phone)
    {
        // The lookup uses the canonical number, so 0754 000 222 and 0754000222 find the same
        // messages.
        const auto list = cloud::DevOutbox(dir_.path() + QStringLiteral("/dev-outbox"))
                              .messages(PhoneNumberUtils::canonical(phone));
        // No message gives an empty code rather than a read past the end of the list.
        if (list.empty())
            return {};
        // The word boundaries demand a run of exactly six digits, so a twelve-digit phone number
        // in the text is not cut into a code.
        static const QRegularExpression digits(QStringLiteral("\\b(\\d{6})\\b"));
        // The last entry is the newest, which matters when one number has received a sign-up code
        // and later a reset code. Without a match captured(1) is an empty string.
        return digits.match(list.back().text).captured(1);
    }
    // The code goes to the number already set in the notifier; the phone argument only picks the
    // outbox messages, so both have to name the same number.
    void verifyPhone(OnboardingNotifier& n, const QString& phone)
    {
        ASSERT_TRUE(waitForTask(n.sendOtp())) << n.state().errorMessage.value_or(QString()).toStdString();
        ASSERT_TRUE(waitForTask(n.verifyOtp(codeFor(phone))));
        ASSERT_TRUE(n.state().otpVerified);
    }
    // Runs a whole sign-up on a new notifier and leaves the owner signed in. Callers rely on that
    // when they read currentUser() straight afterwards, and sign out themselves when they need a
    // returning user.
    void registerOwner(App& app, const QString& phone, const QString& pin)
    {
        OnboardingNotifier& n = app.start();
        n.setPhone(phone);
        waitForTask(n.lookupPhone());
        // An unknown number has to lead to the new-user step; a number that already has an owner
        // would lead to pinLogin and make the setters below pointless.
        ASSERT_EQ(n.state().currentStep, OnboardingStep::newUserInfo)
            << n.state().errorMessage.value_or(QString()).toStdString();
        n.setFirstName(QStringLiteral("Asha"));
        n.setLastName(QStringLiteral("Bakari"));
        n.advanceFromPersonalInfo();
        n.setBusinessName(QStringLiteral("Duka la Asha"));
        n.setBusinessType(QStringLiteral("retail"));
        n.advanceFromBusinessDetails();
        verifyPhone(n, phone);
        n.setPin(pin);
        n.setConfirmPin(pin);
        waitForTask(n.saveAndComplete());
        ASSERT_EQ(n.state().currentStep, OnboardingStep::success)
            << n.state().errorMessage.value_or(QString()).toStdString();
    }
    // Ends the session of the auth client alone: the local preferences and the documents on the
    // server stay as they were.
    void signOut(App& app) { waitForTask(app.clients.auth().signOut()); }
    // A new owner's answers up to a verified phone and a chosen PIN.
    void reachPinSetup(OnboardingNotifier& n)
    {
        // The last name, the business type and the PIN confirmation are left out on purpose of
        // brevity: tests built on this helper still expect saveAndComplete to succeed.
        n.setPhone(kOwnerPhone);
        waitForTask(n.lookupPhone());
        n.setFirstName(QStringLiteral("Asha"));
        n.advanceFromPersonalInfo();
        n.setBusinessName(QStringLiteral("Duka"));
        n.advanceFromBusinessDetails();
        verifyPhone(n, kOwnerPhone);
        n.setPin(QStringLiteral("1234"));
    }

    // Declared first and so removed last, after the server that keeps its data and outbox in it.
    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
    std::unique_ptr<App> app_;
};

// Three visits by one owner to the same server and App, each on a new notifier: sign-up, return
// with the PIN, and return with a forgotten PIN.
TEST_F(OnboardingCloudTest, OwnerSignsUpSignsInAndResetsThePinBySms)
{
    registerOwner(*app_, kOwnerPhone, QStringLiteral("1234"));
    // Copied now, because the next start() destroys the notifier whose state holds it.
    const QString businessId = app_->state().businessId;
    const QString uid = app_->clients.auth().currentUser()->uid;
    const auto user = app_->doc(QStringLiteral("users/") + uid);
    ASSERT_TRUE(user);
    // The leading 0 of 0712 345 678 gives way to 255 and the spaces go, which makes 255712345678,
    // stored without a plus.
    EXPECT_EQ(user->value(QStringLiteral("phone")).toString(), QStringLiteral("255712345678"));
    EXPECT_EQ(user->value(QStringLiteral("selectedBusinessId")).toString(), businessId);
    EXPECT_EQ(app_->doc(QStringLiteral("businesses/") + businessId)->value(QStringLiteral("ownerUid")), uid);
    // A completed sign-up sets the local flag and removes the draft; a failed one keeps the draft,
    // as a later test checks.
    EXPECT_EQ(app_->prefs.getBool(OnboardingService::completeKey), true);
    EXPECT_FALSE(OnboardingService::loadDraft(app_->prefs));

    // Signed out, the number comes back as a returning owner and the PIN opens it.
    signOut(*app_);
    OnboardingNotifier& n = app_->start();
    // Written differently from the sign-up on purpose: both spellings have to lead to one owner.
    n.setPhone(QStringLiteral("+255712345678"));
    waitForTask(n.lookupPhone());
    ASSERT_EQ(n.state().currentStep, OnboardingStep::pinLogin);
    // Nobody is signed in here, so the ids and the business type come from the lookup alone.
    EXPECT_EQ(n.state().existingUserId, uid);
    EXPECT_EQ(n.state().businessId, businessId);
    EXPECT_EQ(n.state().businessType, QStringLiteral("retail"));
    // The sign-up verified the phone, so the PIN is enough. The next test clears phoneVerified and
    // gets the opposite answer.
    EXPECT_FALSE(n.state().otpRequiredForLogin);
    waitForTask(n.loginWithPin(QStringLiteral("1234")));
    ASSERT_EQ(n.state().currentStep, OnboardingStep::success)
        << n.state().errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(app_->clients.auth().currentUser()->uid, uid);

    // A forgotten PIN is reset by the code sent by SMS; only the new PIN opens the account.
    signOut(*app_);
    OnboardingNotifier& again = app_->start();
    again.setPhone(kOwnerPhone);
    waitForTask(again.lookupPhone());
    const PinResetCodeRequestResult asked = waitForTask(again.requestPinResetCode());
    ASSERT_EQ(asked.status, PinResetCodeRequestStatus::sent);
    // Of +255712345678 the country code and the last three digits stay readable, and the six
    // between them, 712345, become stars.
    EXPECT_EQ(asked.maskedPhone, QStringLiteral("+255******678"));
    // The sign-up code to the same number is still in the outbox, so this works only because
    // codeFor takes the newest message.
    const PinResetCodeConfirmResult reset
        = waitForTask(again.confirmPinResetCode(codeFor(kOwnerPhone), QStringLiteral("5678")));
    ASSERT_EQ(reset.status, PinResetCodeConfirmStatus::ok);
    EXPECT_TRUE(again.state().pinJustReset);
    // The reset does not sign in by itself; it returns to the PIN step, where the old and the new
    // PIN are tried in turn.
    EXPECT_EQ(again.state().currentStep, OnboardingStep::pinLogin);
    waitForTask(again.loginWithPin(QStringLiteral("1234")));
    EXPECT_EQ(again.state().errorMessage, QStringLiteral("Incorrect PIN. Please try again."));
    EXPECT_FALSE(app_->clients.auth().currentUser());
    // The same notifier goes on after the refusal, which shows that one wrong PIN neither locks
    // the account nor leaves the state stuck.
    waitForTask(again.loginWithPin(QStringLiteral("5678")));
    EXPECT_EQ(again.state().currentStep, OnboardingStep::success)
        << again.state().errorMessage.value_or(QString()).toStdString();
}

// The SMS check is demanded by the phoneVerified field of the user document, so the test clears
// that field after an ordinary sign-up.
TEST_F(OnboardingCloudTest, SignInThatNeedsTheSmsCheckConsumesItOrSignsOutAgain)
{
    registerOwner(*app_, kOwnerPhone, QStringLiteral("1234"));
    const QString uid = app_->clients.auth().currentUser()->uid;
    // The final true merges, so phoneVerified changes and the rest of the profile stays. The write
    // is made while the owner is still signed in.
    waitForTask(app_->clients.documents().doc(QStringLiteral("users/") + uid)
                    .set({ { QStringLiteral("phoneVerified"), false } }, true));
    signOut(*app_);

    OnboardingNotifier& n = app_->start();
    n.setPhone(kOwnerPhone);
    waitForTask(n.lookupPhone());
    ASSERT_TRUE(n.state().otpRequiredForLogin);
    // Without a verification the sign-in does not stand: signed out, no flag.
    app_->prefs.remove(OnboardingService::completeKey);
    // The PIN is the right one, so the missing verification is the sole reason for the refusal.
    waitForTask(n.loginWithPin(QStringLiteral("1234")));
    EXPECT_EQ(n.state().errorMessage,
        QStringLiteral("Phone verification expired. Please verify your number again."));
    EXPECT_FALSE(app_->clients.auth().currentUser());
    // The sign-up had set this flag and the test removed it before the attempt, so its absence
    // shows that the refused sign-in wrote none.
    EXPECT_FALSE(app_->prefs.contains(OnboardingService::completeKey));

    verifyPhone(n, kOwnerPhone);
    waitForTask(n.loginWithPin(QStringLiteral("1234")));
    ASSERT_EQ(n.state().currentStep, OnboardingStep::success)
        << n.state().errorMessage.value_or(QString()).toStdString();
    // A sign-in that passed the check puts the field back to true on the server.
    EXPECT_EQ(app_->doc(QStringLiteral("users/") + uid)->value(QStringLiteral("phoneVerified")), true);
}

// A failure after the account exists has to undo exactly what this attempt did: an account it
// created is deleted, an account it merely signed in to is kept.
TEST_F(OnboardingCloudTest, AFailedRegistrationDeletesOnlyTheAccountItMade)
{
    const QString email = PhoneNumberUtils::authEmail(kOwnerPhone);
    // Asks the server directly, so the answer does not depend on who is signed in. The callback
    // has run by the time withAdmin returns, which is why uid can be returned here.
    auto accountOf = [&] {
        std::optional<QString> uid;
        server_->withAdmin([&](cloud::CloudAdmin& admin) { uid = admin.uidForEmail(email); });
        return uid;
    };
    const QString refused = QStringLiteral(
        "Your account was created, but the app could not save your profile data. Please try again.");

    // No account before: the one this registration made goes again, and a retry works.
    app_->repository->failOwnerDocuments = true;
    OnboardingNotifier& fresh = app_->start();
    reachPinSetup(fresh);
    waitForTask(fresh.saveAndComplete());
    EXPECT_EQ(fresh.state().errorMessage, refused);
    // The step does not move on, so the person can press again from where they are.
    EXPECT_EQ(fresh.state().currentStep, OnboardingStep::pinSetup);
    EXPECT_FALSE(accountOf());
    EXPECT_FALSE(app_->clients.auth().currentUser());
    EXPECT_TRUE(OnboardingService::loadDraft(app_->prefs)); // the answers stay

    // An older account of the number (same PIN, no profile yet) is entered, not made: it
    // survives the same failure.
    server_->withAdmin([&](cloud::CloudAdmin& admin) {
        // The password is built from the same phone and PIN that reachPinSetup enters. With
        // another PIN the registration could not sign in to this account, and the case would test
        // something else.
        ASSERT_TRUE(admin.createAccount(email, buildAuthPasswordFromPin(kOwnerPhone, QStringLiteral("1234"))));
    });
    const std::optional<QString> older = accountOf();
    OnboardingNotifier& again = app_->start();
    reachPinSetup(again);
    waitForTask(again.saveAndComplete());
    EXPECT_EQ(again.state().errorMessage, refused);
    // Comparing the uid, and not mere existence, also catches an account that was deleted and made
    // again.
    EXPECT_EQ(accountOf(), older);

    app_->repository->failOwnerDocuments = false;
    verifyPhone(again, kOwnerPhone);
    waitForTask(again.saveAndComplete());
    EXPECT_EQ(again.state().currentStep, OnboardingStep::success)
        << again.state().errorMessage.value_or(QString()).toStdString();
    // The successful retry attaches the profile to the older account instead of making a second
    // one.
    EXPECT_EQ(app_->clients.auth().currentUser()->uid, *older);
}

TEST_F(OnboardingCloudTest, AConsumptionWhoseReplyIsLostIsPickedUpByTheRetry)
{
    OnboardingNotifier& n = app_->start();
    // Lookup and SMS code are done before the lost reply is arranged, so the one dropped reply
    // falls into saveAndComplete.
    reachPinSetup(n);
    // The server consumes the verification and makes the account; the reply never arrives.
    server_->switches().dropReplyAfterCommit(1);
    waitForTask(n.saveAndComplete());
    // Whether the network layer sent the call again or the person presses again: the
    // verification is used up, yet the account it made opens with the same PIN.
    if (!n.state().isComplete)
        waitForTask(n.saveAndComplete());
    EXPECT_EQ(n.state().currentStep, OnboardingStep::success)
        << n.state().errorMessage.value_or(QString()).toStdString();
    // A business id shows that the retry went beyond signing in and finished the owner's business
    // as well.
    EXPECT_FALSE(n.state().businessId.isEmpty());
}

TEST_F(OnboardingCloudTest, ARefusedMemberSetUpLeavesNoAccountBehind)
{
    // An invitation to a business that does not exist: the set-up batch is refused.
    server_->withAdmin([&](cloud::CloudAdmin& admin) {
        // One write in the form of a Firestore commit: the full document name and typed field
        // values. The phone is stored without a plus here and with one in the last test, and the
        // lookup finds both.
        const QJsonObject write { { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"), admin.documentName(QStringLiteral("pendingInvites/i1")) },
                { QStringLiteral("fields"),
                    QJsonObject { { QStringLiteral("phoneNumber"), cloud::value::string(QStringLiteral("255754000111")) },
                        { QStringLiteral("status"), cloud::value::string(QStringLiteral("pending")) },
                        { QStringLiteral("memberId"), cloud::value::string(QStringLiteral("m1")) },
                        { QStringLiteral("businessId"), cloud::value::string(QStringLiteral("nowhere")) },
                        { QStringLiteral("fullName"), cloud::value::string(QStringLiteral("Juma Ali")) },
                        { QStringLiteral("role"), cloud::value::string(QStringLiteral("cashier")) } } } } } };
        ASSERT_TRUE(admin.commit(QJsonArray { write }));
    });
    OnboardingNotifier& n = app_->start();
    n.setPhone(QStringLiteral("0754 000 111"));
    waitForTask(n.lookupPhone());
    // The lookup offers the set-up although the business is missing; the refusal comes only when
    // the PIN is saved.
    ASSERT_EQ(n.state().currentStep, OnboardingStep::teamMemberSetup);
    // The ids that join come only after the code, to the phone's holder.
    EXPECT_EQ(n.state().inviteId, QString());
    n.continueAsTeamMember();
    verifyPhone(n, QStringLiteral("0754000111"));
    waitForTask(n.saveTeamMemberPin(QStringLiteral("2468")));
    // Only the presence of an error is checked, not its wording.
    EXPECT_TRUE(n.state().errorMessage.has_value());
    EXPECT_FALSE(n.state().isComplete);
    server_->withAdmin([&](cloud::CloudAdmin& admin) {
        // Looked up by the e-mail derived from the phone, the key under which the set-up would
        // have left its account.
        EXPECT_FALSE(admin.uidForEmail(PhoneNumberUtils::authEmail(QStringLiteral("0754000111"))));
    });
    // Nothing in this test completes an onboarding, so the flag needs no removal beforehand.
    EXPECT_FALSE(app_->prefs.contains(OnboardingService::completeKey));
}

TEST_F(OnboardingCloudTest, AFailedLocalFlagNeverFailsASignIn)
{
    registerOwner(*app_, kOwnerPhone, QStringLiteral("1234"));
    signOut(*app_);
    OnboardingNotifier& n = app_->start();
    n.setPhone(kOwnerPhone);
    waitForTask(n.lookupPhone());
    // The sign-up already stored the flag, so it is removed to leave the sign-in something to
    // write; after that, writes to the preferences fail.
    app_->prefs.remove(OnboardingService::completeKey);
    app_->prefs.setFailWrites(true);
    waitForTask(n.loginWithPin(QStringLiteral("1234")));
    EXPECT_EQ(n.state().currentStep, OnboardingStep::success)
        << n.state().errorMessage.value_or(QString()).toStdString();
    EXPECT_TRUE(app_->clients.auth().currentUser());
}

// Membership is spread over several documents linked by ids, and this test follows them from the
// invitation to the finished profile.
TEST_F(OnboardingCloudTest, AMemberJoinsByInvitationWithTheRecordsPermissions)
{
    registerOwner(*app_, kOwnerPhone, QStringLiteral("1234"));
    const QString ownerUid = app_->clients.auth().currentUser()->uid;
    const QString businessId = app_->state().businessId;
    // The owner's team: a pending record and its invitation for each of two numbers.
    auto invite = [&](const QString& memberId, const QString& inviteId, const QString& phone) {
        using cloud::value::string;
        const QJsonObject record { { QStringLiteral("name"), string(QStringLiteral("Juma Ali")) },
            { QStringLiteral("role"), string(QStringLiteral("cashier")) },
            { QStringLiteral("status"), string(QStringLiteral("pending")) },
            { QStringLiteral("phone"), string(phone) }, { QStringLiteral("invitedBy"), string(ownerUid) },
            { QStringLiteral("permissions"),
                cloud::value::array({ string(QStringLiteral("viewSales")), string(QStringLiteral("createSale")) }) } };
        // Refers to the record by businessId and memberId and carries no permissions, so those the
        // member ends up with have to come from the record.
        const QJsonObject invitation { { QStringLiteral("phoneNumber"), string(phone) },
            { QStringLiteral("status"), string(QStringLiteral("pending")) },
            { QStringLiteral("memberId"), string(memberId) }, { QStringLiteral("businessId"), string(businessId) },
            { QStringLiteral("ownerUid"), string(ownerUid) }, { QStringLiteral("invitedBy"), string(ownerUid) },
            { QStringLiteral("fullName"), string(QStringLiteral("Juma Ali")) },
            { QStringLiteral("role"), string(QStringLiteral("cashier")) },
            { QStringLiteral("businessName"), string(QStringLiteral("Duka la Asha")) } };
        server_->withAdmin([&](cloud::CloudAdmin& admin) {
            auto write = [&](const QString& path, const QJsonObject& fields) {
                return QJsonObject { { QStringLiteral("update"),
                    QJsonObject { { QStringLiteral("name"), admin.documentName(path) },
                        { QStringLiteral("fields"), fields } } } };
            };
            // Record and invitation go in one commit, so neither exists without the other.
            ASSERT_TRUE(admin.commit(QJsonArray {
                write(QStringLiteral("businesses/%1/staff/%2").arg(businessId, memberId), record),
                write(QStringLiteral("pendingInvites/") + inviteId, invitation) }));
        });
    };
    invite(QStringLiteral("m1"), QStringLiteral("i1"), QStringLiteral("+255754000222"));
    // Never accepted by its own number; it serves the refusal at the end.
    invite(QStringLiteral("m2"), QStringLiteral("i2"), QStringLiteral("+255754000333"));
    signOut(*app_);

    // A second device: its own session and preferences on the same server. It is local to the test
    // and so is gone before TearDown stops the server.
    App member(server_->baseUrl());
    OnboardingNotifier& n = member.start();
    n.setPhone(QStringLiteral("0754 000 222"));
    waitForTask(n.lookupPhone());
    ASSERT_EQ(n.state().currentStep, OnboardingStep::teamMemberSetup);
    EXPECT_EQ(n.state().teamMemberId, QString()); // told after the code
    // Role, business name and first name are shown before the code is entered, unlike the ids. The
    // first name is the first word of the invitation's fullName.
    EXPECT_EQ(n.state().role, QStringLiteral("cashier"));
    EXPECT_EQ(n.state().businessName, QStringLiteral("Duka la Asha"));
    EXPECT_EQ(n.state().firstName, QStringLiteral("Juma"));
    n.continueAsTeamMember();
    verifyPhone(n, QStringLiteral("0754000222"));
    waitForTask(n.saveTeamMemberPin(QStringLiteral("2468")));
    ASSERT_EQ(n.state().currentStep, OnboardingStep::success)
        << n.state().errorMessage.value_or(QString()).toStdString();
    const QString uid = member.clients.auth().currentUser()->uid;

    // Joining leaves two staff documents: one under the account's uid with the permissions and
    // memberId, and the original m1, now active and pointing back through workerUid.
    const auto pointer = member.doc(QStringLiteral("businesses/%1/staff/%2").arg(businessId, uid));
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->value(QStringLiteral("permissions")).toStringList(),
        (QStringList { QStringLiteral("viewSales"), QStringLiteral("createSale") }));
    EXPECT_EQ(pointer->value(QStringLiteral("memberId")).toString(), QStringLiteral("m1"));
    const auto record = member.doc(QStringLiteral("businesses/%1/staff/m1").arg(businessId));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value(QStringLiteral("status")).toString(), QStringLiteral("active"));
    EXPECT_EQ(record->value(QStringLiteral("workerUid")).toString(), uid);
    const auto profile = member.doc(QStringLiteral("users/") + uid);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->value(QStringLiteral("isTeamMember")), true);
    EXPECT_EQ(profile->value(QStringLiteral("memberId")).toString(), QStringLiteral("m1"));

    // The same member cannot accept the other number's invitation in their name.
    WriteBatch other = member.clients.documents().batch();
    // The signed-in member holds the number ending in 222, while invitation i2 belongs to the one
    // ending in 333. The final true merges into the existing invitation.
    other.set(member.clients.documents().doc(QStringLiteral("pendingInvites/i2")),
        { { QStringLiteral("status"), QStringLiteral("accepted") }, { QStringLiteral("uid"), uid },
            { QStringLiteral("pinCreated"), true } },
        true);
    try {
        // waitForTask passes the task's exception on, so a refused commit jumps to the catch and
        // the failure below is reached only when the commit went through.
        waitForTask(other.commit());
        ADD_FAILURE() << "another number's invitation was accepted";
    } catch (const CloudException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("permission-denied"));
    }
}

} // namespace
} // namespace kivora::test

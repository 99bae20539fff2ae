// Registration and joining a team driven through the screens as a person would, on the real
// router, notifier and providers over an in-process stand-in; SMS codes come from its dev
// outbox.
#include "cloud_admin.h"
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "config/app_router.h"
#include "core/data/memory_preferences_store.h"
#include "core/providers/client_providers.h"
#include "core/routing/router.h"
#include "core/services/geo_lookup_service.h"
#include "core/services/lookup_service.h"
#include "core/services/motion_service.h"
#include "core/services/online_guard.h"
#include "core/state/provider_container.h"
#include "dev_outbox.h"
#include "features/onboarding/presentation/screens/business_location_section.h"
#include "features/onboarding/presentation/screens/security_setup_screen.h"
#include "features/onboarding/presentation/screens/team_member_setup_screen.h"
#include "features/onboarding/presentation/widgets/otp_verify_body.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "firestore_value.h"
#include "phone/phone_number_utils.h"
#include "screen_driver.h"
#include "shared/routing/router_view.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/sign_in/onboarding_timer.h"
#include "wait_for_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kivora::test {
namespace {

// Written with spaces as a person would type it; look-ups in the outbox go through
// PhoneNumberUtils::canonical.
const QString kOwnerPhone = QStringLiteral("0712 345 678");

// Always online, as far as the screens ask.
class Online final : public ConnectivitySource {
public:
    QCoro::Task<QStringList> checkConnectivity() override { co_return QStringList { "wifi" }; }
};

// Each test gets its own server, data directory and preferences. The usual order is startApp, then
// lookUp or a draft, then open, and from there the screens are driven by object name. Steps that
// depend on the server are awaited with `until`, not with a fixed delay.
class RegistrationFlowTest : public ::testing::Test, public ScreenDriver {
protected:
    static void SetUpTestSuite()
    {
        AppFonts::ensureLoaded();
        AppTheme::applyToApplication(*qApp);
    }
    void SetUp() override
    {
        // Process-wide environment values, set before any account is made so that every test works
        // with the same ones.
        qputenv("KIVORA_PIN_PEPPER", "Kivora::login::v1::2024::0123456789abcdef");
        qputenv("KIVORA_PIN_AFFIX", "Ab3!");
        MotionService::reducedMotionNotifier().setValue(true);
        // Screen timers move only when a test calls OnboardingTimer::advance, which keeps delayed
        // steps independent of the speed of the machine.
        OnboardingTimer::useManualClock(true);
        PreferencesStore::setInstance(prefs);
        OnlineGuard::setConnectivitySourceFactory([] { return std::make_shared<Online>(); });
        LookupService::setDocumentReader([](QString) -> QCoro::Task<DocumentSnapshot> {
            // The co_return below is never reached, but it makes this lambda a coroutine. The
            // exception is therefore carried by the returned task and surfaces where that is
            // awaited, instead of being thrown at the call. The screens still offer Dar es Salaam
            // and Temeke without these lists.
            throw std::runtime_error("no reference lists");
            co_return DocumentSnapshot();
        });
        // A fatal failure in SetUp keeps the test body from running, so no test works against a
        // server that did not start.
        ASSERT_TRUE(dir.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir.path();
        options.devOutbox = true;
        server = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        // Created after the start, because the clients are built from the server's base address.
        clients = std::make_unique<CloudClientSet>(server->baseUrl());
    }
    void TearDown() override
    {
        // Torn down from the user inwards: widgets read the container, and the container holds a
        // pointer to the clients' auth object. The turn of the event loop then lets deferred work
        // finish while the server still exists.
        host.reset();
        container.reset();
        clients.reset();
        QCoreApplication::processEvents();
        server.reset();
        // These hooks are process-wide; cleared here so that later tests do not inherit them.
        OnlineGuard::setConnectivitySourceFactory({});
        LookupService::setDocumentReader({});
        OnboardingTimer::useManualClock(false);
        MotionService::resetForTesting();
    }

    // The program's providers over the stand-in's clients, the flow resuming from `draft`.
    void startApp(std::optional<OnboardingDraft> draft = std::nullopt)
    {
        // The old widgets must go before the container they read is replaced.
        host.reset();
        // A new container means fresh app state, while the server, the clients and the preferences
        // carry on. ownerWithInvitation relies on this: the caller's next startApp behaves like
        // another person's app on the same data. Without a draft the phone entry bootstrap is on;
        // with one the flow resumes from it.
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            cloudAuthProvider.overrideWithValue(&clients->auth()),
            cloudDocumentsProvider.overrideWithValue(clients->documents()),
            appFunctionsProvider.overrideWithValue(functions()),
            connectivitySourceProvider.overrideWithValue(
                std::static_pointer_cast<ConnectivitySource>(std::make_shared<Online>())),
            onboardingPhoneEntryBootstrapProvider.overrideWithValue(!draft.has_value()),
            onboardingDraftBootstrapProvider.overrideWithValue(draft),
        });
        // The tests compare English messages and labels, so the language is fixed before any
        // screen is built.
        notifier().selectLanguage(AppLanguage::english);
    }
    AppFunctions functions() { return clients->functions(network); }
    // Looked up in the current container on every call. A reference kept across startApp would
    // point into the old container.
    OnboardingNotifier& notifier() { return *container->read(onboardingNotifierProvider); }
    const OnboardingState& state() { return notifier().state(); }

    // The phone look-up of the phone entry screen, then the routed pages from `location`.
    void lookUp(const QString& phone)
    {
        // Runs without a screen. When it returns, currentStep tells which way the number goes,
        // such as newUserInfo or teamMemberSetup.
        notifier().setPhone(phone);
        waitForTask(notifier().lookupPhone());
    }
    void open(const QString& location)
    {
        // Needs startApp first: the routes are built on the current container, and startApp has
        // also removed the earlier view before its router is replaced here.
        Router::Options options;
        options.initialLocation = location;
        router = std::make_unique<Router>(buildAppRoutes(container.get()), std::move(options));
        host = std::make_unique<OverlayHost>();
        host->setPage(new RouterView(*router));
        host->resize(420, 800);
        host->show();
        settle();
    }
    QString at() const { return router->location(); }

    // Runs the loop until `done` or about ten seconds.
    static bool until(const std::function<bool()>& done)
    {
        // 2000 rounds of 5 ms make the ten seconds. The condition is evaluated once more at the
        // end, so the caller must assert the result to notice a timeout.
        for (int i = 0; i < 2000 && !done(); ++i)
            QTest::qWait(5);
        return done();
    }
    // Picks the row of the open sheet's list that reads `label`.
    void pick(const QString& listName, const QString& label)
    {
        auto* list = find<QListView>(listName);
        // A failed ASSERT leaves just this helper, not the calling test, which goes on to its own
        // next check.
        ASSERT_NE(list, nullptr) << listName.toStdString();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data().toString() == label) {
                // Scrolled into view first, because the click is aimed at the row's rectangle
                // inside the viewport, and a row further down the list would lie outside it.
                list->scrollTo(index);
                QTest::mouseClick(
                    list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                settle();
                return;
            }
        }
        // Reached when no row carries exactly this text; the first match returns above.
        FAIL() << "no row " << label.toStdString();
    }
    // The six digits of the newest SMS to the phone; none when no new one came.
    QString code(const QString& phone, int* count = nullptr)
    {
        // The outbox is read afresh on each call. The newest message is returned even if its code
        // was used before, so a test waiting for a resend compares `count` instead of the digits.
        const auto list = cloud::DevOutbox(dir.path() + QStringLiteral("/dev-outbox"))
                              .messages(PhoneNumberUtils::canonical(phone));
        // Set before the early return, so the caller gets 0 when there are no messages.
        if (count)
            *count = static_cast<int>(list.size());
        if (list.empty())
            return {};
        // The word boundaries demand a run of exactly six digits, so part of a longer number is
        // not taken for a code. Without a match the result is an empty string.
        static const QRegularExpression digits(QStringLiteral("\\b(\\d{6})\\b"));
        return digits.match(list.back().text).captured(1);
    }
    void enterCode(const QString& phone)
    {
        // The send has answered once the code step waits to offer another.
        ASSERT_TRUE(until([&] {
            // Searched again in every round, since the code step may not be on screen yet when
            // waiting starts.
            auto* body = host->findChild<OtpVerifyBody*>();
            return body && body->secondsLeft() > 0 && !state().isLoading && !code(phone).isEmpty();
        }));
        // No button is pressed afterwards: entering the digits is enough for the flow to verify
        // them.
        type(QStringLiteral("otpCodeLineEdit"), code(phone));
        ASSERT_TRUE(until([&] { return state().otpVerified && !state().isLoading; }))
            << state().errorMessage.value_or(QString()).toStdString();
        settle();
    }
    std::optional<QVariantMap> doc(const QString& path)
    {
        // Reads with the app's own clients as whoever is signed in, unlike the checks made through
        // withAdmin. A missing document gives no value.
        const DocumentSnapshot snap = waitForTask(clients->documents().doc(path).get());
        return snap.exists() ? std::optional(snap.data()) : std::nullopt;
    }

    // A registered owner with a pending cashier's record and invitation for `phone`, signed
    // out again; gives the business id.
    QString ownerWithInvitation(const QString& phone)
    {
        // Registers the owner through the notifier alone, without screens, as the owner's side is
        // just groundwork here. The steps follow the order of the flow: details, code, PIN, save.
        startApp();
        OnboardingNotifier& n = notifier();
        lookUp(kOwnerPhone);
        n.setFirstName(QStringLiteral("Asha"));
        n.advanceFromPersonalInfo();
        n.setBusinessName(QStringLiteral("Duka la Asha"));
        n.setBusinessType(QStringLiteral("retail"));
        n.advanceFromBusinessDetails();
        waitForTask(n.sendOtp());
        // The code can be read straight away, because waiting for sendOtp means the SMS has been
        // written.
        waitForTask(n.verifyOtp(code(kOwnerPhone)));
        n.setPin(QStringLiteral("1234"));
        waitForTask(n.saveAndComplete());
        EXPECT_TRUE(state().isComplete) << state().errorMessage.value_or(QString()).toStdString();
        // Both ids are copied now: signing out ends the current user, and the caller's startApp
        // replaces the state that holds the business id.
        const QString ownerUid = clients->auth().currentUser()->uid;
        const QString businessId = state().businessId;
        using cloud::value::string;
        // The stored numbers carry a leading plus, which the canonical form used for the outbox
        // leaves out.
        const QString canonical = QStringLiteral("+") + PhoneNumberUtils::canonical(phone);
        const QJsonObject record { { "name", string("Juma Ali") }, { "role", string("cashier") },
            { "status", string("pending") }, { "phone", string(canonical) },
            { "invitedBy", string(ownerUid) },
            { "permissions", cloud::value::array({ string("viewSales"), string("createSale") }) } };
        // memberId names the staff record written beside it, staff/m1, and ownerUid and businessId
        // lead to the owner's business. These must agree with the paths in the commit below.
        const QJsonObject invitation { { "phoneNumber", string(canonical) },
            { "status", string("pending") }, { "memberId", string("m1") },
            { "businessId", string(businessId) }, { "ownerUid", string(ownerUid) },
            { "invitedBy", string(ownerUid) }, { "fullName", string("Juma Ali") },
            { "role", string("cashier") }, { "businessName", string("Duka la Asha") } };
        // Written with admin access and in one commit, so the record and the invitation that
        // refers to it appear together.
        server->withAdmin([&](cloud::CloudAdmin& admin) {
            auto write = [&](const QString& path, const QJsonObject& fields) {
                return QJsonObject { { "update",
                    QJsonObject { { "name", admin.documentName(path) }, { "fields", fields } } } };
            };
            EXPECT_TRUE(admin.commit(QJsonArray {
                write(QStringLiteral("businesses/%1/staff/m1").arg(businessId), record),
                write(QStringLiteral("pendingInvites/i1"), invitation) }));
        });
        // The clients outlive startApp, so without this the next app would begin with the owner
        // still signed in.
        waitForTask(clients->auth().signOut());
        return businessId;
    }

    // Declared first and so destroyed last, after the server that keeps its data in it.
    QTemporaryDir dir;
    // Survives startApp, and a test can inspect it directly for what the flow has stored.
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    QNetworkAccessManager network;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<CloudClientSet> clients;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<Router> router;
};

TEST_F(RegistrationFlowTest, NewOwnerRegistersABusiness)
{
    startApp();
    lookUp(kOwnerPhone);
    // A number with neither an account nor an invitation leads to the new user's details.
    ASSERT_EQ(state().currentStep, OnboardingStep::newUserInfo);
    open(QStringLiteral("/new-user"));
    type("firstNameLineEdit", "Asha");
    type("lastNameLineEdit", "Bakari");
    type("emailLineEdit", "asha@duka.tz");
    click("newUserContinueButton");
    ASSERT_EQ(at(), "/business");

    type("businessNameLineEdit", "Duka la Asha");
    click("businessTypeSelectorButton");
    // Narrows the list by label; the value stored later is "retail", while the row picked reads
    // "Retail Shop".
    type("businessTypeSearchLineEdit", "retail");
    pick("businessTypeListView", "Retail Shop");
    click("regionRowButton");
    pick("searchPickerListView", "Dar es Salaam");
    click("districtRowButton");
    pick("searchPickerListView", "Temeke");
    click("businessNextButton");
    ASSERT_EQ(at(), "/security");
    EXPECT_EQ(state().currentStep, OnboardingStep::pinSetup);

    enterCode(kOwnerPhone);
    type("newPinLineEdit", "1234");
    // The confirmation field follows the new PIN after a short timer delay, which has to be moved
    // on by hand before that field can be typed into.
    OnboardingTimer::advance(80);
    // The matching confirmation starts the registration by itself; no button is pressed here.
    type("confirmPinLineEdit", "1234");
    ASSERT_TRUE(until([&] { return at() == "/success"; }))
        << state().errorMessage.value_or(QString()).toStdString();

    const QString uid = clients->auth().currentUser()->uid;
    const auto business = doc(QStringLiteral("businesses/") + state().businessId);
    ASSERT_TRUE(business);
    EXPECT_EQ(business->value("businessCategory"), "retail");
    EXPECT_EQ(business->value("ownerUid"), uid);
    EXPECT_EQ(business->value("region"), "Dar es Salaam");
    EXPECT_EQ(business->value("district"), "Temeke");
    // The owner's city is the business's region.
    EXPECT_EQ(business->value("city"), "Dar es Salaam");
    const auto user = doc(QStringLiteral("users/") + uid);
    ASSERT_TRUE(user);
    QStringList keys = user->keys();
    keys.sort();
    // The whole set of keys is compared, so a field added to the user's document fails this as
    // much as a missing one.
    EXPECT_EQ(keys,
        QStringList({ "authEmail", "createdAt", "email", "firstName", "isTeamMember", "language",
            "lastActiveAt", "lastName", "name", "phone", "phoneVerified", "selectedBusinessId" }));
    EXPECT_EQ(user->value("name"), "Asha Bakari");
    EXPECT_EQ(user->value("email"), "asha@duka.tz");
    // The completion mark is set and the draft is gone, so a later start has nothing to resume.
    EXPECT_EQ(prefs->getBool(OnboardingService::completeKey), true);
    EXPECT_FALSE(OnboardingService::loadDraft(*prefs));
}

TEST_F(RegistrationFlowTest, AFailedCommitLeavesNoAccountAndANewCodeTriesAgain)
{
    // Resuming at the PIN step skips the detail screens; the draft supplies what they would have
    // collected.
    OnboardingDraft draft;
    draft.phone = kOwnerPhone;
    draft.firstName = QStringLiteral("Asha");
    draft.email = QStringLiteral("asha@duka.tz");
    draft.businessName = QStringLiteral("Duka la Asha");
    draft.businessType = QStringLiteral("retail");
    draft.step = OnboardingStep::pinSetup;
    startApp(draft);
    open(QStringLiteral("/security"));
    enterCode(kOwnerPhone);
    type("newPinLineEdit", "2468");
    OnboardingTimer::advance(80);
    // The registration's batch (its sixth request: account call, sign-in, token, business
    // look-up, id) is refused on the way.
    server->switches().failNthRequest(6);
    type("confirmPinLineEdit", "2468");
    ASSERT_TRUE(until([&] { return !state().isLoading; }));
    EXPECT_EQ(at(), "/security");
    EXPECT_EQ(state().errorMessage,
        "No internet connection. Please connect to the internet to continue and try again.");
    // The page stays on the confirmation, ready for another try.
    EXPECT_TRUE(find("confirmPinLineEdit"));
    // The account it made went again.
    server->withAdmin([&](cloud::CloudAdmin& admin) {
        // Asked through the admin side by the address derived from the phone, since the app itself
        // has no signed-in user left to ask with.
        EXPECT_FALSE(admin.uidForEmail(PhoneNumberUtils::authEmail(kOwnerPhone)));
    });
    EXPECT_FALSE(clients->auth().currentUser());

    // The verification was used up: one more press comes back to the code step, a new code
    // leads back to the confirmation with its digits, and one more press registers.
    click("saveAndContinueButton");
    ASSERT_TRUE(until([&] { return !state().isLoading; }));
    EXPECT_EQ(state().errorMessage, "Phone verification expired. Please verify your number again.");
    ASSERT_TRUE(find("otpCodeLineEdit"));
    int sent = 0;
    // Counts the messages before the resend. The earlier code is still in the outbox, so a higher
    // count is what marks the new one.
    code(kOwnerPhone, &sent);
    // Copied before the press, to be compared with the id that the reply brings.
    const QString earlierPinId = state().otpPinId;
    click("resendCodeButton");
    // The new code counts only once the flow holds its verification id: the SMS is written
    // before the reply arrives.
    ASSERT_TRUE(until([&] {
        int now = 0;
        code(kOwnerPhone, &now);
        return now > sent && state().otpPinId != earlierPinId && !state().isLoading;
    }));
    enterCode(kOwnerPhone);
    ASSERT_TRUE(find<QLineEdit>("confirmPinLineEdit"));
    // The digits were kept while the flow went back to the code, so the button is pressed here
    // instead of typing them again.
    EXPECT_EQ(find<QLineEdit>("confirmPinLineEdit")->text(), "2468");
    click("saveAndContinueButton");
    ASSERT_TRUE(until([&] { return at() == "/success"; }))
        << state().errorMessage.value_or(QString()).toStdString();
}

TEST_F(RegistrationFlowTest, AnInvitedCashierJoinsWithTheOwnersPermissions)
{
    const QString member = QStringLiteral("0754 000 222");
    const QString businessId = ownerWithInvitation(member);
    // A fresh app for the invited member on the same server, where the owner's business and the
    // invitation now exist.
    startApp();
    lookUp(member);
    // The pending invitation for this number sends the flow to the team setup instead of the new
    // user's details.
    ASSERT_EQ(state().currentStep, OnboardingStep::teamMemberSetup);
    open(QStringLiteral("/team-setup"));
    EXPECT_EQ(find<QLabel>("invitationBusinessLabel")->text(), "Duka la Asha");
    EXPECT_EQ(find<QLabel>("invitationRoleLabel")->text(), "cashier");
    click("continueAsMemberButton");
    enterCode(member);
    // The member gives the email on the same step as the new PIN.
    type("emailLineEdit", "juma@duka.tz");
    type("newPinLineEdit", "2468");
    OnboardingTimer::advance(80);
    ASSERT_TRUE(find("confirmPinLineEdit"));

    // The verification runs out before the PIN is saved: back to the code, digits kept.
    server->switches().advanceClockMs(16 * 60 * 1000);
    type("confirmPinLineEdit", "2468");
    ASSERT_TRUE(until([&] { return !state().isLoading; }));
    EXPECT_EQ(state().errorMessage, "Phone verification expired. Please verify your number again.");
    ASSERT_TRUE(find("otpCodeLineEdit"));
    int sent = 0;
    // Taken before the resend for the same reason as in the owner's test: the used code would
    // otherwise be read again.
    code(member, &sent);
    const QString earlierPinId = state().otpPinId;
    click("resendCodeButton");
    // The new code counts only once the flow holds its verification id: the SMS is written
    // before the reply arrives.
    ASSERT_TRUE(until([&] {
        int now = 0;
        code(member, &now);
        return now > sent && state().otpPinId != earlierPinId && !state().isLoading;
    }));
    enterCode(member);
    ASSERT_TRUE(find<QLineEdit>("confirmPinLineEdit"));
    EXPECT_EQ(find<QLineEdit>("confirmPinLineEdit")->text(), "2468");
    click("saveAndContinueButton");
    ASSERT_TRUE(until([&] { return at() == "/success"; }))
        << state().errorMessage.value_or(QString()).toStdString();

    // The member's pointer carries the rights the owner gave the record.
    const QString uid = clients->auth().currentUser()->uid;
    // The member's document is stored under the new account's uid, next to the m1 record that the
    // owner's side had created.
    const auto pointer = doc(QStringLiteral("businesses/%1/staff/%2").arg(businessId, uid));
    ASSERT_TRUE(pointer);
    // Compared as a list, so the order the owner's record gave them must be kept too.
    EXPECT_EQ(
        pointer->value("permissions").toStringList(), QStringList({ "viewSales", "createSale" }));
    const auto profile = doc(QStringLiteral("users/") + uid);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->value("email"), "juma@duka.tz");
    EXPECT_EQ(profile->value("isTeamMember"), true);
}

TEST_F(RegistrationFlowTest, StartingFreshLeavesTheInvitationOpen)
{
    const QString member = QStringLiteral("0754 000 222");
    // The business id is not needed here; the call is made for the invitation it leaves behind.
    ownerWithInvitation(member);
    startApp();
    lookUp(member);
    open(QStringLiteral("/team-setup"));
    click("startFreshButton");
    // Without the tick the new account cannot be chosen.
    EXPECT_FALSE(find<QAbstractButton>("createNewAccountButton")->isEnabled());
    // Ticking the box enables the button, which the next line relies on.
    find<QCheckBox>("acknowledgeCheckBox")->click();
    click("createNewAccountButton");
    EXPECT_EQ(at(), "/new-user");
    // Both the team flag and the step must change, or the flow would continue as an invited member
    // on the new user's page.
    EXPECT_FALSE(state().isTeamMember);
    EXPECT_EQ(state().currentStep, OnboardingStep::newUserInfo);
    // Nothing was written to the invitation: it stays open to be claimed later.
    server->withAdmin([&](cloud::CloudAdmin& admin) {
        const auto stored = admin.getDocument(QStringLiteral("pendingInvites/i1"));
        ASSERT_TRUE(stored);
        // The admin side returns raw Firestore fields, in which a text is wrapped in an object
        // under "stringValue".
        EXPECT_EQ(stored->value("status").toObject().value("stringValue").toString(), "pending");
    });
}

TEST_F(RegistrationFlowTest, BusinessDetailsResumeAndFetchPlacesFromTheStandIn)
{
    // The environment keeps a plain pointer to this manager, so it must outlive the environment,
    // which the last line of the test clears.
    QNetworkAccessManager places;
    GeoLookupService::Environment env;
    env.network = &places;
    env.baseUrl = [base = server->baseUrl()] { return QUrl(base.toString() + "/v1"); };
    env.apiKey = [] { return QStringLiteral("test-places-key"); };
    env.mayCarryCredentials = [](const QUrl& url) { return url.host() == "127.0.0.1"; };
    // Replaces a process-wide setting, so it has to be in place before the page makes its first
    // look-up.
    GeoLookupService::setEnvironment(env);

    OnboardingDraft draft;
    draft.phone = kOwnerPhone;
    draft.firstName = QStringLiteral("Asha");
    draft.businessName = QStringLiteral("Saluni ya Asha");
    draft.businessType = QStringLiteral("salon");
    draft.businessCountry = QStringLiteral("KE");
    draft.businessRegion = QStringLiteral("Nairobi City");
    draft.businessDistrict = QStringLiteral("Karen");
    draft.step = OnboardingStep::businessDetails;
    startApp(draft);
    open(QStringLiteral("/business"));
    EXPECT_EQ(find<QLineEdit>("businessNameLineEdit")->text(), "Saluni ya Asha");
    // A restored region elsewhere than Tanzania shows as typed, with nothing asked.
    EXPECT_EQ(find<QLineEdit>("regionLineEdit")->text(), "Nairobi City");
    EXPECT_EQ(find<QLineEdit>("districtLineEdit")->text(), "Karen");
    // A fetched list would have left an entry under this key, so its absence shows that no regions
    // were requested for Kenya.
    EXPECT_FALSE(prefs->contains(QStringLiteral("geo_cache_regions_KE")));

    // Presses the country row, filters by the full name and picks the row with that same text, so
    // a name must be written exactly as the list shows it.
    auto chooseCountry = [&](const QString& name) {
        click("countryRowButton");
        type("countrySearchLineEdit", name);
        pick("countryListView", name);
    };
    // Points into the section on the current page and is used only while that page is open, before
    // the move to the next screen.
    auto* where = &host->findChild<BusinessLocationSection*>()->state();
    chooseCountry(QStringLiteral("Uganda"));
    ASSERT_TRUE(until([&] { return where->regionStatus() == GeoStatus::ready; }));
    click("regionRowButton");
    pick("searchPickerListView", where->regionNames().first());
    ASSERT_TRUE(until([&] { return where->districtStatus() == GeoStatus::ready; }));
    // With lists available the region remains a row that opens a sheet, and the typed field is not
    // shown.
    EXPECT_FALSE(find("regionLineEdit"));

    // The stand-in unreachable: both names are typed, under the hint.
    server->switches().setOffline(true);
    chooseCountry(QStringLiteral("Rwanda"));
    ASSERT_TRUE(until([&] { return where->regionStatus() == GeoStatus::empty; }));
    ASSERT_TRUE(find("regionLineEdit"));
    EXPECT_FALSE(find<QLineEdit>("districtLineEdit")->isEnabled());
    type("regionLineEdit", "  Kigali ");
    // Only blanks, which count as no district: the state below ends with an empty string, while "
    // Kigali " is trimmed to "Kigali".
    type("districtLineEdit", "  ");
    // Back online before moving on, so that the next screen can reach the server.
    server->switches().setOffline(false);

    click("businessNextButton");
    EXPECT_EQ(at(), "/security");
    EXPECT_EQ(state().businessCountry, "RW");
    EXPECT_EQ(state().businessRegion, "Kigali");
    EXPECT_EQ(state().businessDistrict, "");
    // Came from the draft and was not touched on the page, so it must pass through unchanged.
    EXPECT_EQ(state().businessType, "salon");
    GeoLookupService::setEnvironment(std::nullopt);
}

} // namespace
} // namespace kivora::test

// The front door as a person goes through it, on an in-process stand-in: phone entry and PIN
// sign-in for a registered owner, then a forgotten PIN recovered through the alternate sign-in,
// the e-mailed link read from the stand-in's dev outbox and handed over as on the command line.
#include "screen_test_support.h"

#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "core/data/memory_preferences_store.h"
#include "core/providers/client_providers.h"
#include "core/services/motion_service.h"
#include "core/services/online_guard.h"
#include "core/session/session_providers.h"
#include "dev_outbox.h"
#include "features/auth/domain/reset_link.h"
#include "features/auth/presentation/screens/login_screen.h"
#include "features/onboarding/presentation/screens/phone_entry_screen.h"
#include "features/onboarding/presentation/screens/pin_login_screen.h"
#include "features/onboarding/presentation/screens/pin_reset_screen.h"
#include "features/onboarding/providers/onboarding_providers.h"
#include "phone/phone_number_utils.h"
#include "shared/widgets/sign_in/onboarding_timer.h"
#include "shared/widgets/toast/app_notification.h"
#include "wait_for_task.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Used for the sign-up, typed into phone entry and handed ready-made to the alternate sign-in.
const QString kPhone = QStringLiteral("0712 345 678");

// Holds what outlasts a single run of the program: clients, preferences, repository and service.
// The state of a run lives in the containers made from it, which point back into this object and
// so must be destroyed before it.
struct Program {
    explicit Program(const QUrl& base)
        : clients(base)
    {
        repository = std::make_shared<OnboardingRepository>(clients.documents(), &clients.auth(), clients.functions(network));
        // The callable captures this, so a Program must not move while the service is in use.
        service = std::make_shared<OnboardingService>(
            repository, [this]() -> PreferencesStore& { return prefs; }, AuditLogService(clients.documents()));
    }

    // A fresh state container for one run of the program at phone entry.
    std::unique_ptr<ProviderContainer> container()
    {
        // The notifier itself is not overridden: the container builds it on this service, and a
        // test that reads onboardingNotifierProvider gets the one its screens use.
        return std::make_unique<ProviderContainer>(std::vector<Override> {
            onboardingServiceProvider.overrideWithValue(service),
            onboardingPhoneEntryBootstrapProvider.overrideWithValue(true),
            permissionsLoadedProvider.overrideWithValue(true),
        });
    }
    // The program's client providers answered by the stand-in, for the alternate sign-in.
    std::unique_ptr<ProviderContainer> clientProviders()
    {
        return std::make_unique<ProviderContainer>(std::vector<Override> {
            cloudAuthProvider.overrideWithValue(&clients.auth()),
            cloudDocumentsProvider.overrideWithValue(clients.documents()),
            onboardingRepositoryProvider.overrideWithValue(repository),
        });
    }

    // Destroyed last, after the clients and the repository that send through it.
    QNetworkAccessManager network;
    test::CloudClientSet clients;
    MemoryPreferencesStore prefs;
    std::shared_ptr<OnboardingRepository> repository;
    std::shared_ptr<OnboardingService> service;
};

// A test registers an owner without screens, then shows one screen at a time and works it by
// object name. Navigation is not carried out: the requested locations collect in went, and the
// test shows the next screen itself.
class FrontDoorOnStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepareScreens();
        qputenv("KIVORA_PIN_PEPPER", "Kivora::login::v1::2024::0123456789abcdef");
        qputenv("KIVORA_PIN_AFFIX", "Ab3!");
        // Applies to the whole process, so TearDown resets it for the tests that follow.
        MotionService::reducedMotionNotifier().setValue(true);
        OnlineGuard::setConnectivitySourceFactory({});
        ASSERT_TRUE(dir.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir.path();
        options.devOutbox = true;
        server = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        program = std::make_unique<Program>(server->baseUrl());
    }
    void TearDown() override
    {
        // From the user to the used: the screen points into the container, the container into the
        // program, and the program's clients talk to the server. Queued events are handled before
        // the server stops.
        host.reset();
        container.reset();
        program.reset();
        QCoreApplication::processEvents();
        server.reset();
        MotionService::resetForTesting();
    }

    // Walks from the newest message back and lets the first of the wanted kind decide. If its text
    // does not match, the result is empty and older messages are not tried. The whole outbox is
    // searched, whatever the receiver.
    QString latest(const QString& kind, const QRegularExpression& pattern) const
    {
        const auto list = cloud::DevOutbox(dir.path() + QStringLiteral("/dev-outbox")).messages();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->kind == kind)
                return pattern.match(it->text).captured(1);
        return {};
    }

    // Uses a notifier of its own on the program's service, so a container made afterwards starts
    // without any of these answers. It ends signed out, and the tests begin with a returning
    // owner.
    void registerOwner()
    {
        OnboardingNotifier::Options options;
        options.setAppLanguage = [](AppLanguage) { };
        OnboardingNotifier n(program->service, { false, true, {} }, options);
        n.setPhone(kPhone);
        test::waitForTask(n.lookupPhone());
        n.setFirstName(QStringLiteral("Asha"));
        n.setLastName(QStringLiteral("Bakari"));
        // The recovery test depends on this address: the reset link is sent by e-mail.
        n.setEmail(QStringLiteral("asha@duka.tz"));
        n.advanceFromPersonalInfo();
        n.setBusinessName(QStringLiteral("Duka la Asha"));
        n.setBusinessType(QStringLiteral("retail"));
        n.advanceFromBusinessDetails();
        ASSERT_TRUE(test::waitForTask(n.sendOtp()));
        static const QRegularExpression six(QStringLiteral("\\b(\\d{6})\\b"));
        ASSERT_TRUE(test::waitForTask(n.verifyOtp(latest(QStringLiteral("sms"), six))));
        n.setPin(QStringLiteral("1234"));
        n.setConfirmPin(QStringLiteral("1234"));
        test::waitForTask(n.saveAndComplete());
        ASSERT_TRUE(n.state().isComplete) << n.state().errorMessage.value_or(QString()).toStdString();
        test::waitForTask(program->clients.auth().signOut());
    }

    // The default hooks do the real sign-in work over the given container; only navigation is
    // replaced. The prefix "push " tells a push from a go in went.
    LoginScreen::Hooks loginHooks(ProviderContainer& clients)
    {
        return LoginScreen::defaultHooks(
            clients, [this](QString l) { went << l; },
            [this](QString l) { went << QStringLiteral("push ") + l; });
    }
    OnboardingScreenContext context()
    {
        OnboardingScreenContext c;
        // A plain pointer taken at this moment, so a test has to create the container before it
        // asks for a context.
        c.container = container.get();
        c.go = [this](const QString& location, const QVariant&) { went << location; };
        c.push = [this](const QString& location, const QVariant&) { went << QStringLiteral("push ") + location; };
        return c;
    }
    // Replaces the previous host, after which find, type and click see only the new screen.
    template <class S> S* show(S* screen)
    {
        host = std::make_unique<ScreenHost>(screen, QSize(420, 800));
        return screen;
    }
    template <class W = QWidget> W* find(const QString& name) const
    {
        // A name may occur more than once, for example on a page that is hidden, so only a widget
        // visible within the host counts, the last one if there are several. The result is null
        // when there is none, which type and click report by name.
        W* found = nullptr;
        for (W* w : host->host->findChildren<W*>(name))
            if (w->isVisibleTo(host->host.get()))
                found = w;
        return found;
    }
    void type(const QString& name, const QString& text)
    {
        auto* edit = find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->setFocus();
        // Sends the keys one by one, so code that reacts to each change of the text runs as it
        // does for a person.
        QTest::keyClicks(edit, text);
    }
    void click(const QString& name)
    {
        auto* w = find<QWidget>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Generous: a sign-in hashes its PIN slowly on purpose, and a loaded machine runs many at once.
    bool until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }

    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<Program> program;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ScreenHost> host;
    // Grows through the whole test and is not cleared between screens.
    QStringList went;
};

} // namespace

// Both screens share one container, so the number looked up on the first is known to the second.
TEST_F(FrontDoorOnStandIn, PhoneThenPinSignsTheOwnerIn)
{
    registerOwner();
    container = program->container();
    show(new PhoneEntryScreen(context(), false));
    type(QStringLiteral("phoneNumberLineEdit"), kPhone);
    click(QStringLiteral("phoneContinueButton"));
    ASSERT_TRUE(until([&] { return !went.isEmpty(); }));
    // Exactly one entry and without the prefix: the screen went to the PIN page once and did not
    // push it.
    EXPECT_EQ(went, QStringList { "/pin-login" });
    OnboardingNotifier& n = *container->read(onboardingNotifierProvider);
    EXPECT_EQ(n.state().firstName, QStringLiteral("Asha"));

    show(new PinLoginScreen(context()));
    // No button is clicked: the fourth digit submits the PIN.
    type(QStringLiteral("pinLineEdit"), QStringLiteral("1234"));
    // Waits for an error as well, so a refused sign-in fails at once with its text instead of
    // running into the timeout.
    ASSERT_TRUE(until([&] { return n.state().isComplete || n.state().errorMessage.has_value(); }));
    EXPECT_TRUE(n.state().isComplete) << n.state().errorMessage.value_or(QString()).toStdString();
    EXPECT_TRUE(program->clients.auth().currentUser().has_value());
}

TEST_F(FrontDoorOnStandIn, AlternateSignInSignsInWithTheProgramsClients)
{
    registerOwner();
    const std::unique_ptr<ProviderContainer> clients = program->clientProviders();
    // The process-wide store is a new empty one, separate from the preferences inside the program.
    PreferencesStore::setInstance(std::make_shared<MemoryPreferencesStore>());
    auto* login = show(new LoginScreen(loginHooks(*clients), kPhone));
    click(QStringLiteral("loginContinueButton"));
    ASSERT_TRUE(until([&] { return login->showsPinStep(); }));
    // Four fields with one digit each: field 1 gets 1 and field 4 gets 4, which makes the PIN
    // 1234.
    for (int i = 0; i < 4; ++i)
        type(QStringLiteral("pinDigit%1LineEdit").arg(i + 1), QString::number(i + 1));
    ASSERT_TRUE(until([&] { return !went.isEmpty(); })) << login->feedback().toStdString();
    ASSERT_TRUE(program->clients.auth().currentUser().has_value());
    // The profile names no context yet, so the landing is the start.
    EXPECT_EQ(went, QStringList { "/" });

    // Once it names the business, the landing is read through the same clients.
    const QString uid = program->clients.auth().currentUser()->uid;
    test::waitForTask(program->clients.documents().doc(QStringLiteral("users/") + uid).update(
        { { QStringLiteral("defaultContext"), QStringLiteral("business:shop") } }));
    // The hook is called directly, without the screen, so its answer is returned and not added to
    // went.
    EXPECT_EQ(test::waitForTask(loginHooks(*clients).resolveLanding()), QStringLiteral("/sales"));
}

// Two containers take part: the alternate sign-in asks for the link through the client providers,
// while the reset page and the PIN page share the onboarding notifier of the other.
TEST_F(FrontDoorOnStandIn, ForgottenPinRecoveredByTheEmailedLink)
{
    registerOwner();
    container = program->container();
    const std::unique_ptr<ProviderContainer> clients = program->clientProviders();
    PreferencesStore::setInstance(std::make_shared<MemoryPreferencesStore>());
    auto* login = show(new LoginScreen(loginHooks(*clients), kPhone));
    click(QStringLiteral("loginContinueButton"));
    ASSERT_TRUE(until([&] { return login->showsPinStep(); }));

    click(QStringLiteral("forgotPinButton"));
    // Lets the dialog appear before its button is looked for.
    ScreenHost::settle();
    click(QStringLiteral("dialogConfirmButton"));
    static const QRegularExpression linkPattern(QStringLiteral("(kivora://\\S+)"));
    QString link;
    // The mail arrives some time after the click, so the outbox is read again until a link turns
    // up. Asking for the kind keeps out the SMS of the sign-up.
    ASSERT_TRUE(until([&] {
        link = latest(QStringLiteral("email"), linkPattern);
        return !link.isEmpty();
    }));
    EXPECT_TRUE(QTest::qWaitFor([] { return AppNotification::current() != nullptr; }, 5000));

    // The desktop hands the link to the program, which opens its page.
    const std::optional<QString> location
        = ResetLink::startLocation({ QStringLiteral("kivora"), link }, QStringLiteral("kivora"));
    ASSERT_TRUE(location.has_value()) << link.toStdString();
    const std::optional<QString> token = ResetLink::tokenOf(link, QStringLiteral("kivora"));
    auto* reset = show(new PinResetScreen(context(), token));
    // The page checks its token with the server when it opens; the PIN is typed after that answer
    // has arrived.
    ASSERT_TRUE(until([&] { return !reset->isChecking(); }));
    ScreenHost::settle();
    ASSERT_TRUE(reset->tokenInfo() && reset->tokenInfo()->valid);
    // Different from the sign-up PIN, so the sign-in at the end cannot succeed with the old one.
    type(QStringLiteral("newPinLineEdit"), QStringLiteral("8642"));
    ScreenHost::settle();
    type(QStringLiteral("confirmPinLineEdit"), QStringLiteral("8642"));
    // Looks for the entry anywhere in the list, since went also holds what earlier screens asked
    // for.
    ASSERT_TRUE(until([&] { return went.contains(QStringLiteral("/pin-login")); }));
    OnboardingNotifier& n = *container->read(onboardingNotifierProvider);
    // The reset page reported to the notifier in the container, which is how the PIN page below
    // knows the owner although no number was typed into phone entry.
    EXPECT_TRUE(n.state().pinJustReset);
    EXPECT_TRUE(n.state().isReturningUser);

    // The used link is refused the second time.
    auto* again = show(new PinResetScreen(context(), token));
    ASSERT_TRUE(until([&] { return !again->isChecking(); }));
    EXPECT_FALSE(again->tokenInfo()->valid);
    // The reason is checked too, so a link refused for some other cause does not pass as a used
    // one.
    EXPECT_EQ(again->tokenInfo()->problem, PinResetTokenProblem::used);

    // And the new PIN signs in.
    show(new PinLoginScreen(context()));
    type(QStringLiteral("pinLineEdit"), QStringLiteral("8642"));
    ASSERT_TRUE(until([&] { return n.state().isComplete || n.state().errorMessage.has_value(); }));
    EXPECT_TRUE(n.state().isComplete) << n.state().errorMessage.value_or(QString()).toStdString();
}

/*
 * Drives the access-denied screen through its views, its retry and its sign-out, with a cloud
 * server started by the test behind it. The fixture stacks server, clients, secure storage,
 * provider container and screen, each leaning on the ones before it. Session and member come from
 * two fake state providers that the container's overrides watch, so a test steers the screen by
 * setting them. Widgets are found by object name, and the paths the screen asks to open are
 * collected in went_. Secret storage fails on purpose, so sign-out is tried under that condition
 * too.
 */
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "core/providers/business_context_providers.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/services/localization_service.h"
#include "secure_storage_plugin.h"
#include "shared/screens/access_denied_screen.h"
#include "wait_for_task.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// A secret store where none runs: every call fails with "unavailable".
class UnavailableSecretStore final : public plugins::SecretStore {
public:
    // The answer comes from a zero timer, so the caller gets its failure from the event loop after
    // the call has returned, never from inside it. The callback is copied because the parameter is
    // gone by then.
    void read(const QString&, ReadAnswer answer) override
    {
        QTimer::singleShot(0, [answer] { answer(std::nullopt, failure()); });
    }
    void write(const QString&, const QString&, WriteAnswer answer) override
    {
        QTimer::singleShot(0, [answer] { answer(failure()); });
    }
    void remove(const QString&, WriteAnswer answer) override
    {
        QTimer::singleShot(0, [answer] { answer(failure()); });
    }

private:
    static plugins::SecretStoreError failure()
    {
        return { QStringLiteral("unavailable"), QStringLiteral("No secret service.") };
    }
};

// Both fakes start in the recovery case, no member found and no record, so a test that only calls
// show() gets the recovery view.
const StateProvider<SessionState> fakeSession(
    "fakeSession", [](Ref) { return SessionState::memberNotFound; });
const StateProvider<std::optional<TeamMember>> fakeMember(
    "fakeMember", [](Ref) { return std::optional<TeamMember>(); });

// An active member whose role has a name of its own, which makes the screen show the role box.
TeamMember cashier()
{
    return TeamMember::fromFirestore(
        { { "name", "Asha" }, { "role", "cashier" }, { "status", "active" } }, "m1");
}

// The build folder: from the environment, else the nearest folder above the test program that
// holds the CMake cache.
QString buildFolder()
{
    const QString given = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR");
    // A folder given by the environment is taken as it is, without looking for the cache file in
    // it.
    if (!given.isEmpty())
        return given;
    QDir dir(QCoreApplication::applicationDirPath());
    // cdUp() fails at the root and ends the walk there.
    while (!dir.exists(QStringLiteral("CMakeCache.txt")) && dir.cdUp()) { }
    // The walk also ends when nothing was found, so the file is checked once more; without it the
    // current folder is used.
    return dir.exists(QStringLiteral("CMakeCache.txt")) ? dir.path() : QDir::currentPath();
}

void spinFor(int ms)
{
    // The condition is never true, so this runs the event loop for the whole time. It suits checks
    // that something does not happen, or not yet.
    spinUntil([] { return false; }, ms);
}

class AccessDeniedScreenTest : public ::testing::Test {
protected:
    // The order matters: the server needs the data folder, the clients need the server's address,
    // the storage plugin attaches to the clients' messenger, and the container keeps addresses of
    // objects that belong to the clients. The language is reset first because the tests compare
    // English texts.
    void SetUp() override
    {
        LocalizationService::resetForTesting();
        ASSERT_TRUE(dir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir_.path();
        server_ = std::make_unique<cloud::CloudServer>(options);
        ASSERT_TRUE(server_->start());
        clients_ = std::make_unique<CloudClientSet>(server_->baseUrl());
        storage_ = std::make_unique<plugins::SecureStoragePlugin>(
            clients_->messenger().handle(), std::make_unique<UnavailableSecretStore>());
        // The overrides watch the fakes instead of reading them once, so a later set() on a fake
        // reaches a screen that is already open.
        container_ = std::make_unique<ProviderContainer>(std::vector<Override> {
            sessionStateProvider.overrideWith([](Ref ref) { return ref.watch(fakeSession); }),
            currentMemberProvider.overrideWith(
                [](Ref ref, StreamSink<std::optional<TeamMember>> sink) {
                    sink.add(ref.watch(fakeMember));
                }),
            cloudAuthProvider.overrideWithValue(&clients_->auth()),
            secureStorageProvider.overrideWithValue(SecureStorageClient(&clients_->messenger())),
        });
    }
    // Takes things down in reverse. The screen refers to the container, and the container holds
    // pointers to the clients' auth and messenger, so neither may outlive what it uses. The
    // language reset keeps a Swahili case from leaking into the next test.
    void TearDown() override
    {
        screen_.reset();
        container_.reset();
        storage_.reset();
        clients_.reset();
        server_.reset();
        LocalizationService::resetForTesting();
    }

    // Replaces any screen from an earlier call, so references and widgets taken from that one are
    // dead afterwards. The paths in went_ are kept across calls.
    AccessDeniedScreen& show()
    {
        screen_ = std::make_unique<AccessDeniedScreen>(
            *container_, [this](const QString& path) { went_.append(path); });
        screen_->resize(420, 760);
        screen_->show();
        QCoreApplication::processEvents();
        return *screen_;
    }

    template <class W = QWidget> W* find(const char* name)
    {
        const auto all = screen_->findChildren<W*>(QLatin1String(name));
        for (W* w : all) {
            // Visibility is judged relative to the screen, so a widget inside a hidden view is
            // skipped. A null result means hidden as well as absent.
            if (w->isVisibleTo(screen_.get()))
                return w;
        }
        return nullptr;
    }

    void snapshot(const QString& name)
    {
        QCoreApplication::processEvents();
        const QString folder = buildFolder() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(
            screen_->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
    std::unique_ptr<CloudClientSet> clients_;
    std::unique_ptr<plugins::SecureStoragePlugin> storage_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<AccessDeniedScreen> screen_;
    QStringList went_;
};

} // namespace

TEST_F(AccessDeniedScreenTest, ShowsTheViewOfTheSession)
{
    // Each row pairs a session state and member with the expected view. An owner session without a
    // member record falls back to the general role name, Team Member, and shows no role box, while
    // the cashier record gives both the name and the box.
    const struct {
        const char* name;
        SessionState state;
        std::optional<TeamMember> member;
        bool swahili;
        const char* view;
        QString inBody;
        bool roleBox;
    } cases[] = {
        { "recovery", SessionState::memberNotFound, std::nullopt, false, "recoveryView", {},
            false },
        { "access_cashier", SessionState::memberReady, cashier(), false, "accessView",
            "Your current role (Cashier)", true },
        { "access_owner", SessionState::ownerReady, std::nullopt, false, "accessView",
            "Your current role (Team Member)", false },
        { "access_owner_sw", SessionState::ownerReady, std::nullopt, true, "accessView",
            "Jukumu lako la sasa (Mwanachama)", false },
        { "recovery_sw", SessionState::memberNotFound, std::nullopt, true, "recoveryView", {},
            false },
    };
    // Language and state are set before show(), so each row is judged on a newly made screen, not
    // on the one left from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.swahili)
            waitForTask(LocalizationService::changeLanguage(AppLanguage::swahili));
        else
            LocalizationService::resetForTesting();
        fakeSession.set(*container_, c.state);
        fakeMember.set(*container_, c.member);
        show();
        ASSERT_NE(find(c.view), nullptr);
        // The recovery rows leave this text empty, which skips the body check for them.
        if (!c.inBody.isEmpty()) {
            auto* body = find<QLabel>("bodyLabel");
            ASSERT_NE(body, nullptr);
            EXPECT_TRUE(body->text().contains(c.inBody)) << body->text().toStdString();
        }
        // Compares presence in both directions, so a role box that appears where none belongs
        // fails too.
        EXPECT_EQ(find("roleBox") != nullptr, c.roleBox);
        if (c.roleBox) {
            EXPECT_EQ(find<QLabel>("roleLabel")->text(), "Your role: <b>Cashier</b>");
        }
        snapshot(QStringLiteral("access_denied_") + QLatin1String(c.name));
    }
}

TEST_F(AccessDeniedScreenTest, TryAgainChecksForAMomentAndSwitchesWhenTheRecordReturns)
{
    show();
    find<QPushButton>("retryPushButton")->click();
    QCoreApplication::processEvents();
    QPushButton* retry = find<QPushButton>("retryPushButton");
    ASSERT_NE(retry, nullptr);
    // Only the retry is locked during the check; signing out stays possible.
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_EQ(retry->text(), QString::fromUtf8("Checking\u2026"));
    EXPECT_TRUE(find<QPushButton>("signOutPushButton")->isEnabled());
    snapshot(QStringLiteral("access_denied_recovery_checking"));
    // The two waits bracket the pause: still checking after about 300 ms, finished by about 300 +
    // 700 = 1000 ms. A changed pause has to stay between these, or the numbers must follow.
    spinFor(300);
    EXPECT_TRUE(screen_->isRetrying());
    spinFor(700);
    EXPECT_FALSE(screen_->isRetrying());
    EXPECT_TRUE(find<QPushButton>("retryPushButton")->isEnabled());
    EXPECT_EQ(find<QPushButton>("retryPushButton")->text(), "Try again");

    // The record is back: the session moves on and the screen follows by itself.
    fakeMember.set(*container_, cashier());
    fakeSession.set(*container_, SessionState::memberReady);
    QCoreApplication::processEvents();
    EXPECT_NE(find("accessView"), nullptr);
    find<QPushButton>("dashboardPushButton")->click();
    EXPECT_EQ(went_, QStringList({ "/" }));
}

TEST_F(AccessDeniedScreenTest, TheScreenMayGoWhileRetrying)
{
    show();
    find<QPushButton>("retryPushButton")->click();
    // Destroys the screen while the retry is pending. The following second is as long as the
    // previous test allows a retry to finish.
    screen_.reset();
    spinFor(1000); // the pending end of the retry finds no screen
}

TEST_F(AccessDeniedScreenTest, SignOutWorksWhenTheRoleCacheCannotBeCleared)
{
    // Signing in first gives the last check its meaning, since there has to be a user for the
    // sign-out to remove.
    clients_->signIn(QStringLiteral("asha@example.com"));
    show();
    find<QPushButton>("signOutPushButton")->click();
    // The failing store must only delay the way to /welcome, not stop it.
    ASSERT_TRUE(spinUntil([&] { return !went_.isEmpty(); }, 10000));
    EXPECT_EQ(went_, QStringList({ "/welcome" }));
    EXPECT_FALSE(clients_->auth().currentUser().has_value());
}

TEST_F(AccessDeniedScreenTest, AFailedSignOutKeepsTheRecoveryView)
{
    engine::Messenger bare; // no authentication plugin answers here
    // Declared before the container, which keeps its address, and the container before the screen.
    // Locals are destroyed in reverse, so the screen goes first.
    CloudAuth unreachable(&bare);
    ProviderContainer c({ sessionStateProvider.overrideWithValue(SessionState::memberNotFound),
        currentMemberProvider.overrideWithValue(std::nullopt),
        cloudAuthProvider.overrideWithValue(&unreachable),
        secureStorageProvider.overrideWithValue(SecureStorageClient(&bare)) });
    AccessDeniedScreen screen(c, [this](const QString& path) { went_.append(path); });
    screen.show();
    // The fixture's find() searches screen_, which is empty in this test, so the local screen is
    // asked directly.
    screen.findChild<QPushButton*>(QStringLiteral("signOutPushButton"))->click();
    // There is no event to wait for when nothing should happen, so the test gives a wrong
    // navigation half a second to show up.
    spinFor(500);
    EXPECT_TRUE(went_.isEmpty());
    EXPECT_NE(screen.findChild<QWidget*>(QStringLiteral("recoveryView")), nullptr);
}

} // namespace kivora::test

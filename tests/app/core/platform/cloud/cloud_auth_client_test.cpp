// Authentication, app check and the default app through the channels, against the stand-in.

#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "core/platform/cloud_exception.h"
#include "wait_for_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// Each test gets a fresh temporary directory and a newly started server on it, so an account made
// in one test is unknown to the next. The client sets are locals of the test bodies: they are
// destroyed when the body ends, before TearDown stops the server they talk to.
class CloudAuthClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp makes GoogleTest skip the test body, so the tests can use
        // server_ without checking it.
        ASSERT_TRUE(dir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir_.path();
        server_ = std::make_unique<cloud::CloudServer>(options);
        ASSERT_TRUE(server_->start());
    }
    void TearDown() override { server_.reset(); }

    // Turns a thrown CloudException into its code, so a failure can be compared like a value. A
    // run that does not throw gives "(no error)", which matches no expected code and fails the
    // comparison. Other exception types pass through. `message` is written only when a
    // CloudException was caught.
    static QString errorCode(const std::function<void()>& run, QString* message = nullptr)
    {
        try {
            run();
        } catch (const CloudException& e) {
            if (message) {
                *message = e.message();
            }
            return e.code();
        }
        return QStringLiteral("(no error)");
    }

    // Declared before server_ and so destroyed after it: the directory outlives the server that
    // keeps its data there.
    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
};

TEST_F(CloudAuthClientTest, StateStreamStartsWithTheCurrentStateAndFollowsChanges)
{
    CloudClientSet client(server_->baseUrl());
    EXPECT_FALSE(client.auth().currentUser().has_value());
    auto stream = client.auth().authStateChanges();
    // There are two optionals here. The outer one says whether the stream delivered anything, and
    // value() throws if it has ended; the inner one is the user, empty while nobody is signed in.
    EXPECT_EQ(waitForTask(stream->next()).value(), std::nullopt);

    const QString uid = client.signIn(QStringLiteral("asha@example.com"));
    const std::optional<CloudUser> signedIn = waitForTask(stream->next()).value();
    ASSERT_TRUE(signedIn.has_value());
    EXPECT_EQ(signedIn->uid, uid);
    EXPECT_EQ(signedIn->email, QStringLiteral("asha@example.com"));
    EXPECT_EQ(client.auth().currentUser(), signedIn);

    // A late listener gets the signed-in user first.
    auto late = client.auth().authStateChanges();
    EXPECT_EQ(waitForTask(late->next()).value(), signedIn);

    waitForTask(client.auth().signOut());
    // This is the very next value after the sign-in, so the test also fails if the stream repeats
    // the signed-in user in between.
    EXPECT_EQ(waitForTask(stream->next()).value(), std::nullopt);
    EXPECT_FALSE(client.auth().currentUser().has_value());
}

TEST_F(CloudAuthClientTest, SignInFailuresCarryTheirCodeAndNoPassword)
{
    CloudClientSet client(server_->baseUrl());
    client.signIn(QStringLiteral("juma@example.com"), QStringLiteral("right-pw-77"));
    // The account must exist for the wrong-password and taken e-mail cases, but its session must
    // not: every case checks that nobody is signed in afterwards.
    waitForTask(client.auth().signOut());
    struct Case {
        const char* name;
        // True sends the case through sign-up, false through sign-in.
        bool create;
        QString email;
        QString password;
        QString code;
    };
    const std::vector<Case> cases {
        // The stand-in answers an unknown account and a wrong password alike.
        { "wrong password", false, QStringLiteral("juma@example.com"),
            QStringLiteral("wrong-pw-88"), QStringLiteral("invalid-credential") },
        { "unknown account", false, QStringLiteral("nobody@example.com"),
            QStringLiteral("whatever-1"), QStringLiteral("invalid-credential") },
        { "taken e-mail", true, QStringLiteral("juma@example.com"), QStringLiteral("another-pw-9"),
            QStringLiteral("email-already-in-use") },
        { "weak password", true, QStringLiteral("new@example.com"), QStringLiteral("12345"),
            QStringLiteral("weak-password") },
        { "bad e-mail", true, QStringLiteral("not-an-email"), QStringLiteral("fine-pw-123"),
            QStringLiteral("invalid-email") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        // The code check also gives the message check below its worth: without an exception
        // `message` stays empty and could not contain the password anyway.
        EXPECT_EQ(
            errorCode(
                [&] {
                    if (c.create) {
                        waitForTask(
                            client.auth().createUserWithEmailAndPassword(c.email, c.password));
                    } else {
                        waitForTask(client.auth().signInWithEmailAndPassword(c.email, c.password));
                    }
                },
                &message),
            c.code);
        EXPECT_FALSE(message.contains(c.password));
        // A refused sign-up or sign-in must leave no user behind, which also keeps the cases
        // independent of each other.
        EXPECT_FALSE(client.auth().currentUser().has_value());
    }
}

TEST_F(CloudAuthClientTest, IdTokenIsCachedRefreshedOnRequestAndNeedsAUser)
{
    CloudClientSet client(server_->baseUrl());
    // Without a user the call fails with a code of its own instead of giving an empty token.
    EXPECT_EQ(errorCode([&] { waitForTask(client.auth().idToken()); }),
        QStringLiteral("no-current-user"));
    const QString uid = client.signIn(QStringLiteral("neema@example.com"));
    const QString first = waitForTask(client.auth().idToken());
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(waitForTask(client.auth().idToken()), first);

    // The cached token needs no server; a refresh does.
    server_->switches().setOffline(true);
    EXPECT_EQ(waitForTask(client.auth().idToken()), first);
    // Passing true forces a refresh, so the cached token is not used as a fallback when the server
    // cannot be reached.
    EXPECT_EQ(errorCode([&] { waitForTask(client.auth().idToken(true)); }),
        QStringLiteral("unavailable"));
    // The failed refresh must not have ended the session: the next forced refresh works without a
    // new sign-in.
    server_->switches().setOffline(false);

    server_->switches().advanceClockMs(2000); // a new token differs in its issue time
    const QString refreshed = waitForTask(client.auth().idToken(true));
    EXPECT_FALSE(refreshed.isEmpty());
    EXPECT_NE(refreshed, first);
    // The refreshed token is the one documents go with now.
    waitForTask(
        client.documents().doc(QStringLiteral("users/") + uid).set({ { QStringLiteral("a"), 1 } }));
}

TEST_F(CloudAuthClientTest, PasswordChangeKeepsTheSessionAlive)
{
    CloudClientSet client(server_->baseUrl());
    const QString uid
        = client.signIn(QStringLiteral("baraka@example.com"), QStringLiteral("old-pw-123"));
    // The clock moves on for the reason given in the token test: a token issued after the password
    // change then differs from the one issued at sign-in.
    server_->switches().advanceClockMs(2000);
    waitForTask(client.auth().updatePassword(QStringLiteral("new-pw-456")));
    // A write to the user's own document shows that the server still accepts this session after
    // the change.
    waitForTask(
        client.documents().doc(QStringLiteral("users/") + uid).set({ { QStringLiteral("a"), 1 } }));
    waitForTask(client.auth().signOut());
    EXPECT_EQ(errorCode([&] {
        waitForTask(client.auth().signInWithEmailAndPassword(
            QStringLiteral("baraka@example.com"), QStringLiteral("old-pw-123")));
    }),
        QStringLiteral("invalid-credential"));
    // The same uid comes back, so the new password opens the old account and not a new one.
    EXPECT_EQ(waitForTask(client.auth().signInWithEmailAndPassword(
                              QStringLiteral("baraka@example.com"), QStringLiteral("new-pw-456")))
                  .uid,
        uid);
}

TEST_F(CloudAuthClientTest, AppCheckTokenNeedsTheApp)
{
    // With `initialise` false the constructor skips initializeApp and the start of authentication,
    // so the plugins are registered but there is no default app.
    CloudClientSet bare(server_->baseUrl(), false);
    EXPECT_EQ(errorCode([&] { waitForTask(bare.appCheck().token()); }), QStringLiteral("no-app"));
    // The missing app is reported before the credentials matter: this account does not exist, yet
    // the code is not invalid-credential.
    EXPECT_EQ(errorCode([&] {
        waitForTask(
            bare.auth().signInWithEmailAndPassword(QStringLiteral("a@b.c"), QStringLiteral("x")));
    }),
        QStringLiteral("no-app"));

    CloudClientSet client(server_->baseUrl());
    const QString token = waitForTask(client.appCheck().token());
    EXPECT_FALSE(token.isEmpty());
    // Asking again gives the same token, not a new one for each call.
    EXPECT_EQ(waitForTask(client.appCheck().token()), token);
}

TEST_F(CloudAuthClientTest, DefaultAppIsMadeOnceAndDescribesItsFunctions)
{
    CloudClientSet client(server_->baseUrl(), false);
    EXPECT_FALSE(waitForTask(client.app().exists()));
    waitForTask(client.app().initializeDefault());
    EXPECT_TRUE(client.app().isInitialized());
    EXPECT_TRUE(waitForTask(client.app().exists()));
    // A build without a project works in the stand-in's own.
    EXPECT_EQ(client.app().options().projectId, QStringLiteral("kivora-local"));
    // The pattern keeps its placeholders. CloudClientSet::functions fills them in for each call,
    // from the region asked for and the project id in the app's options.
    EXPECT_EQ(client.app().functionsUrlPattern(),
        server_->baseUrl().toString() + QStringLiteral("/{project}/{region}"));
    // Running the start-up steps again is harmless; a second explicit app is refused.
    waitForTask(client.app().initializeDefault());
    EXPECT_EQ(errorCode([&] { waitForTask(client.app().initializeApp(CloudAppOptions {})); }),
        QStringLiteral("duplicate-app"));
}

TEST_F(CloudAuthClientTest, EmulatorAddressesFromTheEnvironmentAreUsed)
{
    const QByteArray host = "127.0.0.1:" + QByteArray::number(server_->port());
    const QList<QByteArray> names { "FIRESTORE_EMULATOR_HOST", "FIREBASE_AUTH_EMULATOR_HOST",
        "FUNCTIONS_EMULATOR_HOST" };
    // Set before the client set is built, since its plugins take the back end from these
    // variables.
    for (const QByteArray& name : names) {
        qputenv(name.constData(), host);
    }
    {
        // The base URL can be empty because `fixBackEnd` is false and the constructor then never
        // reads it. The inner scope destroys the clients while the variables are still set. The
        // checks inside are EXPECT and not ASSERT, so a failed one still reaches the clean-up
        // below.
        CloudClientSet client(QUrl(), true, false);
        EXPECT_EQ(client.app().functionsUrlPattern(),
            QStringLiteral("http://") + QString::fromLatin1(host)
                + QStringLiteral("/{project}/{region}"));
        const QString uid = client.signIn(QStringLiteral("emulated@example.com"));
        waitForTask(client.documents()
                        .doc(QStringLiteral("users/") + uid)
                        .set({ { QStringLiteral("a"), 1 } }));
        EXPECT_EQ(waitForTask(client.documents().doc(QStringLiteral("users/") + uid).get())
                      .value(QStringLiteral("a"))
                      .toLongLong(),
            1);
        EXPECT_FALSE(waitForTask(client.appCheck().token()).isEmpty());
    }
    // The environment belongs to the whole process, so variables left behind would redirect later
    // tests that let the plugins choose.
    for (const QByteArray& name : names) {
        qunsetenv(name.constData());
    }
}

} // namespace
} // namespace kivora::test

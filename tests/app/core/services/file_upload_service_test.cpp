/*
 * Checks the image upload from a file on disk to the returned address, first against a canned
 * server and then against a running cloud server with its clients. Both fixtures install a static
 * environment for the service in SetUp and clear it in TearDown, because its callbacks point into
 * the fixture. In the first, the tokens, sign-in state, address and timer are controlled by the
 * test. In the second, tokens and address come from the clients, so a test signs in before it
 * uploads. Failures are compared mostly by code, with the message where it matters.
 */
#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "core/services/file_upload_service.h"
#include "http_fakes.h"
#include "wait_for_task.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <QCoro/QCoroNetworkReply>

#include <gtest/gtest.h>

namespace kivora {
namespace {

using test::waitForTask;

// The value is taken by copy because the coroutine frame must own it; a reference could outlive
// the caller's temporary string.
QCoro::Task<QString> token(QString value)
{
    co_return value;
}

// Files live in a temporary directory that is removed with this object, so it must outlast the
// uploads that read them.
class UploadFiles {
public:
    QString write(const QString& name, qint64 size)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The content is one repeated byte, so a body can be compared by building the same array.
        // The file is flushed and closed when it goes out of scope, before the path is used.
        file.write(QByteArray(size, 'x'));
        return path;
    }

private:
    QTemporaryDir dir_;
};

// The upload's code for a run, or "(none)".
QString failureOf(const std::function<void()>& run, std::optional<QString>* message = nullptr)
{
    try {
        run();
    } catch (const FileUploadException& e) {
        // The message is copied even when it has no value, so a caller can also check that none
        // was given. Exceptions of other types pass through and fail the test.
        if (message)
            *message = e.message();
        return e.code();
    }
    return QStringLiteral("(none)");
}

// Replies and limits, against a canned server.
class FileUploadServiceTest : public ::testing::Test {
protected:
    void SetUp() override { use(server.base()); }
    void TearDown() override { FileUploadService::setEnvironment(std::nullopt); }
    void use(const QString& base)
    {
        FileUploadService::Environment env;
        // Sign-in state is read at call time, so a test can flip signedIn without installing the
        // environment again.
        env.isSignedIn = [this] { return signedIn; };
        env.idToken = [this](bool refresh) {
            // Recording the refresh flag shows how many tokens were asked for, in which order, and
            // which of them had to be fresh.
            tokensAsked.append(refresh);
            return token(refresh ? QStringLiteral("fresh") : QStringLiteral("cached"));
        };
        env.baseUrl = [base] { return QUrl(base); };
        // The canned server's own host passes this check and other hosts are refused.
        env.mayCarryCredentials
            = [](const QUrl& url) { return url.host() == QLatin1String("127.0.0.1"); };
        env.network = &network;
        env.timer = timer;
        FileUploadService::setEnvironment(env);
    }
    QString upload(const QString& path, UploadKind kind = UploadKind::logo)
    {
        return waitForTask(FileUploadService::uploadImage(path, kind));
    }

    UploadFiles files;
    test::CannedHttpServer server;
    QNetworkAccessManager network;
    std::shared_ptr<test::ManualTimer> timer = std::make_shared<test::ManualTimer>();
    bool signedIn = true;
    QList<bool> tokensAsked;
};

// The upper-case ending must still give image/png, and returnProof goes out as kind=return. The
// single false in tokensAsked shows that the first attempt takes the cached token.
TEST_F(FileUploadServiceTest, SendsTheBytesWithKindTypeAndToken)
{
    server.reply(201, R"({"url":"https://files.example/logo-1.png"})");
    EXPECT_EQ(upload(files.write(QStringLiteral("shop.PNG"), 10), UploadKind::returnProof),
        QStringLiteral("https://files.example/logo-1.png"));
    ASSERT_EQ(server.requests.size(), 1);
    const test::CannedRequest& r = server.requests.first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/files?kind=return");
    EXPECT_EQ(r.headers.value("authorization"), "Bearer cached");
    EXPECT_EQ(r.headers.value("content-type"), "image/png");
    EXPECT_EQ(r.body, QByteArray(10, 'x'));
    EXPECT_EQ(tokensAsked, QList<bool> { false });
}

TEST_F(FileUploadServiceTest, ContentTypeByEnding)
{
    // The last ending decides, whatever its case: x.png.gif counts as gif, which falls back to
    // image/jpeg just like a name with no ending.
    const std::pair<const char*, const char*> cases[] = { { "a.png", "image/png" },
        { "A.PNG", "image/png" }, { "b.webp", "image/webp" }, { "c.jpeg", "image/jpeg" },
        { "photo", "image/jpeg" }, { "x.png.gif", "image/jpeg" } };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(FileUploadService::contentTypeForPath(QString::fromLatin1(path)),
            QString::fromLatin1(type))
            << path;
}

TEST_F(FileUploadServiceTest, RepliesMapToCodes)
{
    struct Case {
        int status;
        const char* body;
        const char* type;
        const char* code;
        std::optional<QString> message;
    };
    // For failure statuses the code is built from the number, and the message comes from a textual
    // error member, so null or a plain text body leaves none. Byte FC is ü in ISO-8859-1, so the
    // 403 case also checks that the declared charset is used. The last three have a success status
    // but no usable address, hence bad-response.
    const Case cases[] = {
        { 413, R"({"error":"File is too large"})", "application/json", "http-413",
            QStringLiteral("File is too large") },
        { 500, "Internal Server Error", "text/plain", "http-500", std::nullopt },
        { 415, R"({"error":null})", "application/json", "http-415", std::nullopt },
        { 403, "{\"error\":\"Zugriff verweigert \xFC\"}", "application/json; charset=ISO-8859-1",
            "http-403", QStringLiteral("Zugriff verweigert \u00FC") },
        { 201, R"({"url":""})", "application/json", "bad-response", std::nullopt },
        { 200, R"(["https://x"])", "application/json", "bad-response", std::nullopt },
        { 201, R"({"url":5})", "application/json", "bad-response", std::nullopt },
    };
    const QString path = files.write(QStringLiteral("r.jpg"), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.reply(c.status, c.body, c.type);
        std::optional<QString> message;
        EXPECT_EQ(failureOf([&] { upload(path); }, &message), QString::fromLatin1(c.code));
        EXPECT_EQ(message, c.message);
    }
    // Here parsing itself fails, so a message is expected, unlike the well-formed replies of the
    // wrong shape above. Its wording is left open.
    server.reply(201, "not json");
    std::optional<QString> message;
    EXPECT_EQ(failureOf([&] { upload(path); }, &message), QStringLiteral("bad-response"));
    EXPECT_TRUE(message.has_value()) << "the decoding error";
}

TEST_F(FileUploadServiceTest, Unauthorised401IsRetriedOnceWithAFreshToken)
{
    // The canned reply stays in force, so the second attempt gets 401 as well. Two requests in all
    // show that the retry is not repeated.
    server.reply(401, R"({"error":"unauthenticated"})");
    EXPECT_EQ(failureOf([&] { upload(files.write(QStringLiteral("r.jpg"), 3)); }),
        QStringLiteral("http-401"));
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_EQ(server.requests[1].headers.value("authorization"), "Bearer fresh");
    EXPECT_EQ(tokensAsked, (QList<bool> { false, true }));
}

TEST_F(FileUploadServiceTest, SizeLimitsAreCheckedBeforeAnyRequest)
{
    server.reply(201, R"({"url":"https://files.example/1"})");
    EXPECT_EQ(failureOf([&] {
        // One byte over the limit is refused; ExactlyFiveMebibytesAreStored covers the limit
        // itself, which is accepted.
        upload(files.write(QStringLiteral("big.jpg"), FileUploadService::maxBytes + 1));
    }),
        QStringLiteral("too-large"));
    EXPECT_EQ(failureOf([&] { upload(files.write(QStringLiteral("empty.jpg"), 0)); }),
        QStringLiteral("empty"));
    signedIn = false;
    std::optional<QString> message;
    EXPECT_EQ(failureOf([&] { upload(files.write(QStringLiteral("r.jpg"), 3)); }, &message),
        QStringLiteral("unauthenticated"));
    EXPECT_EQ(message, QStringLiteral("No signed-in user"));
    // Checked after all three refusals, so it proves that none of them reached the server although
    // a good reply was ready.
    EXPECT_TRUE(server.requests.isEmpty());
    signedIn = true;
    // The missing file is checked by exception type and not through failureOf, which would report
    // a code.
    EXPECT_THROW(upload(QStringLiteral("/nonexistent/photo.jpg")), std::runtime_error);
}

TEST_F(FileUploadServiceTest, AnAttemptIsLimitedInAll)
{
    server.hold();
    auto task = FileUploadService::uploadImage(
        files.write(QStringLiteral("r.jpg"), 3), UploadKind::receipt);
    // The request must have reached the server before the timer is fired, so that the limit cuts
    // off an attempt already waiting for its reply.
    ASSERT_TRUE(test::spinUntil([&] { return !server.requests.isEmpty(); }));
    ASSERT_EQ(timer->pending.size(), 1u);
    EXPECT_EQ(timer->pending.front().delay, std::chrono::seconds(60));
    // Fires the 60 second limit by hand, so the test does not wait for real time to pass.
    timer->fireAll();
    EXPECT_EQ(failureOf([&] { waitForTask(std::move(task)); }), QStringLiteral("timeout"));
}

TEST_F(FileUploadServiceTest, TokensGoOnlyToTrustedAddresses)
{
    use(QStringLiteral("http://uploads.example.com"));
    std::optional<QString> message;
    EXPECT_EQ(failureOf([&] { upload(files.write(QStringLiteral("r.jpg"), 3)); }, &message),
        QStringLiteral("network"));
    // With no token asked for and no timer started, the refusal must come before the attempt
    // begins. The caller sees it as an ordinary network failure.
    EXPECT_TRUE(tokensAsked.isEmpty());
    EXPECT_TRUE(timer->pending.empty());
}

// The program's clients and the stand-in's upload service.
class FileUploadStandInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cloud::CloudServerOptions options;
        options.dataDir = dir.path();
        server = std::make_unique<cloud::CloudServer>(options);
        // The server must be running before its base address is given to the clients.
        ASSERT_TRUE(server->start());
        clients = std::make_unique<test::CloudClientSet>(server->baseUrl());
        FileUploadService::Environment env;
        CloudAuth* auth = &clients->auth();
        CloudApp* app = &clients->app();
        env.isSignedIn = [auth] { return auth->currentUser().has_value(); };
        env.idToken = [auth](bool refresh) { return auth->idToken(refresh); };
        env.baseUrl = [app] { return app->uploadBaseUrl(); };
        env.mayCarryCredentials = [app](const QUrl& url) { return app->mayCarryCredentials(url); };
        env.network = &network;
        FileUploadService::setEnvironment(env);
    }
    // The environment's callbacks hold raw pointers into the client set, so it is cleared before
    // the clients are destroyed. The server is a fixture member and goes later.
    void TearDown() override
    {
        FileUploadService::setEnvironment(std::nullopt);
        clients.reset();
    }
    QByteArray download(const QString& url)
    {
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
        QCoro::waitFor(qCoro(reply).waitForFinished());
        // Deletion is only scheduled here and happens in the event loop, so the reply can still be
        // read on the next line.
        reply->deleteLater();
        return reply->readAll();
    }

    // Declared before the server, so the data directory is removed after the server has been
    // destroyed.
    QTemporaryDir dir;
    std::unique_ptr<cloud::CloudServer> server;
    std::unique_ptr<test::CloudClientSet> clients;
    QNetworkAccessManager network;
    UploadFiles files;
};

TEST_F(FileUploadStandInTest, ExactlyFiveMebibytesAreStored)
{
    clients->signIn(QStringLiteral("owner@example.com"));
    EXPECT_EQ(clients->app().uploadBaseUrl(), server->baseUrl());
    const QString url = waitForTask(FileUploadService::uploadImage(
        files.write(QStringLiteral("logo.png"), FileUploadService::maxBytes), UploadKind::logo));
    EXPECT_TRUE(url.startsWith(server->baseUrl().toString() + QStringLiteral("/v1/files/")));
    EXPECT_EQ(download(url).size(), FileUploadService::maxBytes);
}

TEST_F(FileUploadStandInTest, AnExpiredTokenIsRefreshedOnce)
{
    clients->signIn(QStringLiteral("owner@example.com"));
    // Fetches a token before the clock moves, so the upload starts with one issued at the old
    // time. The upload can then succeed only if the refused token is replaced.
    waitForTask(clients->auth().idToken(false));
    // The server's clock runs two hours ahead: the cached token has expired there.
    server->switches().advanceClockMs(2 * 3600 * 1000);
    const QString url = waitForTask(FileUploadService::uploadImage(
        files.write(QStringLiteral("receipt.jpg"), 100), UploadKind::receipt));
    EXPECT_FALSE(url.isEmpty());
}

TEST_F(FileUploadStandInTest, OfflineIsANetworkFailure)
{
    clients->signIn(QStringLiteral("owner@example.com"));
    // The token is fetched while the server still answers, so the failure below belongs to the
    // upload and not to getting a token.
    waitForTask(clients->auth().idToken(false));
    server->switches().setOffline(true);
    try {
        waitForTask(FileUploadService::uploadImage(
            files.write(QStringLiteral("r.jpg"), 3), UploadKind::receipt));
        // FAIL returns from the test without throwing, so the catch below does not see it.
        FAIL() << "uploaded while offline";
    } catch (const FileUploadException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("network"));
        EXPECT_TRUE(e.message().has_value());
    }
    server->switches().setOffline(false);
}

} // namespace
} // namespace kivora

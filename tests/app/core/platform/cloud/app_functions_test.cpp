// The callable functions client: its request, its time limits and its mapping of replies,
// against a canned HTTP responder with a hand-driven clock, and once against the stand-in.

#include "cloud_client_fixture.h"
#include "cloud_server.h"
#include "core/platform/cloud_exception.h"
#include "core/services/app_functions.h"
#include "core/services/callable_function_exception.h"
#include "wait_for_task.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

using namespace std::chrono_literals;

// Timers that fire only when the test moves time on.
class FakeTimer final : public CallTimer {
public:
    struct Pending {
        std::chrono::milliseconds delay;
        // Turns null when the context object is destroyed, and advance() then skips the timer, so
        // no callback runs for a call that has gone.
        QPointer<QObject> context;
        std::function<void()> fire;
        bool done = false;
    };

    void start(
        std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) override
    {
        // Records the timer and nothing more; it fires when a test calls advance().
        pending.push_back(std::make_shared<Pending>(Pending { delay, context, std::move(fire) }));
    }
    // Fires, once, every timer due within `elapsed` of its start whose context still exists.
    void advance(std::chrono::milliseconds elapsed)
    {
        // Works on a copy because a callback may start another timer, which appends to the list
        // and would invalidate the iteration. Timers added that way wait for the next advance().
        const auto due = pending;
        for (const auto& p : due) {
            // The time is measured from each timer's own start and does not add up over calls:
            // advance(2999ms) followed by advance(3s) means three seconds, not almost six.
            if (!p->done && p->delay <= elapsed && p->context) {
                // Set before the callback, so that an advance() from within it cannot fire the
                // same timer again.
                p->done = true;
                p->fire();
            }
        }
    }
    // Fired timers stay in the list, so this answers whether such a timer was ever started, not
    // whether it is still running.
    bool started(std::chrono::milliseconds delay) const
    {
        return std::any_of(
            pending.begin(), pending.end(), [&](const auto& p) { return p->delay == delay; });
    }

    std::vector<std::shared_ptr<Pending>> pending;
};

struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// Answers each request with the reply it is given, or keeps it waiting until released.
class CannedServer {
public:
    CannedServer()
    {
        // Port 0 lets the system choose a free port, which base() then puts in the address.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several connections, so the queue is emptied each time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(socket); });
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Stays in force for later requests until it is replaced. A held request gets whatever is set
    // when it is released.
    void reply(int status, QByteArray body, QByteArray type = "application/json")
    {
        status_ = status;
        body_ = std::move(body);
        type_ = std::move(type);
    }
    void hold() { hold_ = true; }
    void release()
    {
        hold_ = false;
        // Null when nothing was held or the client has already dropped its connection.
        if (waiting_) {
            answer(waiting_);
        }
    }
    QList<Request> requests;

private:
    void read(QTcpSocket* socket)
    {
        // A request can arrive in several pieces, so bytes are gathered per socket until headers
        // and body are complete.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        Request r;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            r.headers.insert(
                lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Without the header this is 0, and the request counts as complete with an empty body.
        const int length = r.headers.value("content-length").toInt();
        // The 4 is the blank-line separator. With the headers ending at 100, 120 bytes buffered
        // and a length of 20, only 16 body bytes are there, so it waits for more.
        if (buffer.size() - end - 4 < length) {
            return;
        }
        r.body = buffer.mid(end + 4, length);
        // Ends the life of what the buffer reference points to, so the body has to be copied out
        // first.
        buffers_.remove(socket);
        // Recorded before any answer, even when the reply is held, because start() waits for this
        // list to grow.
        requests.append(r);
        if (hold_) {
            // There is room for one held request; a second one would replace it.
            waiting_ = socket;
        } else {
            answer(socket);
        }
    }
    // A QPointer, so a socket deleted while its request was held is noticed and skipped.
    void answer(QPointer<QTcpSocket> socket)
    {
        if (!socket) {
            return;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Type: " + type_
            + "\r\nContent-Length: " + QByteArray::number(body_.size())
            + "\r\nConnection: close\r\n\r\n" + body_);
        // Qt closes the connection only after the pending bytes are written, so the reply is not
        // cut off.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    int status_ = 200;
    QByteArray body_ = R"({"result":{}})";
    QByteArray type_ = "application/json";
    bool hold_ = false;
    QPointer<QTcpSocket> waiting_;
};

// The value is taken by copy and so lives in the coroutine's own frame, whatever becomes of the
// caller's string.
QCoro::Task<QString> ready(QString value)
{
    co_return value;
}
QCoro::Task<QString> failing()
{
    throw CloudException(QStringLiteral("not-configured"), QStringLiteral("none"));
    // Not reached, but its presence makes the function a coroutine. The exception is then kept in
    // the task and thrown where it is awaited, not at the call.
    co_return QString();
}
// Completes only when the gate object goes, which the fixture does at the end.
QCoro::Task<QString> never(QObject* gate)
{
    // Suspends until the gate is destroyed, so a test can hold a token request open for as long as
    // it needs.
    co_await qCoro(gate, &QObject::destroyed);
    co_return QStringLiteral("too-late");
}

class AppFunctionsTest : public ::testing::Test {
protected:
    // Destroying the gate resumes coroutines parked in never(); events are then run while the
    // server, network and timer still exist.
    void TearDown() override
    {
        gate_.reset();
        QCoreApplication::processEvents();
    }

    // Copies appCheck_ as it is now, so a test must set that before calling this. signedIn_ is
    // read through the fixture at call time and may change later.
    AppFunctions functions()
    {
        CallableEnvironment env;
        const QString base = server_.base();
        // Gives a base such as /demo/us-central1, to which the client adds the callable's name.
        env.endpointBase
            = [base](const QString& region) { return base + QStringLiteral("/demo/") + region; };
        env.isSignedIn = [this] { return signedIn_; };
        env.idToken = [] { return ready(QStringLiteral("id-token-1")); };
        env.appCheckToken = appCheck_;
        env.network = &network_;
        env.timer = timer_;
        return AppFunctions(env);
    }

    // Starts a call and runs the loop until the server has its request (or gives up).
    template <typename T = QVariantMap>
    QCoro::Task<AppCallableResult<T>> start(
        const AppCallable& callable, std::optional<QVariantMap> data = std::nullopt)
    {
        // Taken before the call because a request may already be recorded by the time the loop
        // below runs.
        const qsizetype before = server_.requests.size();
        auto task = callable.call<T>(std::move(data));
        spinUntil([&] { return server_.requests.size() > before; });
        return task;
    }

    // Catches only the callable's own exception type; anything else passes through and fails the
    // test.
    static QString failureCode(
        const std::function<void()>& run, QString* message = nullptr, QVariant* details = nullptr)
    {
        try {
            run();
        } catch (const CallableFunctionException& e) {
            if (message)
                *message = e.message();
            if (details)
                *details = e.details();
            return e.code();
        }
        // Cannot equal an expected code, so a call that wrongly succeeds shows up as a plain
        // mismatch.
        return QStringLiteral("(no error)");
    }

    CannedServer server_;
    QNetworkAccessManager network_;
    std::shared_ptr<FakeTimer> timer_ = std::make_shared<FakeTimer>();
    std::unique_ptr<QObject> gate_ = std::make_unique<QObject>();
    bool signedIn_ = true;
    std::function<QCoro::Task<QString>()> appCheck_
        = [] { return ready(QStringLiteral("app-check-1")); };
};

TEST_F(AppFunctionsTest, CallableHasItsNameRegionAndTimeLimit)
{
    const AppFunctions f = functions();
    // No limit is passed here, so 70 s is the default; the third check passes its own.
    EXPECT_EQ(f.callable(QStringLiteral("sendBeemOtp")).timeout(), 70s);
    EXPECT_EQ(f.callable(QStringLiteral("sendBeemOtp")).region(), QStringLiteral("us-central1"));
    EXPECT_EQ(
        f.callable(QStringLiteral("deleteAccountData"), AppFunctions::deleteAccountDataTimeout)
            .timeout(),
        540s);
    EXPECT_EQ(AppFunctions::removeTeamMemberTimeout, 90s);
    EXPECT_TRUE(server_.requests.isEmpty()); // creating a callable sends nothing
}

TEST_F(AppFunctionsTest, SignedInCallCarriesTokenAppCheckAndData)
{
    server_.reply(200, R"({"result":{"pinId":"p-1","bypassed":false}})");
    const AppCallableResult<> result = waitForTask(
        functions()
            .callable(QStringLiteral("sendBeemOtp"))
            .call({ { { QStringLiteral("phone"), QStringLiteral("+255700000001") } } }));
    EXPECT_EQ(result.data.value(QStringLiteral("pinId")).toString(), QStringLiteral("p-1"));
    EXPECT_EQ(result.data.value(QStringLiteral("bypassed")), QVariant(false));
    ASSERT_EQ(server_.requests.size(), 1);
    const Request& r = server_.requests.first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/demo/us-central1/sendBeemOtp");
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    EXPECT_EQ(r.headers.value("authorization"), "Bearer id-token-1");
    EXPECT_EQ(r.headers.value("x-firebase-appcheck"), "app-check-1");
    // Compares parsed objects, so spacing and key order in the sent text do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(r.body).object(),
        (QJsonObject { { QStringLiteral("data"),
            QJsonObject { { QStringLiteral("phone"), QStringLiteral("+255700000001") } } } }));
}

TEST_F(AppFunctionsTest, NotSignedInGoesWithoutAuthorizationAndNullData)
{
    signedIn_ = false;
    waitForTask(functions().callable(QStringLiteral("requestPinReset")).call());
    ASSERT_EQ(server_.requests.size(), 1);
    EXPECT_FALSE(server_.requests.first().headers.contains("authorization"));
    // A call without data still sends the key, with null as its value. The comparison is on exact
    // bytes.
    EXPECT_EQ(server_.requests.first().body, R"({"data":null})");
}

TEST_F(AppFunctionsTest, AppCheckFailureOrEmptyTokenOnlyLeavesTheHeaderOut)
{
    // Three ways to have no token: the source fails, it returns an empty string, or there is no
    // source at all.
    for (const auto& source : std::vector<std::function<QCoro::Task<QString>()>> {
             [] { return failing(); }, [] { return ready(QString()); }, {} }) {
        appCheck_ = source;
        waitForTask(functions().callable(QStringLiteral("verifyBeemOtp")).call());
        // Looks at the last request because the list keeps growing over the loop.
        EXPECT_FALSE(server_.requests.last().headers.contains("x-firebase-appcheck"));
        EXPECT_EQ(server_.requests.last().headers.value("authorization"), "Bearer id-token-1");
    }
}

TEST_F(AppFunctionsTest, AppCheckThatNeverAnswersHoldsTheCallForThreeSeconds)
{
    QObject* gate = gate_.get();
    appCheck_ = [gate] { return never(gate); };
    // Not begun through start(), which waits for a request; here none may arrive until the token
    // wait is over.
    auto task = functions().callable(QStringLiteral("sendBeemOtp")).call();
    QCoreApplication::processEvents();
    ASSERT_TRUE(timer_->started(3s));
    EXPECT_TRUE(server_.requests.isEmpty());
    // One millisecond short of the limit, so the timer stays pending and nothing is sent.
    timer_->advance(2999ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(server_.requests.isEmpty());
    // Reaches the three-second limit but not the 70-second one, so the call goes ahead without the
    // App Check header and does not time out.
    timer_->advance(3s);
    waitForTask(std::move(task));
    ASSERT_EQ(server_.requests.size(), 1);
    EXPECT_FALSE(server_.requests.first().headers.contains("x-firebase-appcheck"));
}

TEST_F(AppFunctionsTest, RepliesMapToResultsAndErrors)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString code; // empty: success
        QString message;
        QVariant details;
        QVariantMap data;
    };
    // An error object wins even over HTTP 200. Its status becomes the code in lower case with
    // hyphens, RESOURCE_EXHAUSTED giving resource-exhausted, and also serves as the message if
    // there is none; without a status it is INTERNAL. Without an error object, a failing HTTP
    // status or a body that is no object gives a message with the HTTP number. A null result is a
    // success with an empty map, while a missing result key is an error.
    const std::vector<Case> cases {
        { "200 with an error object", 200,
            R"({"error":{"status":"NOT_FOUND","message":"No such invite."}})",
            QStringLiteral("not-found"), QStringLiteral("No such invite."), {}, {} },
        { "error object without status and message", 400, R"({"error":{}})",
            QStringLiteral("internal"), QStringLiteral("INTERNAL"), {}, {} },
        { "status without message", 429, R"({"error":{"status":"RESOURCE_EXHAUSTED"}})",
            QStringLiteral("resource-exhausted"), QStringLiteral("RESOURCE_EXHAUSTED"), {}, {} },
        { "error with details", 403,
            R"({"error":{"status":"FAILED_PRECONDITION","message":"Wait.","details":{"retryIn":30}}})",
            QStringLiteral("failed-precondition"), QStringLiteral("Wait."),
            QVariantMap { { QStringLiteral("retryIn"), 30 } }, {} },
        { "500 with a body that is not JSON", 500, "<html>oops</html>", QStringLiteral("internal"),
            QStringLiteral("Unexpected response (HTTP 500)."), {}, {} },
        { "502 with an object but no error", 502, R"({"result":{"a":1}})",
            QStringLiteral("internal"), QStringLiteral("Unexpected response (HTTP 502)."), {}, {} },
        { "200 with JSON that is not an object", 200, "[1,2]", QStringLiteral("internal"),
            QStringLiteral("Unexpected response (HTTP 200)."), {}, {} },
        { "200 with a null result", 200, R"({"result":null})", {}, {}, {}, {} },
        { "200 without a result", 200, R"({})", QStringLiteral("internal"),
            QStringLiteral("Response is missing data field."), {}, {} },
        { "200 with a result", 200, R"({"result":{"verified":true}})", {}, {}, {},
            QVariantMap { { QStringLiteral("verified"), true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reply(c.status, c.body);
        const AppCallable callable = functions().callable(QStringLiteral("verifyBeemOtp"));
        // No expected code means success, so the data is compared and the error checks are
        // skipped.
        if (c.code.isEmpty()) {
            EXPECT_EQ(waitForTask(callable.call()).data, c.data);
            continue;
        }
        QString message;
        QVariant details;
        EXPECT_EQ(failureCode([&] { waitForTask(callable.call()); }, &message, &details), c.code);
        EXPECT_EQ(message, c.message);
        // A variant that holds no map turns into an empty one, so cases without details compare
        // empty with empty.
        EXPECT_EQ(details.toMap(), c.details.toMap());
    }
}

TEST_F(AppFunctionsTest, TimeLimitEndsTheCallWithDeadlineExceeded)
{
    // The reply is held back, so the time limit alone can end the call.
    server_.hold();
    auto task = start(functions().callable(
        QStringLiteral("removeTeamMember"), AppFunctions::removeTeamMemberTimeout));
    // Less than the 90-second limit, so that timer stays pending. The next advance() counts from
    // the same start and fires it.
    timer_->advance(89s);
    QCoreApplication::processEvents();
    timer_->advance(90s);
    QString message;
    EXPECT_EQ(failureCode([&] { waitForTask(std::move(task)); }, &message),
        QStringLiteral("deadline-exceeded"));
    EXPECT_EQ(message, QStringLiteral("Request timed out."));
}

TEST_F(AppFunctionsTest, LongCallAcceptsAReplyAfterTheDefaultLimit)
{
    server_.hold();
    // Sets what release() will send; the hold stays in force.
    server_.reply(200, R"({"result":null})");
    auto task = start(functions().callable(
        QStringLiteral("deleteAccountData"), AppFunctions::deleteAccountDataTimeout));
    EXPECT_TRUE(timer_->started(540s));
    // Would end a call that had the default limit of 70 s. This one started with 540 s, so it is
    // still open when the reply is released.
    timer_->advance(70s);
    QCoreApplication::processEvents();
    server_.release();
    EXPECT_TRUE(waitForTask(std::move(task)).data.isEmpty());
}

TEST_F(AppFunctionsTest, UnreachableServerIsUnavailableWithTheCause)
{
    CallableEnvironment env;
    // Listening and closing again yields a port that was free a moment ago and now has no
    // listener, so a connection to it is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    env.endpointBase
        = [port](const QString&) { return QStringLiteral("http://127.0.0.1:%1").arg(port); };
    // Not signed in, and no token sources are set, so the call goes straight to the connection
    // attempt.
    env.isSignedIn = [] { return false; };
    env.network = &network_;
    env.timer = timer_;
    QString message;
    QVariant details;
    EXPECT_EQ(
        failureCode([&] { waitForTask(AppFunctions(env).callable(QStringLiteral("x")).call()); },
            &message, &details),
        QStringLiteral("unavailable"));
    EXPECT_EQ(message, QStringLiteral("Could not reach the server."));
    // The details carry the name of the network error, which tells a refused connection from other
    // causes under the same code.
    EXPECT_TRUE(details.toString().contains(QLatin1String("ConnectionRefused")));
}

TEST_F(AppFunctionsTest, TokenErrorReachesTheCallerUnconverted)
{
    CallableEnvironment env;
    env.endpointBase = [this](const QString&) { return server_.base(); };
    env.isSignedIn = [] { return true; };
    env.idToken = []() -> QCoro::Task<QString> {
        // The throw sits in a coroutine, so it surfaces when the client awaits the token and not
        // when it asks for it.
        return []() -> QCoro::Task<QString> {
            throw CloudException(
                QStringLiteral("network-request-failed"), QStringLiteral("offline"));
            co_return QString();
        }();
    };
    env.network = &network_;
    env.timer = timer_;
    // The exception type is the point: a failed token comes out as CloudException and is not
    // turned into a CallableFunctionException.
    EXPECT_THROW(
        waitForTask(AppFunctions(env).callable(QStringLiteral("x")).call()), CloudException);
    // The token is fetched before anything is sent, so the server must not have seen a request.
    EXPECT_TRUE(server_.requests.isEmpty());
}

TEST_F(AppFunctionsTest, ResultOfAnotherTypeIsATypeError)
{
    server_.reply(200, R"({"result":"text"})");
    // call() expects a map unless told otherwise, so a string result does not fit; naming QString
    // as the type below accepts the same reply.
    EXPECT_THROW(waitForTask(functions().callable(QStringLiteral("x")).call()), std::bad_cast);
    server_.reply(200, R"({"result":"text"})");
    EXPECT_EQ(waitForTask(functions().callable(QStringLiteral("x")).call<QString>()).data,
        QStringLiteral("text"));
}

TEST(AppFunctionsAgainstTheStandIn, CallerAndAppCheckAreVerifiedByTheServer)
{
    // Declared before the server, so the folder is removed only after the server that uses it is
    // gone.
    QTemporaryDir dir;
    cloud::CloudServerOptions options;
    options.dataDir = dir.path();
    cloud::CloudServer server(options);
    ASSERT_TRUE(server.start());
    // Returns what the server itself made of the caller, so the checks below see its view of the
    // tokens and not the client's.
    server.functions().add(QStringLiteral("whoAmI"), [](cloud::CallContext& call) -> QJsonValue {
        if (!call.uid) {
            throw cloud::CallableError(
                QStringLiteral("unauthenticated"), QStringLiteral("Sign in first."));
        }
        return QJsonObject { { QStringLiteral("uid"), *call.uid },
            { QStringLiteral("appCheck"), call.appCheckVerified },
            { QStringLiteral("echo"), call.data.toObject().value(QStringLiteral("phone")) } };
    });
    CloudClientSet client(server.baseUrl());
    QNetworkAccessManager network;
    CallableEnvironment env;
    CloudApp* app = &client.app();
    CloudAuth* auth = &client.auth();
    CloudAppCheck* appCheck = &client.appCheck();
    env.endpointBase = [app](const QString& region) {
        // A copy, because replace() changes the string in place and each call must start from the
        // pattern with its placeholders.
        QString base = app->functionsUrlPattern();
        return base.replace(QLatin1String("{region}"), region)
            .replace(QLatin1String("{project}"), app->options().projectId);
    };
    // Asked anew at each call, which lets the same functions object serve both before and after
    // the sign-in below.
    env.isSignedIn = [auth] { return auth->currentUser().has_value(); };
    env.idToken = [auth] { return auth->idToken(false); };
    env.appCheckToken = [appCheck] { return appCheck->token(false); };
    env.network = &network;
    const AppFunctions functions(env);

    QString message;
    // The message stays empty if no exception comes, so the comparison after the block also
    // catches a call that wrongly succeeds.
    try {
        waitForTask(functions.callable(QStringLiteral("whoAmI")).call());
    } catch (const CallableFunctionException& e) {
        message = e.code() + QLatin1Char(' ') + e.message();
    }
    EXPECT_EQ(message, QStringLiteral("unauthenticated Sign in first."));

    // From here the client has a current user, so the next call carries an identity token and the
    // handler finds a uid.
    const QString uid = client.signIn(QStringLiteral("caller@example.com"));
    const QVariantMap data
        = waitForTask(functions.callable(QStringLiteral("whoAmI"))
                          .call({ { { QStringLiteral("phone"), QStringLiteral("+255711") } } }))
              .data;
    EXPECT_EQ(data.value(QStringLiteral("uid")).toString(), uid);
    EXPECT_EQ(data.value(QStringLiteral("appCheck")), QVariant(true));
    EXPECT_EQ(data.value(QStringLiteral("echo")).toString(), QStringLiteral("+255711"));
}

} // namespace
} // namespace kivora::test

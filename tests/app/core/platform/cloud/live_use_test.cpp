// The cloud clients as the screens and the sync engine use them: many live listeners at once,
// a change of user on a shared till, aged tokens, silent links, concurrent token refreshes.

#include "auth_session.h"
#include "cloud_client_fixture.h"
#include "cloud_context.h"
#include "cloud_server.h"
#include "core/platform/cloud_exception.h"
#include "documents_client.h"
#include "session_store.h"
#include "wait_for_task.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// Carries TCP between the clients and the server; it can stop forwarding without closing
// anything, as a link that goes silent does, and counts requests by their first line.
class Relay {
public:
    explicit Relay(quint16 upstream)
        : upstream_(upstream)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                // A child of client, which is itself a child of server_, so both sockets can last
                // as long as the relay does.
                auto* up = new QTcpSocket(client);
                up->connectToHost(QHostAddress::LocalHost, upstream_);
                pairs_.append(
                    std::make_pair(QPointer<QTcpSocket>(client), QPointer<QTcpSocket>(up)));
                QObject::connect(client, &QTcpSocket::readyRead, [this] { pump(); });
                QObject::connect(up, &QTcpSocket::readyRead, [this] { pump(); });
                // A request may arrive before the upstream side is connected; pump() leaves it in
                // the client socket, and no further readyRead need come for it. This signal sends
                // it on.
                QObject::connect(up, &QTcpSocket::connected, [this] { pump(); });
                // A close on one side is passed to the other, so only setForwarding(false) gives a
                // silent link rather than a closed one.
                QObject::connect(
                    client, &QTcpSocket::disconnected, up, [up] { up->disconnectFromHost(); });
                QObject::connect(up, &QTcpSocket::disconnected, client,
                    [client] { client->disconnectFromHost(); });
            }
        });
    }
    QUrl base() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
    }
    void setForwarding(bool on)
    {
        forwarding_ = on;
        // Bytes held back have already had their readyRead, so they would sit there until new ones
        // came.
        pump();
    }
    // Searches everything sent to the server, bodies included, and over all connections. Callers
    // therefore pass text that is found in a request line alone, and compare counts taken before
    // and after a step.
    int count(const QByteArray& requestLineStart) const
    {
        return int(sent_.count(requestLineStart));
    }

private:
    // Serves every pair, whichever socket gave the signal. That lets setForwarding() use it too,
    // and a pair with nothing to read costs nothing.
    void pump()
    {
        if (!forwarding_) {
            return; // bytes wait in the sockets: nothing arrives, nothing closes
        }
        for (const auto& [client, up] : pairs_) {
            // Reading the client before the upstream side is connected would take bytes that
            // cannot yet be delivered; left unread, they are picked up on connected.
            if (!client || !up || up->state() != QAbstractSocket::ConnectedState) {
                continue;
            }
            const QByteArray out = client->readAll();
            if (!out.isEmpty()) {
                sent_ += out;
                up->write(out);
            }
            const QByteArray in = up->readAll();
            if (!in.isEmpty()) {
                client->write(in);
            }
        }
    }

    quint16 upstream_;
    QTcpServer server_;
    QList<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> pairs_;
    QByteArray sent_;
    bool forwarding_ = true;
};

// Gives each test its own server over an empty directory, so no account or document carries over
// from another test. Clients are locals of the tests and are gone before the server, and dir_ is
// declared before server_ so that the directory outlives it.
class LiveUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        cloud::CloudServerOptions options;
        options.dataDir = dir_.path();
        // A sixth of the 600 ms watchdog set in the silent-link test: heartbeats rarer than the
        // watchdog would make a healthy link look silent.
        options.streamHeartbeatMs = 100;
        server_ = std::make_unique<cloud::CloudServer>(options);
        QString error;
        ASSERT_TRUE(server_->start(&error)) << error.toStdString();
    }

    // Gives the code of a CloudException, or a text that no test expects, so a call that wrongly
    // succeeds shows up as a mismatch. Exceptions of other types pass through and fail the test.
    static QString errorCode(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const CloudException& e) {
            return e.code();
        }
        return QStringLiteral("(no error)");
    }

    QTemporaryDir dir_;
    std::unique_ptr<cloud::CloudServer> server_;
};

TEST_F(LiveUseTest, ManyListenersLeaveRoomForRequestsAndAllDeliver)
{
    CloudClientSet client(server_->baseUrl());
    const QString uid = client.signIn(QStringLiteral("owner@example.com"));
    CloudDocuments& db = client.documents();
    waitForTask(db.doc(QStringLiteral("businesses/b1"))
                    .set({ { QStringLiteral("ownerUid"), uid },
                        { QStringLiteral("name"), QStringLiteral("Duka") } }));
    constexpr int kListeners = 20;
    std::vector<std::unique_ptr<DocumentSnapshotStream>> streams;
    for (int i = 0; i < kListeners; ++i) {
        streams.push_back(db.doc(QStringLiteral("businesses/b1/customers/c%1").arg(i)).snapshots());
    }
    // Each listener's first snapshot is taken before the write, so the next one it gives can be
    // checked as the change.
    for (auto& s : streams) {
        const DocumentSnapshot first = waitForTask(s->next()).value();
        EXPECT_FALSE(first.exists());
        EXPECT_FALSE(first.isFromCache());
    }
    EXPECT_TRUE(client.documentsClient().liveStream().isOpen()); // one stream carries them all
    // Requests go on their own connections while every listener stays live.
    WriteBatch batch = db.batch();
    // Every document gets its own index, so a change delivered to the wrong listener is caught: c7
    // must show 7.
    for (int i = 0; i < kListeners; ++i) {
        batch.set(db.doc(QStringLiteral("businesses/b1/customers/c%1").arg(i)),
            { { QStringLiteral("n"), i } });
    }
    waitForTask(batch.commit());
    EXPECT_EQ(waitForTask(db.doc(QStringLiteral("businesses/b1")).get())
                  .value(QStringLiteral("name"))
                  .toString(),
        QStringLiteral("Duka"));
    for (int i = 0; i < kListeners; ++i) {
        const DocumentSnapshot changed = waitForTask(streams[i]->next()).value();
        EXPECT_EQ(changed.value(QStringLiteral("n")).toLongLong(), i);
    }

    // Past the stream's cap a listener asks again at intervals, and still delivers.
    client.documentsClient().setStreamTargetCap(kListeners);
    // All 20 listeners are still held in streams, so with the cap at 20 this is the twenty-first
    // and finds no room.
    auto extra = db.doc(QStringLiteral("businesses/b1")).snapshots();
    EXPECT_EQ(waitForTask(extra->next()).value().value(QStringLiteral("name")).toString(),
        QStringLiteral("Duka"));
    waitForTask(db.doc(QStringLiteral("businesses/b1"))
                    .update({ { QStringLiteral("name"), QStringLiteral("Duka Kuu") } }));
    EXPECT_EQ(waitForTask(extra->next()).value().value(QStringLiteral("name")).toString(),
        QStringLiteral("Duka Kuu"));
}

TEST_F(LiveUseTest, NothingOfOneUserIsServedToTheNext)
{
    CloudClientSet till(server_->baseUrl());
    const QString first = till.signIn(QStringLiteral("asha@example.com"));
    const DocumentReference ashaDoc = till.documents().doc(QStringLiteral("users/") + first);
    waitForTask(ashaDoc.set({ { QStringLiteral("pin"), QStringLiteral("private") } }));
    ASSERT_TRUE(waitForTask(ashaDoc.get()).exists());
    auto stream = ashaDoc.snapshots();
    // Both a read and a listener have now had this document, so there is something that could leak
    // to the next user. Without that the checks below would prove little.
    ASSERT_TRUE(waitForTask(stream->next()).value().exists());

    waitForTask(till.auth().signOut());
    till.signIn(QStringLiteral("neema@example.com"));
    // The listener started again under the new user, who may not read that document.
    EXPECT_EQ(errorCode([&] {
        // Only an exception from next() ends this loop. Snapshots may come before the refusal, but
        // none may show the document as existing.
        for (;;) {
            EXPECT_FALSE(waitForTask(stream->next()).value().exists());
        }
    }),
        QStringLiteral("permission-denied"));

    server_->switches().setOffline(true);
    // Offline, a cached copy would be served instead of an error, so "unavailable" shows that the
    // first user's copy is out of the second user's reach.
    EXPECT_EQ(errorCode([&] { waitForTask(ashaDoc.get()); }), QStringLiteral("unavailable"));
    server_->switches().setOffline(false);
}

TEST_F(LiveUseTest, OfflineReadsFallBackOnTheCacheWhateverTheTokensAge)
{
    CloudClientSet client(server_->baseUrl());
    const QString uid = client.signIn(QStringLiteral("baraka@example.com"));
    const DocumentReference doc = client.documents().doc(QStringLiteral("users/") + uid);
    waitForTask(doc.set({ { QStringLiteral("name"), QStringLiteral("Baraka") } }));
    ASSERT_FALSE(waitForTask(doc.get()).isFromCache());
    // No business was written, so the result is empty; offline, that empty result must still come
    // from the cache rather than fail.
    const CloudQuery query = client.documents()
                                 .collection(QStringLiteral("businesses"))
                                 .whereEqualTo(QStringLiteral("ownerUid"), uid);
    waitForTask(query.get());

    // 56 minutes on: the ID token needs a refresh, which cannot reach the server.
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 56 * 60;
    // The value is captured once, so the client's clock stands still at that second. The server's
    // clock is not moved.
    client.context().auth().setClock([later] { return later; });
    server_->switches().setOffline(true);
    const DocumentSnapshot cached = waitForTask(doc.get());
    EXPECT_TRUE(cached.isFromCache());
    EXPECT_EQ(cached.value(QStringLiteral("name")).toString(), QStringLiteral("Baraka"));
    EXPECT_TRUE(waitForTask(query.get()).isFromCache());
    // A token has no cached answer to fall back on: the same failed refresh that the reads above
    // get past is an error here.
    EXPECT_EQ(
        errorCode([&] { waitForTask(client.auth().idToken()); }), QStringLiteral("unavailable"));
    server_->switches().setOffline(false);
    // The client's clock is still 56 minutes on, so this read also shows that the refresh works
    // once the server can be reached.
    EXPECT_FALSE(waitForTask(doc.get()).isFromCache());
}

TEST_F(LiveUseTest, AListenerNoticesASilentLinkAndComesBack)
{
    // Only client goes through the relay. The second client below talks to the server directly, so
    // it can write while this link is silent.
    Relay relay(server_->port());
    CloudClientSet client(relay.base());
    client.documentsClient().setWatchdogMs(600);
    const QString uid = client.signIn(QStringLiteral("juma@example.com"));
    const DocumentReference doc = client.documents().doc(QStringLiteral("users/") + uid);
    waitForTask(doc.set({ { QStringLiteral("n"), 1 } }));
    auto stream = doc.snapshots();
    ASSERT_FALSE(waitForTask(stream->next()).value().isFromCache());

    relay.setForwarding(false);
    // Nothing has closed and nothing was written, so this snapshot can come only from the listener
    // noticing the silence itself.
    const DocumentSnapshot stale = waitForTask(stream->next()).value();
    EXPECT_TRUE(stale.isFromCache());
    EXPECT_EQ(stale.value(QStringLiteral("n")).toLongLong(), 1);

    // Changed behind the silent link; seen once it carries bytes again.
    CloudClientSet direct(server_->baseUrl());
    // The same address gives the same account, so the uid from the first sign-in still names a
    // document this client may write.
    direct.signIn(QStringLiteral("juma@example.com"));
    waitForTask(
        direct.documents().doc(QStringLiteral("users/") + uid).set({ { QStringLiteral("n"), 2 } }));
    relay.setForwarding(true);
    DocumentSnapshot live = waitForTask(stream->next()).value();
    // One snapshot that is still cached, or still has the old 1, is allowed before the live 2; a
    // second one fails the checks below.
    if (live.isFromCache() || live.value(QStringLiteral("n")).toLongLong() != 2) {
        live = waitForTask(stream->next()).value();
    }
    EXPECT_FALSE(live.isFromCache());
    EXPECT_EQ(live.value(QStringLiteral("n")).toLongLong(), 2);
}

TEST_F(LiveUseTest, ConcurrentCallsShareOneRefresh)
{
    Relay relay(server_->port());
    CloudClientSet client(relay.base());
    client.signIn(QStringLiteral("zawadi@example.com"));
    const QByteArray refresh = "POST /securetoken.googleapis.com/v1/token";
    // Taken after sign-in, so that a token request made there is not counted as the shared
    // refresh.
    const int before = relay.count(refresh);
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 58 * 60;
    client.context().auth().setClock([later] { return later; });
    std::vector<QCoro::Task<QString>> calls;
    // A QCoro task runs as soon as it is called, up to its first suspension. All five are
    // therefore under way before the event loop can deliver a reply to the first.
    for (int i = 0; i < 5; ++i) {
        calls.push_back(client.auth().idToken());
    }
    QSet<QString> tokens;
    for (auto& call : calls) {
        tokens.insert(waitForTask(std::move(call)));
    }
    // Both checks are needed: one token shows that the callers agree, and one request shows that
    // they waited for the same refresh instead of each sending its own.
    EXPECT_EQ(tokens.size(), 1);
    EXPECT_EQ(relay.count(refresh) - before, 1);
}

TEST_F(LiveUseTest, ARefreshRacingAPasswordChangeKeepsTheUserSignedIn)
{
    // Either request may reach the server first, so both orders are run. The rounds share one
    // server, and each has its own account because a round changes its account's password.
    for (const bool refreshFirst : { true, false }) {
        SCOPED_TRACE(refreshFirst ? "refresh first" : "password change first");
        CloudClientSet client(server_->baseUrl());
        const QString email
            = refreshFirst ? QStringLiteral("r1@example.com") : QStringLiteral("r2@example.com");
        const QString uid = client.signIn(email, QStringLiteral("old-pw-123"));
        // Puts two seconds of the server's clock between the sign-in and the password change.
        server_->switches().advanceClockMs(2000);
        server_->switches().setDelayMs(150); // both on their way at once
        // Empty at first because the order decides where the refresh starts; exactly one of the
        // two branches fills it.
        std::optional<QCoro::Task<QString>> refresh;
        if (refreshFirst) {
            refresh.emplace(client.auth().idToken(true));
        }
        auto change = client.auth().updatePassword(QStringLiteral("new-pw-456"));
        if (!refreshFirst) {
            // The condition is never true, so this always waits the full 20 ms. With replies
            // delayed by 150 ms, the change is sent but unanswered when the refresh starts.
            spinUntil([] { return false; }, 20); // the change is on its way
            refresh.emplace(client.auth().idToken(true));
        }
        waitForTask(std::move(change));
        EXPECT_FALSE(waitForTask(std::move(*refresh)).isEmpty());
        // The switch belongs to the server, which goes on into the next round, so the delay is
        // taken off before the follow-up calls.
        server_->switches().setDelayMs(0);
        EXPECT_TRUE(client.auth().currentUser().has_value());
        // Being signed in locally is not enough: this write and the forced refresh after it show
        // that the tokens the race left behind are still accepted.
        waitForTask(client.documents()
                        .doc(QStringLiteral("users/") + uid)
                        .set({ { QStringLiteral("a"), 1 } }));
        EXPECT_FALSE(waitForTask(client.auth().idToken(true)).isEmpty());
    }
}

TEST_F(LiveUseTest, APasswordChangeEndsTheOldStreamAndTheListenerReturnsWithTheNewToken)
{
    Relay relay(server_->port());
    CloudClientSet client(relay.base());
    const QString uid = client.signIn(QStringLiteral("neema@example.com"), QStringLiteral("old-pw-123"));
    const DocumentReference doc = client.documents().doc(QStringLiteral("users/") + uid);
    waitForTask(doc.set({ { QStringLiteral("n"), 1 } }));
    auto stream = doc.snapshots();
    ASSERT_EQ(waitForTask(stream->next()).value().value(QStringLiteral("n")).toLongLong(), 1);
    const QByteArray listen = "documents:listen HTTP/1.1";
    // Streams opened so far, the baseline for the last count; the old connection must already be
    // included.
    const int opened = relay.count(listen);

    server_->switches().advanceClockMs(2000);
    waitForTask(client.auth().updatePassword(QStringLiteral("new-pw-456")));
    // Written after the change, so it goes out under the new session, and the 2 tells a fresh
    // snapshot from the 1 seen before.
    waitForTask(doc.set({ { QStringLiteral("n"), 2 } }));
    // The server closed the stream of the old session; the listener opened a new one.
    DocumentSnapshot live = waitForTask(stream->next()).value();
    // Cached snapshots or ones with the old value may come while the listener reconnects. Up to
    // five more are read, six in all, and the loop stops at the first live 2.
    for (int i = 0; i < 5 && (live.isFromCache() || live.value(QStringLiteral("n")).toLongLong() != 2); ++i)
        live = waitForTask(stream->next()).value();
    EXPECT_FALSE(live.isFromCache());
    EXPECT_EQ(live.value(QStringLiteral("n")).toLongLong(), 2);
    // More than before, not exactly one more: the listener may need several tries to get back.
    EXPECT_GT(relay.count(listen), opened);
    EXPECT_TRUE(client.auth().currentUser().has_value());
}

TEST_F(LiveUseTest, ATokenServiceThatIsDownIsUnavailable)
{
    CloudClientSet client(server_->baseUrl());
    client.signIn(QStringLiteral("kesho@example.com"));
    // Set after sign-in, so the request that fails is the token refresh on the next line and not
    // part of signing in.
    server_->switches().failNthRequest(1);
    EXPECT_EQ(errorCode([&] { waitForTask(client.auth().idToken(true)); }),
        QStringLiteral("unavailable"));
    // Passing: the session is still there and the next refresh works.
    EXPECT_TRUE(client.auth().currentUser().has_value());
    // Only the one request was set to fail, so this second try needs no switch turned back.
    EXPECT_FALSE(waitForTask(client.auth().idToken(true)).isEmpty());
}

TEST_F(LiveUseTest, TheNextRunFindsTheSavedSessionThoughItsPortChanged)
{
    // Stands in for the stored secrets that outlast a program. It is declared outside both runs,
    // so what the first client saves is there for the second.
    QHash<QString, QByteArray> secrets;
    plugins::cloud::SessionStore::useMemoryForTesting(&secrets);
    // Goes through a program start in order: back end and session keeping are set before
    // initializeApp() and start(), so both are in force when start() looks for a saved session.
    const auto run = [&](const QUrl& base) {
        auto client = std::make_unique<CloudClientSet>(base, false);
        plugins::cloud::CloudBackEnd backEnd = plugins::cloud::CloudBackEnd::local(
            base, plugins::cloud::CloudBackEnd::Kind::Embedded);
        // The same in both runs, while base changes with the server's port; the saved session has
        // to be found in spite of the new address.
        backEnd.dataDir = dir_.path();
        client->context().useBackEnd(backEnd);
        client->context().setKeepsSession(true);
        waitForTask(client->app().initializeApp(CloudAppOptions {}));
        waitForTask(client->auth().start());
        return client;
    };
    QString uid;
    {
        // Destroyed at the end of this block without signing out, and before its server is
        // stopped.
        const auto first = run(server_->baseUrl());
        uid = first->signIn(QStringLiteral("stay@example.com"));
        // Left signed in ("stay signed in"), and the stand-in stops with the program.
    }
    const quint16 firstPort = server_->port();
    server_.reset();
    cloud::CloudServerOptions options;
    // The same directory, so the new server knows the account made in the first run; an empty one
    // could not accept the saved session.
    options.dataDir = dir_.path();
    server_ = std::make_unique<cloud::CloudServer>(options);
    ASSERT_TRUE(server_->start());
    // Guards the premise: on the same port, the test would pass without showing anything about a
    // changed address.
    EXPECT_NE(server_->port(), firstPort);

    const auto second = run(server_->baseUrl());
    // Nobody signs in during this run, so a user here can come only from the saved session.
    ASSERT_TRUE(second->auth().currentUser().has_value());
    EXPECT_EQ(second->auth().currentUser()->uid, uid);
    // Shows that the server accepts the restored session, beyond the client merely remembering a
    // user.
    waitForTask(second->documents()
                    .doc(QStringLiteral("users/") + uid)
                    .set({ { QStringLiteral("back"), true } }));
    // Signing out removes the entry.
    waitForTask(second->auth().signOut());
    EXPECT_TRUE(secrets.isEmpty());
    // The store was given the address of a local, so it must let go before secrets is destroyed.
    plugins::cloud::SessionStore::useMemoryForTesting(nullptr);
}

} // namespace
} // namespace kivora::test

/*
 * Runs a local cloud server and checks, over real HTTP connections, what its event streams deliver
 * and how the server behaves when faults are switched on. A reader object collects events from an
 * open reply while a local Qt event loop runs, so a test opens a stream, waits for a cumulative
 * number of events, makes a change with a plain request and waits for the next number. Event
 * indexes therefore carry the order in which things happened, and an unexpected extra event shifts
 * the later checks. The stream tests start from an owner account with one business, while the
 * fault tests set up just an account or nothing. Nothing arrives unless an event loop is running,
 * so code that waits must spin one.
 */
#include "cloud_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

using namespace kivora::cloud::testing;

namespace {

// Reads a server-sent-event reply as it arrives.
class EventReader {
public:
    // The lambda captures this and has no context object, so the connection lasts as long as the
    // reply does. The reader must therefore stay at one address and stop the reply before it goes
    // away.
    explicit EventReader(QNetworkReply* reply)
        : reply_(reply)
    {
        QObject::connect(reply, &QNetworkReply::readyRead, [this] { parse(); });
    }
    // A listen reply can stay open indefinitely, so it is aborted here to end the transfer before
    // the reader's buffers are gone. deleteLater leaves the actual deletion to the event loop, as
    // Qt asks for network replies.
    ~EventReader()
    {
        reply_->abort();
        reply_->deleteLater();
    }

    // Waits until `count` events have arrived; false on time-out or a closed stream.
    bool waitFor(qsizetype count, int timeoutMs = 30000)
    {
        // The count is a total since the stream opened, not a number of new events: after
        // waitFor(1), waitFor(2) waits for one more. If enough events are already there, the loop
        // is skipped and the result is true even when the reply has since finished.
        QElapsedTimer timer;
        timer.start();
        while (events.size() < count && timer.elapsed() < timeoutMs && !reply_->isFinished()) {
            // A nested loop of 20 ms lets the network code run and parse() be called, then the
            // three conditions are looked at again. Without it no readyRead would be delivered and
            // the wait would just use up its time.
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return events.size() >= count;
    }
    QNetworkReply* reply() const { return reply_; }
    // The index must be below events.size(), so call waitFor first. Data that isn't a JSON object
    // comes back as an empty object, whose missing values then read as false, 0 or empty.
    QJsonObject data(qsizetype i) const
    {
        return QJsonDocument::fromJson(events[i].second).object();
    }

    // Event name and joined data of each event, in order of arrival.
    QList<QPair<QByteArray, QByteArray>> events;
    // Counted apart from events, so heartbeats neither satisfy waitFor nor shift the indexes the
    // tests rely on.
    int heartbeats = 0;

private:
    // Network chunks needn't match event borders. Bytes are gathered in buffer_ and only blocks
    // closed by an empty line are taken out; an unfinished tail waits for the next readyRead, and
    // one chunk may yield several events.
    void parse()
    {
        buffer_ += reply_->readAll();
        qsizetype end;
        // For "event: snapshot\ndata: {}\n\n" the separator is found at 24. The 24 bytes before it
        // split into two lines, giving "snapshot" from offset 7 and "{}" from offset 6, and 26
        // bytes are then removed.
        while ((end = buffer_.indexOf("\n\n")) >= 0) {
            QByteArray event;
            QByteArray data;
            for (const QByteArray& line : buffer_.left(end).split('\n')) {
                if (line.startsWith("event: "))
                    event = line.mid(7);
                // Several data lines of one block are joined without a line break between them,
                // which leaves JSON split between tokens readable.
                if (line.startsWith("data: "))
                    data += line.mid(6);
            }
            if (!event.isEmpty() || !data.isEmpty()) {
                events.append({ event, data }); // a comment alone is the heartbeat
            } else {
                ++heartbeats;
            }
            // The two separator bytes go as well; left in place, they would be found again as an
            // empty block and counted as a heartbeat.
            buffer_.remove(0, end + 2);
        }
    }
    QNetworkReply* reply_;
    QByteArray buffer_;
};

class Streams : public CloudFixture {
protected:
    // The base set-up comes first because signing up and writing need the running server. The
    // business is written with the owner's own token and names that owner, which the access checks
    // of the tests build on.
    void SetUp() override
    {
        CloudFixture::SetUp();
        owner_ = signUp(QStringLiteral("owner@example.com"));
        ASSERT_EQ(setDocument(QStringLiteral("businesses/b1"),
                      { { QStringLiteral("ownerUid"), str(owner_.uid) } }, owner_.idToken)
                      .status,
            200);
    }
    // Returns as soon as the request is handed over, before any status or event is known, so
    // callers wait on the reader. It is held by pointer because the reader's signal handler keeps
    // its address. The base URL is read at each call, so a server replaced during a test is the
    // one reached.
    std::unique_ptr<EventReader> open(const QByteArray& method, const QString& path,
        const QByteArray& body, const QByteArray& token)
    {
        QNetworkRequest request(QUrl(server_->baseUrl().toString() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setRawHeader("Accept", "text/event-stream");
        return std::make_unique<EventReader>(nam_.sendCustomRequest(request, method, body));
    }
    // The token is the one from sign-up and isn't refreshed when a test changes the password.
    Session owner_;
};

TEST_F(Streams, aDocumentStreamDeliversAnotherClientsChange)
{
    auto stream = open(
        "GET", docsPath(QStringLiteral("/businesses/b1/customers/c1:listen")), {}, owner_.idToken);
    // The document doesn't exist yet, and that state is itself the first event: a snapshot with
    // exists false.
    ASSERT_TRUE(stream->waitFor(1));
    EXPECT_EQ(stream->events[0].first, "snapshot");
    EXPECT_FALSE(stream->data(0).value(QStringLiteral("exists")).toBool());

    // Another client, with a connection and token of its own, writes the document.
    QNetworkAccessManager other;
    // A second sign-in to the same account. The uid is therefore taken from owner_ and only the
    // new token is read from the reply.
    const Session again = [&] {
        const Reply r
            = post(QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword"),
                { { QStringLiteral("email"), QStringLiteral("owner@example.com") },
                    { QStringLiteral("password"), QStringLiteral("secret123") } });
        return Session { owner_.uid,
            r.object().value(QStringLiteral("idToken")).toString().toLatin1(), {} };
    }();
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/customers/c1"),
                  { { QStringLiteral("name"), str(QStringLiteral("Amina")) } }, again.idToken)
                  .status,
        200);
    ASSERT_TRUE(stream->waitFor(2));
    const QJsonObject doc = stream->data(1).value(QStringLiteral("document")).toObject();
    EXPECT_EQ(
        doc.value(QStringLiteral("fields")).toObject().value(QStringLiteral("name")).toObject(),
        str(QStringLiteral("Amina")));

    // A write elsewhere sends nothing new.
    ASSERT_EQ(
        setDocument(QStringLiteral("businesses/b1/customers/c2"), {}, owner_.idToken).status, 200);
    ASSERT_EQ(
        send("DELETE", docsPath(QStringLiteral("/businesses/b1/customers/c1")), {}, owner_.idToken)
            .status,
        200);
    // The third event also proves the silence about c2. Had that write sent something, index 2
    // would hold an event from a time when c1 still existed, and the exists check below would
    // fail.
    ASSERT_TRUE(stream->waitFor(3));
    EXPECT_FALSE(stream->data(2).value(QStringLiteral("exists")).toBool());
}

TEST_F(Streams, aQueryStreamFollowsItsResultAndEndsWhenAccessEnds)
{
    // The member's access comes from a staff document whose id is their uid. It must be written
    // before the stream opens, since the stream is judged by what the member may read.
    const Session member = signUp(QStringLiteral("member@example.com"));
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/") + member.uid,
                  { { QStringLiteral("workerUid"), str(member.uid) },
                      { QStringLiteral("role"), str(QStringLiteral("accountant")) }, // reads debts
                      { QStringLiteral("status"), str(QStringLiteral("active")) } },
                  owner_.idToken)
                  .status,
        200);
    // Asks for debts whose open field is true. The new document d1 below has that value, so it
    // enters the result.
    const QByteArray query
        = R"({"structuredQuery":{"from":[{"collectionId":"debts"}],"where":{"fieldFilter":{"field":{"fieldPath":"open"},"op":"EQUAL","value":{"booleanValue":true}}}}})";
    auto stream
        = open("POST", docsPath(QStringLiteral("/businesses/b1:listen")), query, member.idToken);
    // A query without matches still sends its first event, with an empty documents array.
    ASSERT_TRUE(stream->waitFor(1));
    EXPECT_TRUE(stream->data(0).value(QStringLiteral("documents")).toArray().isEmpty());

    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/debts/d1"),
                  { { QStringLiteral("open"),
                      QJsonObject { { QStringLiteral("booleanValue"), true } } } },
                  owner_.idToken)
                  .status,
        200);
    ASSERT_TRUE(stream->waitFor(2));
    // The debt enters a result that was empty, so exactly one document is expected.
    EXPECT_EQ(stream->data(1).value(QStringLiteral("documents")).toArray().size(), 1);

    // Suspending the member ends their stream with an error instead of leaking later changes.
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/staff/") + member.uid,
                  { { QStringLiteral("workerUid"), str(member.uid) },
                      { QStringLiteral("role"), str(QStringLiteral("accountant")) },
                      { QStringLiteral("status"), str(QStringLiteral("suspended")) } },
                  owner_.idToken)
                  .status,
        200);
    // Waiting for a third event separates an error sent on the stream from a bare close, which
    // would make this false. A close right after the error does no harm, as the count has been
    // reached by then.
    ASSERT_TRUE(stream->waitFor(3));
    EXPECT_EQ(stream->events[2].first, "error");
    EXPECT_EQ(stream->data(2)
                  .value(QStringLiteral("error"))
                  .toObject()
                  .value(QStringLiteral("status"))
                  .toString(),
        QStringLiteral("PERMISSION_DENIED"));
}

TEST_F(Streams, aStreamOfARefusedDocumentIsRefused)
{
    const Session stranger = signUp(QStringLiteral("stranger@example.com"));
    // The plain send is enough here because a refusal is an ordinary finished reply with status
    // 403, not an event on an open stream.
    EXPECT_EQ(
        send("GET", docsPath(QStringLiteral("/businesses/b1:listen")), {}, stranger.idToken).status,
        403);
}

TEST_F(Streams, manyTargetsShareOneStreamAndEndOneByOne)
{
    const Session stranger = signUp(QStringLiteral("stranger@example.com"));
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b2"),
                  { { QStringLiteral("ownerUid"), str(stranger.uid) } }, stranger.idToken)
                  .status,
        200);
    // One document, one query with its parent, one document of another owner and one malformed
    // path, so that good and bad targets meet in the same request.
    const QByteArray body = R"({"targets":[
        {"targetId":1,"document":"businesses/b1/customers/c1"},
        {"targetId":2,"parent":"businesses/b1","structuredQuery":{"from":[{"collectionId":"customers"}]}},
        {"targetId":3,"document":"businesses/b2"},
        {"targetId":4,"document":"businesses/../b1"}]})";
    auto stream = open("POST", docsPath(QStringLiteral(":listen")), body, owner_.idToken);
    // One first answer per target, whether snapshot or error.
    ASSERT_TRUE(stream->waitFor(4));
    QHash<int, QByteArray> first;
    // The answers are filed by targetId because their order across targets isn't assumed. A target
    // that stayed silent would leave an empty value and fail its check below.
    for (qsizetype i = 0; i < 4; ++i) {
        first.insert(
            stream->data(i).value(QStringLiteral("targetId")).toInt(), stream->events[i].first);
    }
    EXPECT_EQ(first.value(1), "snapshot");
    EXPECT_EQ(first.value(2), "snapshot");
    EXPECT_EQ(first.value(3), "error"); // someone else's business
    EXPECT_EQ(first.value(4), "error"); // not a path

    // The one write touches target 1, which is this document, and target 2, whose query covers the
    // customers collection, so two more events are due.
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1/customers/c1"),
                  { { QStringLiteral("name"), str(QStringLiteral("Amina")) } }, owner_.idToken)
                  .status,
        200);
    ASSERT_TRUE(stream->waitFor(6));
    // A set accepts either order. It also catches one target reporting twice, since ids 1 and 1
    // would collapse to {1} and differ from {1, 2}.
    QSet<int> changed { stream->data(4).value(QStringLiteral("targetId")).toInt(),
        stream->data(5).value(QStringLiteral("targetId")).toInt() };
    EXPECT_EQ(changed, (QSet<int> { 1, 2 }));
    // The errors of targets 3 and 4 ended those targets alone; the shared connection carries on
    // for the others.
    EXPECT_FALSE(stream->reply()->isFinished());

    // Targets carry no id of their own kind: a request without ids is refused whole.
    EXPECT_EQ(send("POST", docsPath(QStringLiteral(":listen")),
                  R"({"targets":[{"document":"businesses/b1"}]})", owner_.idToken)
                  .status,
        400);
}

// A password change or a deletion ends the account's earlier session: its streams' connections
// close, so a client reconnects with the token it holds now, and an old token is refused.
TEST_F(Streams, theEndOfASessionClosesItsStreams)
{
    const QString own = QStringLiteral("/users/") + owner_.uid + QStringLiteral(":listen");
    const QString business = QStringLiteral("/businesses/b1:listen");
    // A second account whose stream has to survive everything done to the owner's account.
    const Session other = signUp(QStringLiteral("other@example.com"));
    auto mine = open("GET", docsPath(own), {}, owner_.idToken);
    auto many = open("POST", docsPath(QStringLiteral(":listen")),
        QJsonDocument(QJsonObject { { QStringLiteral("targets"),
                          QJsonArray { QJsonObject { { QStringLiteral("targetId"), 1 },
                              { QStringLiteral("document"), QStringLiteral("businesses/b1") } } } } })
            .toJson(QJsonDocument::Compact),
        owner_.idToken);
    auto theirs = open("GET",
        docsPath(QStringLiteral("/users/") + other.uid + QStringLiteral(":listen")), {}, other.idToken);
    // All three streams must have answered before the password changes; otherwise a stream that
    // failed to open could pass for one that was closed.
    ASSERT_TRUE(mine->waitFor(1));
    ASSERT_TRUE(many->waitFor(1));
    ASSERT_TRUE(theirs->waitFor(1));

    const Reply changed = post(QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:update"),
        { { QStringLiteral("idToken"), QString::fromLatin1(owner_.idToken) },
            { QStringLiteral("password"), QStringLiteral("another456") },
            { QStringLiteral("returnSecureToken"), true } });
    ASSERT_EQ(changed.status, 200);
    const QByteArray fresh = changed.object().value(QStringLiteral("idToken")).toString().toLatin1();
    // False could mean a time-out as well as a close, so isFinished is checked right after. The
    // second stream gets a shorter limit because it has already had the time spent waiting on the
    // first.
    EXPECT_FALSE(mine->waitFor(2, 5000));
    EXPECT_TRUE(mine->reply()->isFinished());
    EXPECT_FALSE(many->waitFor(2, 1000));
    EXPECT_TRUE(many->reply()->isFinished());
    // Closed, not ended by an error event, which a client would take as final.
    for (const auto& [event, data] : mine->events + many->events)
        EXPECT_EQ(event, "snapshot");
    EXPECT_FALSE(theirs->reply()->isFinished());

    // owner_ still holds the token from before the password change, which is what makes this
    // request stale.
    auto stale = open("GET", docsPath(own), {}, owner_.idToken);
    // The result is ignored: the call just runs the event loop until the refused reply finishes
    // and its status can be read.
    stale->waitFor(1, 5000);
    EXPECT_EQ(stale->reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    auto again = open("GET", docsPath(business), {}, fresh);
    ASSERT_TRUE(again->waitFor(1));
    // Adding a name changes the document, so the stream opened with the fresh token has something
    // to report. That shows it is live and not merely accepted.
    ASSERT_EQ(setDocument(QStringLiteral("businesses/b1"),
                  { { QStringLiteral("ownerUid"), str(owner_.uid) },
                      { QStringLiteral("name"), str(QStringLiteral("Duka")) } },
                  fresh)
                  .status,
        200);
    ASSERT_TRUE(again->waitFor(2));

    ASSERT_EQ(post(QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:delete"),
                  { { QStringLiteral("idToken"), QString::fromLatin1(fresh) } })
                  .status,
        200);
    EXPECT_FALSE(again->waitFor(3, 5000));
    EXPECT_TRUE(again->reply()->isFinished());
    // The same token opened this path before the deletion, so the 401 comes from the account's end
    // and not from the path.
    auto gone = open("GET", docsPath(business), {}, fresh);
    gone->waitFor(1, 5000);
    EXPECT_EQ(gone->reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    EXPECT_FALSE(theirs->reply()->isFinished());
}

TEST_F(Streams, aQuietStreamGetsAHeartbeat)
{
    // The server is replaced to get a short heartbeat interval. The data directory stays the same,
    // so the account and business made in SetUp are still there for the request below.
    server_->stop();
    kivora::cloud::CloudServerOptions options;
    options.dataDir = dir_.path();
    options.streamHeartbeatMs = 50;
    server_ = std::make_unique<kivora::cloud::CloudServer>(options);
    ASSERT_TRUE(server_->start());
    auto stream
        = open("GET", docsPath(QStringLiteral("/businesses/b1:listen")), {}, owner_.idToken);
    ASSERT_TRUE(stream->waitFor(1));
    QElapsedTimer timer;
    timer.start();
    // waitFor counts events, which heartbeats are not, so this loop watches the counter itself. At
    // 50 ms apart, three take about 150 ms; the 30 seconds are just the limit for a failure.
    while (stream->heartbeats < 3 && timer.elapsed() < 30000) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_GE(stream->heartbeats, 3);
    EXPECT_EQ(stream->events.size(), 1); // comments are not events
}

// Needs no business, so each test signs up its own account where it uses one.
class Switches : public CloudFixture { };

TEST_F(Switches, offlineRefusesConnectionsUntilSwitchedBack)
{
    const Session s = signUp(QStringLiteral("net@example.com"));
    // The lambda builds the request in place, with the account's token and its own user document
    // as the target.
    auto stream = std::make_unique<EventReader>(nam_.get([&] {
        QNetworkRequest r(QUrl(server_->baseUrl().toString()
            + docsPath(QStringLiteral("/users/%1:listen").arg(s.uid))));
        r.setRawHeader("Authorization", "Bearer " + s.idToken);
        return r;
    }()));
    // Makes sure the stream is established before the switch, so that the later end is a cut and
    // not a refused start.
    ASSERT_TRUE(stream->waitFor(1));

    server_->switches().setOffline(true);
    const Reply refused = getDocument(QStringLiteral("users/") + s.uid, s.idToken);
    // Status 0 stands for a reply without an HTTP status: the connection failed before the server
    // could answer.
    EXPECT_EQ(refused.status, 0);
    EXPECT_NE(refused.error, QNetworkReply::NoError);
    EXPECT_FALSE(stream->waitFor(2)); // the open stream was cut, so no further event comes
    EXPECT_TRUE(stream->reply()->isFinished());

    server_->switches().setOffline(false);
    // The client may still hold a connection attempt from the offline time whose refusal it
    // would hand to the next request; only the server's side is under test here.
    nam_.clearConnectionCache();
    const Reply back = getDocument(QStringLiteral("users/") + s.uid, s.idToken);
    // No user document was written, so 404 is the normal answer and proves that the server is
    // reachable again.
    EXPECT_EQ(back.status, 404) << back.error;
}

TEST_F(Switches, theNthRequestFails)
{
    const Session s = signUp(QStringLiteral("nth@example.com"));
    // Counting starts at this call, so the sign-up before it doesn't count. The read is request 1
    // and passes, the write is request 2 and gets 503, and the read after it is request 3 and
    // passes.
    server_->switches().failNthRequest(2);
    EXPECT_EQ(getDocument(QStringLiteral("users/") + s.uid, s.idToken).status, 404);
    const Reply failed = setDocument(
        QStringLiteral("users/") + s.uid, { { QStringLiteral("a"), num(1) } }, s.idToken);
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(failed.errorStatus(), QStringLiteral("UNAVAILABLE"));
    EXPECT_EQ(getDocument(QStringLiteral("users/") + s.uid, s.idToken).status,
        404); // nothing was written
}

TEST_F(Switches, aDroppedReplyStillCommits)
{
    const Session s = signUp(QStringLiteral("drop@example.com"));
    // Qt's client quietly sends a request again (up to twice) when the connection closes before
    // any reply byte, so drop every attempt.
    server_->switches().dropReplyAfterCommit(3);
    // The read gets its answer and uses up none of the three drops, which leaves them for the
    // write and its two possible resends.
    EXPECT_EQ(
        getDocument(QStringLiteral("users/") + s.uid, s.idToken).status, 404); // reads are answered
    // Repeating this write stores the same value again, so the resends don't change the outcome
    // checked below.
    const Reply lost = setDocument(
        QStringLiteral("users/") + s.uid, { { QStringLiteral("a"), num(1) } }, s.idToken);
    EXPECT_NE(lost.error, QNetworkReply::NoError);
    EXPECT_EQ(lost.status, 0);
    // The client saw a failure, yet the document is there: the loss came after the commit. A
    // caller can't take a missing reply as proof that nothing was stored.
    const Reply stored = getDocument(QStringLiteral("users/") + s.uid, s.idToken);
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.object()
                  .value(QStringLiteral("fields"))
                  .toObject()
                  .value(QStringLiteral("a"))
                  .toObject(),
        num(1));
}

TEST_F(Switches, aDelayHoldsEveryReply)
{
    // The hold of 400 ms is well above the client's limit of 50 ms, so the client gives up first
    // and Qt reports the time-out as OperationCanceledError.
    server_->switches().setDelayMs(400);
    QNetworkRequest request(
        QUrl(server_->baseUrl().toString() + QStringLiteral("/v1/countries/KE/states")));
    request.setRawHeader("X-CSCAPI-KEY", "k");
    request.setTransferTimeout(50);
    QNetworkReply* reply = nam_.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    reply->deleteLater();
    // The delay must be lifted before the next request, which shows that the same address answers
    // normally once nothing holds it back.
    server_->switches().setDelayMs(0);
    EXPECT_EQ(
        send("GET", QStringLiteral("/v1/countries/KE/states"), {}, {}, { { "X-CSCAPI-KEY", "k" } })
            .status,
        200);
}

} // namespace

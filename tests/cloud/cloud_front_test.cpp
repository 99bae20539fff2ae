/*
 * Talks to the cloud server's HTTP front over plain TCP sockets and checks when it answers,
 * refuses or hangs up. A request is put together as text and sent by a raw client, then the reply
 * is cut from the received bytes and reduced to its status code. One group of tests lowers the
 * limits before the server starts, so that an edge costs a few kilobytes or some hundred
 * milliseconds; the other keeps the defaults. Tests that hold connections open depend on their
 * steps finishing before the server's own deadlines.
 */
#include "cloud_fixture.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <sys/resource.h>

#include <vector>

using namespace kivora::cloud;
using namespace kivora::cloud::testing;

namespace {

// A client that speaks raw bytes, so that a test can send what no HTTP library would.
class RawClient {
public:
    // The client runs no event loop: the blocking waitFor calls move its bytes and notice a close.
    // A failed connection is not reported here. It shows later as a socket that is not connected
    // and as an empty reply.
    explicit RawClient(quint16 port, const QString& from = {})
    {
        if (!from.isEmpty())
            socket_.bind(QHostAddress(from));
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.waitForConnected(5000);
    }
    void send(const QByteArray& bytes)
    {
        socket_.write(bytes);
        // Returns once some bytes are written, which for a large body need not be all of them. The
        // rest goes out while a later read or reply waits on the socket.
        socket_.waitForBytesWritten(5000);
    }
    // Everything the server sends within `ms`, or until it closes.
    QByteArray read(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && socket_.state() == QAbstractSocket::ConnectedState) {
            // The time left can fall to zero or below between the loop's check and this line, and
            // a wait of -1 would have no limit, so the wait is at least 1 ms. With ms = 120 and
            // 100 ms gone it is 20; with nothing gone it is 50.
            socket_.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(50, ms - timer.elapsed()))));
            received_ += socket_.readAll();
        }
        // Runs even when the loop did not, so read(0), or a read after the close, still collects
        // what the socket holds.
        received_ += socket_.readAll();
        // The bytes stay in the buffer, so a later read returns them again together with newer
        // ones. Only reply takes bytes out.
        return received_;
    }
    // Waits for one whole reply (head and Content-Length body).
    QByteArray reply(int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            // A whole reply may already be in the buffer, left by a read or received along with
            // the one before it, so the buffer is searched before any waiting.
            const qsizetype end = received_.indexOf("\r\n\r\n");
            if (end >= 0) {
                // The header name is matched in lower case. "content-length: " has 16 characters,
                // so the number runs from at + 16 to the next carriage return. Without the header
                // the body counts as empty.
                const qsizetype at = received_.toLower().indexOf("content-length: ");
                const qint64 length = at < 0 ? 0
                                             : received_.mid(at + 16, received_.indexOf('\r', at) - at - 16)
                                                   .toLongLong();
                // The 4 takes in the blank line. With the head's end found at 100 and a length of
                // 20, the reply is whole at 124 bytes, and whatever follows stays for the next
                // call.
                if (received_.size() >= end + 4 + length) {
                    QByteArray out = received_.left(end + 4 + length);
                    received_.remove(0, end + 4 + length);
                    return out;
                }
            }
            if (socket_.state() != QAbstractSocket::ConnectedState)
                break;
            socket_.waitForReadyRead(50);
            received_ += socket_.readAll();
        }
        // After a time-out or a close the caller gets the part that came, possibly nothing, and
        // the buffer starts afresh.
        QByteArray out = received_;
        received_.clear();
        return out;
    }
    // Whether the server closes the connection within `ms`.
    bool closedWithin(int ms)
    {
        // Reading is what makes the socket notice a close, and it stops as soon as it does. A
        // generous limit therefore costs time only when the server keeps the connection open.
        read(ms);
        return socket_.state() != QAbstractSocket::ConnectedState;
    }
    // The state as the last wait left it. This does not look at the network, so a very recent
    // close may not show yet.
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket socket_;
    QByteArray received_;
};

// Gives 0 for an empty reply or one of another form, so a test that expects a code also fails when
// the server hangs up without a word. The prefix has nine characters, and the code is the three
// after it.
int statusOf(const QByteArray& reply)
{
    if (!reply.startsWith("HTTP/1.1 "))
        return 0;
    return reply.mid(9, 3).toInt();
}

// Headers are passed without line ends. No length or coding is added to match the body, so a
// caller can declare one that is wrong, repeated or absent.
QByteArray request(const QByteArray& method, const QByteArray& path,
    const QList<QByteArray>& headers, const QByteArray& body = {})
{
    QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const QByteArray& h : headers)
        out += h + "\r\n";
    return out + "\r\n" + body;
}

// Small limits, so that each edge is cheap to reach.
class Front : public CloudFixture {
protected:
    static constexpr qint64 kBody = 4096;
    static constexpr qint64 kHead = 1024;

    // The request time-out is half the idle one, so a test can tell which of them closed a
    // connection. The total of 16 is twice the share of one address: two addresses fill it, and a
    // third then meets the total and not its own share.
    void configure(CloudServerOptions& o) override
    {
        o.http.maxBodyBytes = kBody;
        o.http.maxHeaderBytes = kHead;
        o.http.requestTimeoutMs = 400;
        o.http.idleTimeoutMs = 800;
        o.http.maxConnections = 16;
        o.http.maxConnectionsPerAddress = 8;
        o.streamHeartbeatMs = 0;
        // Room for two uploads of 1,000 bytes and one of 500, and not a byte more.
        o.uploadQuotaBytes = 2500;
    }
    QByteArray queryPath() const { return docsPath(QStringLiteral(":runQuery")).toLatin1(); }
    // A runQuery body of exactly `size` bytes: the query is refused or answered, never by size.
    static QByteArray bodyOf(qint64 size)
    {
        QByteArray body = R"({"structuredQuery":{"from":[{"collectionId":"c"}]},"pad":"")";
        body.insert(body.size() - 2, QByteArray(size - body.size(), 'x'));
        return body;
    }
};

// Tries exactly 4,096 bytes and then one more, first with a declared length and then in chunks.
// Only the size is judged, so at the limit another error status is acceptable.
TEST_F(Front, aBodyIsBoundedByItsLengthAndAsItsChunksArrive)
{
    {
        RawClient at(server_->port());
        at.send(request("POST", queryPath(),
            { "Content-Length: " + QByteArray::number(kBody) }, bodyOf(kBody)));
        EXPECT_NE(statusOf(at.reply()), 413);
    }
    {
        // Refused from the declared length, before a byte of the body is sent.
        RawClient over(server_->port());
        over.send(request("POST", queryPath(), { "Content-Length: " + QByteArray::number(kBody + 1) }));
        const QByteArray reply = over.reply();
        EXPECT_EQ(statusOf(reply), 413) << reply.toStdString();
        // The refusal has to name the limit that was passed.
        EXPECT_TRUE(reply.contains("4096")) << reply.toStdString();
        EXPECT_TRUE(over.closedWithin(3000));
    }
    const QByteArray body = bodyOf(kBody);
    {
        RawClient at(server_->port());
        at.send(request("POST", queryPath(), { "Transfer-Encoding: chunked" }));
        at.send("800\r\n" + body.left(0x800) + "\r\n");
        // The second chunk is 4,096 - 2,048 = 2,048 bytes, 800 in hex, so the two add up to
        // exactly the limit. The chunk of size zero ends the body.
        at.send(QByteArray::number(body.size() - 0x800, 16) + "\r\n" + body.mid(0x800) + "\r\n0\r\n\r\n");
        const QByteArray reply = at.reply();
        EXPECT_NE(statusOf(reply), 413) << reply.toStdString();
        // Having no reply at all would also differ from 413, so a real status is asked for as
        // well.
        EXPECT_NE(statusOf(reply), 0);
    }
    {
        // The chunk that would pass the limit is refused from its size line.
        RawClient over(server_->port());
        over.send(request("POST", queryPath(), { "Transfer-Encoding: chunked" }));
        over.send("800\r\n" + body.left(0x800) + "\r\n");
        // This announces 2,049 bytes, 801 in hex, for a total of 4,097. None of them follow, so
        // the server has only the announced size to go by.
        over.send(QByteArray::number(body.size() - 0x800 + 1, 16) + "\r\n");
        EXPECT_EQ(statusOf(over.reply()), 413);
        EXPECT_TRUE(over.closedWithin(3000));
    }
}

// The limit counts the whole head: the request line, the header lines and the closing blank line.
TEST_F(Front, headersAreBoundedInAll)
{
    const auto withHeadOf = [&](qint64 size) {
        QByteArray head = request("GET", "/v1/none", { "X-Pad: " });
        // The padding goes in before the last four bytes, which are the line end of X-Pad and the
        // blank line, and so lengthens that header's value. The bare head has 51 bytes, so a head
        // of 1,024 gets 973 of padding.
        head.insert(head.size() - 4, QByteArray(size - head.size(), 'p'));
        return head;
    };
    RawClient at(server_->port());
    at.send(withHeadOf(kHead));
    // The path is unknown, so 404 means that the head was accepted and the request reached
    // routing.
    EXPECT_EQ(statusOf(at.reply()), 404);

    RawClient over(server_->port());
    over.send(withHeadOf(kHead + 1));
    EXPECT_EQ(statusOf(over.reply()), 431);
    EXPECT_TRUE(over.closedWithin(3000));

    // Headers that never end are refused once they pass the limit, not buffered for ever.
    RawClient endless(server_->port());
    endless.send("GET / HTTP/1.1\r\nX-Pad: " + QByteArray(kHead + 10, 'p'));
    EXPECT_EQ(statusOf(endless.reply()), 431);
}

// Each shape that a proxy in front could read otherwise: refused and the connection closed,
// nothing of it run.
TEST_F(Front, smugglingShapesAreRefusedAndClosed)
{
    // The hidden commit carries this user's token and names a document under the user's own id, so
    // that its absence later points to the framing and not to missing rights.
    const Session user = signUp(QStringLiteral("smuggle@example.com"));
    const QByteArray commit = docsPath(QStringLiteral(":commit")).toLatin1();
    const QByteArray hidden = QJsonDocument(QJsonObject { { QStringLiteral("writes"),
        QJsonArray { QJsonObject { { QStringLiteral("update"),
            QJsonObject { { QStringLiteral("name"), docName(QStringLiteral("users/") + user.uid) },
                { QStringLiteral("fields"), QJsonObject { { QStringLiteral("x"), num(1) } } } } } } } } })
                                  .toJson(QJsonDocument::Compact);
    const QByteArray auth = "Authorization: Bearer " + user.idToken;
    // Complete and well formed by itself. A server that took the zero chunk of the first case as
    // the end of a request would find this as the next request on the same connection.
    const QByteArray hiddenRequest = request("POST", commit,
        { auth, "Content-Type: application/json", "Content-Length: " + QByteArray::number(hidden.size()) },
        hidden);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases {
        { "length beside chunked, a commit after the last chunk",
            request("POST", commit, { auth, "Content-Length: 5", "Transfer-Encoding: chunked" },
                "0\r\n\r\n" + hiddenRequest) },
        { "two different lengths", request("POST", commit, { auth, "Content-Length: 2", "Content-Length: 3" }, "{}x") },
        { "two lengths in one header", request("POST", commit, { auth, "Content-Length: 2, 3" }, "{}x") },
        { "a signed length", request("POST", commit, { auth, "Content-Length: +2" }, "{}") },
        { "a coding other than chunked, with a length",
            request("POST", commit, { auth, "Transfer-Encoding: xchunked", "Content-Length: 2" }, "{}") },
        { "a coding other than chunked", request("POST", commit, { auth, "Transfer-Encoding: xchunked" }, "{}") },
        { "chunked after another coding", request("POST", commit, { auth, "Transfer-Encoding: gzip, chunked" }, "0\r\n\r\n") },
        { "a folded header", request("POST", commit, { auth, "Content-Length: 2", " 3" }, "{}") },
        { "a space before the colon", request("POST", commit, { auth, "Content-Length : 2" }, "{}") },
        { "a bare line feed", "POST " + commit + " HTTP/1.1\nContent-Length: 2\r\n\r\n{}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server_->port());
        client.send(c.bytes);
        EXPECT_EQ(statusOf(client.reply()), 400);
        // Once the end of a request is in doubt, the bytes after it cannot be told from a new
        // request, so the connection must not be reused.
        EXPECT_TRUE(client.closedWithin(3000));
    }
    // Signing up does not create this document, so 404 shows that no case wrote it.
    EXPECT_EQ(getDocument(QStringLiteral("users/") + user.uid, user.idToken).status, 404);
    // The same length twice is one length.
    RawClient same(server_->port());
    same.send(request("POST", "/v1/none", { "Content-Length: 2", "Content-Length: 2" }, "{}"));
    EXPECT_EQ(statusOf(same.reply()), 404);
}

TEST_F(Front, slowAndIdleConnectionsAreClosed)
{
    {
        RawClient slowHead(server_->port());
        slowHead.send("GET /v1/none HTTP/1.1\r\nHost: x\r\n");
        EXPECT_TRUE(slowHead.closedWithin(5000));
    }
    {
        RawClient stalledBody(server_->port());
        // Five of the 100 declared bytes are sent. The head is whole, so it is the wait for the
        // body that runs out.
        stalledBody.send(request("POST", queryPath(), { "Content-Length: 100" }, "{\"a\":"));
        EXPECT_TRUE(stalledBody.closedWithin(5000));
    }
    {
        // A byte now and then does not keep an incomplete request alive: it has its deadline
        // from its first byte.
        RawClient trickle(server_->port());
        const QByteArray bytes = request("GET", "/v1/none", {});
        QElapsedTimer timer;
        timer.start();
        for (char c : bytes) {
            trickle.send(QByteArray(1, c));
            // Each byte takes at least 40 ms, and the request has 42 bytes, so sending all of it
            // would need about 1.7 seconds against a deadline of 400 ms. The read also lets the
            // socket notice the close.
            trickle.read(40);
            if (!trickle.connected() || timer.elapsed() > 3000)
                break;
        }
        // If each byte started the deadline anew, the request would be completed and answered, and
        // the connection would still be open here.
        EXPECT_FALSE(trickle.connected());
        EXPECT_LT(timer.elapsed(), 1500);
    }
    {
        // Kept alive after a reply, then idle.
        RawClient idle(server_->port());
        idle.send(request("GET", "/v1/none", {}));
        EXPECT_EQ(statusOf(idle.reply()), 404);
        EXPECT_FALSE(idle.closedWithin(500)); // the shorter request time-out does not apply
        EXPECT_TRUE(idle.closedWithin(5000));
    }
    {
        // An open event stream is never idle.
        const Session user = signUp(QStringLiteral("stream@example.com"));
        RawClient stream(server_->port());
        stream.send(request("GET",
            docsPath(QStringLiteral("/users/") + user.uid + QStringLiteral(":listen")).toLatin1(),
            { "Authorization: Bearer " + user.idToken }));
        // Two seconds are longer than both the request and the idle time-out.
        EXPECT_FALSE(stream.closedWithin(2000));
        // read(0) waits for nothing and returns what closedWithin gathered.
        EXPECT_TRUE(stream.read(0).contains("event: snapshot"));
    }
}

TEST_F(Front, connectionsBeyondTheCapAreClosedAtOnce)
{
    // Kept in the order of opening, because that decides which connection the server should give
    // up.
    std::vector<std::unique_ptr<RawClient>> open;
    // Eight from each of two addresses, the share of each.
    const QString third = QStringLiteral("127.0.0.3");
    for (int i = 0; i < 16; ++i) {
        open.push_back(std::make_unique<RawClient>(server_->port(), QStringLiteral("127.0.0.%1").arg(1 + i / 8)));
        open.back()->send(request("GET", "/v1/none", {}));
        ASSERT_EQ(statusOf(open.back()->reply()), 404) << i;
    }
    {
        // Kept alive with nothing asked: the one idle longest makes room.
        auto extra = std::make_unique<RawClient>(server_->port(), third);
        extra->send(request("GET", "/v1/none", {}));
        EXPECT_EQ(statusOf(extra->reply()), 404);
        EXPECT_TRUE(open.front()->closedWithin(1000));
        open.erase(open.begin());
        open.push_back(std::move(extra));
    }
    // Each one inside a request: a newcomer waits outside.
    for (auto& c : open)
        c->send("GET /v1/none HTTP/1.1\r\n");
    // All 16 are waiting for the rest of a head, so none is idle and none can be given up. This
    // step has to finish before their request deadline of 400 ms frees a place.
    RawClient extra(server_->port(), third);
    EXPECT_TRUE(extra.closedWithin(2000));
    for (auto& c : open)
        c->send("Host: x\r\n\r\n");
    // The held ones still work, and a place freed is taken again.
    open.front()->send(request("GET", "/v1/none", {}));
    // The held request and the new one both bring a 404; the first to arrive is read here.
    EXPECT_EQ(statusOf(open.front()->reply()), 404);
    // Destroying the client closes its socket and frees the place.
    open.pop_back();
    QElapsedTimer timer;
    timer.start();
    QByteArray reply;
    while (timer.elapsed() < 3000) {
        // The server may not have noticed the freed place yet, so a refused attempt is repeated on
        // a new connection.
        RawClient attempt(server_->port(), third);
        attempt.send(request("GET", "/v1/none", {}));
        reply = attempt.reply(1000);
        if (statusOf(reply) == 404)
            break;
    }
    EXPECT_EQ(statusOf(reply), 404);
}

// One address's flood, of trickles or of idle connections, holds its share of the cap and no
// more: another address is answered within a second all along.
TEST_F(Front, oneAddressesFloodLeavesOthersServed)
{
    // Forty connections are five times the share of one address and more than the total of 16, so
    // without the share they could fill the server.
    for (const bool trickling : { true, false }) {
        SCOPED_TRACE(trickling ? "trickle" : "idle");
        std::vector<std::unique_ptr<RawClient>> flood;
        for (int i = 0; i < 40; ++i) {
            flood.push_back(std::make_unique<RawClient>(server_->port(), QStringLiteral("127.0.0.7")));
            if (trickling)
                flood.back()->send("G");
        }
        QElapsedTimer timer;
        timer.start();
        int served = 0;
        while (timer.elapsed() < 2000) {
            for (auto& f : flood) {
                // Adds a letter to a head that never ends, which keeps the connection inside a
                // request.
                if (trickling && f->connected())
                    f->send("E");
            }
            // Started after the trickle and before connecting, so it times the newcomer alone,
            // from connection to reply.
            QElapsedTimer one;
            one.start();
            RawClient other(server_->port(), QStringLiteral("127.0.0.8"));
            other.send(request("GET", "/v1/none", {}));
            EXPECT_EQ(statusOf(other.reply(1000)), 404) << timer.elapsed();
            EXPECT_LT(one.elapsed(), 1000);
            ++served;
        }
        // A round may take up to a second, so this makes sure that the newcomer was served several
        // times during the flood.
        EXPECT_GT(served, 3);
    }
}

TEST_F(Front, aSecondHostHeaderIsRefusedAndAnUploadNamesTheServersOwnAddress)
{
    RawClient twice(server_->port());
    // Written out by hand, because the request helper puts in a Host line of its own.
    twice.send("GET /v1/none HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(statusOf(twice.reply()), 400);

    const Session user = signUp(QStringLiteral("logo@example.com"));
    RawClient upload(server_->port());
    upload.send("POST /v1/files?kind=logo HTTP/1.1\r\nHost: evil.example:80\r\nAuthorization: Bearer "
        + user.idToken + "\r\nContent-Type: image/png\r\nContent-Length: 16\r\n\r\n" + QByteArray(16, 'i'));
    const QByteArray reply = upload.reply();
    ASSERT_EQ(statusOf(reply), 201) << reply.toStdString();
    // The link has to carry the port that the server listens on, whatever the Host line said.
    EXPECT_TRUE(reply.contains("\"http://127.0.0.1:" + QByteArray::number(server_->port()) + "/v1/files/"))
        << reply.toStdString();
}

TEST_F(Front, uploadsAreBoundedPerFileAndPerAccount)
{
    const Session user = signUp(QStringLiteral("upload@example.com"));
    const QByteArray auth = "Authorization: Bearer " + user.idToken;
    const auto upload = [&](qint64 bytes) {
        RawClient c(server_->port());
        c.send(request("POST", "/v1/files?kind=logo",
            { auth, "Content-Type: image/png", "Content-Length: " + QByteArray::number(bytes) },
            QByteArray(bytes, 'i')));
        // Each upload has its own connection, so a refusal that closes one does not disturb the
        // next.
        return statusOf(c.reply());
    };
    EXPECT_EQ(upload(1000), 201);
    EXPECT_EQ(upload(1000), 201);
    EXPECT_EQ(upload(501), 413); // 2,501 bytes in all
    // The refused 501 bytes do not count: 2,000 + 500 is exactly the quota.
    EXPECT_EQ(upload(500), 201);
}

// A JSON body is stored as it was sent, or refused.
TEST_F(Front, jsonThatWouldBeStoredOtherThanSentIsRefused)
{
    const Session user = signUp(QStringLiteral("json@example.com"));
    const QString doc = QStringLiteral("users/") + user.uid;
    // The text is pasted into the JSON as it stands, since a JSON library would escape or replace
    // the very bytes under test.
    const auto commitText = [&](const QByteArray& text) {
        const QByteArray body = R"({"writes":[{"update":{"name":")" + docName(doc).toUtf8()
            + R"(","fields":{"t":{"stringValue":")" + text + R"("}}}}]})";
        return send("POST", docsPath(QStringLiteral(":commit")), body, user.idToken);
    };
    struct Case {
        const char* name;
        QByteArray text;
    };
    // The NUL needs an explicit length, or the text would end before it. The 0xFF byte is kept
    // apart from the b, which would otherwise be read as one more hex digit of the escape.
    const std::vector<Case> refused {
        { "a lone high surrogate", R"(\ud800)" },
        { "a lone low surrogate", R"(\udc00x)" },
        { "a high surrogate before a non-surrogate", R"(\ud800\u0041)" },
        { "a raw tab", "a\tb" },
        { "a raw NUL", QByteArray("a\0b", 3) },
        { "a stray 0xFF byte", "a\xff" "b" },
        { "an overlong encoding", "\xc0\xaf" },
        { "an encoded surrogate", "\xed\xa0\x80" },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const Reply r = commitText(c.text);
        EXPECT_EQ(r.status, 400) << r.body.toStdString();
        EXPECT_EQ(r.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
        // A refusal leaves nothing stored, so each case starts again from a missing document.
        EXPECT_EQ(getDocument(doc, user.idToken).status, 404);
    }
    // Escaped and raw characters mix in one accepted text. The pair d83d and de00 joins to
    // U+1F600, which is f0 9f 98 80 in UTF-8, and the escaped e9 is the same letter as the raw
    // bytes c3 a9.
    ASSERT_EQ(commitText(QByteArray(R"(\ud83d\ude00 \u00e9 )") + "\xc3\xa9").status, 200);
    const Reply stored = getDocument(doc, user.idToken);
    EXPECT_EQ(stored.object()
                  .value(QStringLiteral("fields"))
                  .toObject()
                  .value(QStringLiteral("t"))
                  .toObject()
                  .value(QStringLiteral("stringValue"))
                  .toString(),
        QString::fromUtf8("\xf0\x9f\x98\x80 \xc3\xa9 \xc3\xa9"));
}

// The shipped limits, where reaching them costs little.
class FrontDefaults : public CloudFixture { };

// The edges are 10 MiB (10,485,760 bytes) for a body, 5 MiB (5,242,880 bytes) for an upload and 64
// KiB for a head.
TEST_F(FrontDefaults, theShippedLimitsHoldAtTheirEdges)
{
    const Session user = signUp(QStringLiteral("defaults@example.com"));
    const QByteArray query = docsPath(QStringLiteral(":runQuery")).toLatin1();
    {
        RawClient over(server_->port());
        over.send(request("POST", query, { "Content-Length: 10485761" }));
        EXPECT_EQ(statusOf(over.reply()), 413);
    }
    {
        // Exactly the limit: the server waits for the body.
        RawClient at(server_->port());
        at.send(request("POST", query, { "Content-Length: 10485760" }));
        // Silence is the expected result: a refusal by length needs no body and would arrive
        // within this time.
        EXPECT_EQ(at.read(300), QByteArray());
        EXPECT_TRUE(at.connected());
    }
    const QByteArray auth = "Authorization: Bearer " + user.idToken;
    {
        RawClient over(server_->port());
        over.send(request("POST", "/v1/files?kind=logo",
            { auth, "Content-Type: image/png", "Content-Length: 5242881" }));
        const QByteArray reply = over.reply();
        EXPECT_EQ(statusOf(reply), 413);
        EXPECT_TRUE(reply.contains("too-large"));
    }
    {
        RawClient at(server_->port());
        // Much of the body may still be queued when send returns and goes out while reply waits,
        // hence the longer limit below.
        at.send(request("POST", "/v1/files?kind=logo",
            { auth, "Content-Type: image/png", "Content-Length: 5242880" }, QByteArray(5242880, 'i')));
        EXPECT_EQ(statusOf(at.reply(20000)), 201);
    }
    {
        RawClient head(server_->port());
        QByteArray bytes = request("GET", "/v1/none", { "X-Pad: " });
        // The padding brings the head to 65,537 bytes, one more than 64 KiB.
        head.send(bytes.insert(bytes.size() - 4, QByteArray(64 * 1024 + 1 - bytes.size(), 'p')));
        EXPECT_EQ(statusOf(head.reply()), 431);
    }
}

TEST_F(FrontDefaults, theThousandAndTwentyFifthConnectionIsClosed)
{
    // Both ends of each connection live in this process, so 1,025 connections take 2,050
    // descriptors, and 200 more are reserved for everything else.
    rlimit limit {};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2 * 1025 + 200)
        GTEST_SKIP() << "the file limit does not hold both ends of 1,025 connections";
    // 64 from each of 16 addresses, the share of each, each inside a request.
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 1024; ++i) {
        open.push_back(std::make_unique<RawClient>(server_->port(), QStringLiteral("127.0.0.%1").arg(1 + i / 64)));
        open.back()->send("GET /v1/none HTTP/1.1\r\n");
    }
    // The server has taken them all once the last one is answered.
    open.back()->send("Host: x\r\n\r\n");
    ASSERT_EQ(statusOf(open.back()->reply(10000)), 404);
    // Puts the answered connection back inside a request, because an idle one could be given up to
    // make room for the newcomer.
    open.back()->send("GET /v1/none HTTP/1.1\r\n");
    // An address not used above, so it is the total and not a share that turns it away.
    RawClient extra(server_->port(), QStringLiteral("127.0.0.20"));
    EXPECT_TRUE(extra.closedWithin(3000));
    // Completes the request held by the oldest connection, which shows that the newcomer did not
    // cost it its place.
    open.front()->send("Host: x\r\n\r\n");
    open.front()->send(request("GET", "/v1/none", {}));
    EXPECT_EQ(statusOf(open.front()->reply()), 404);
}

} // namespace

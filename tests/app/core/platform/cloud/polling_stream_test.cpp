// Live snapshots from a server that has only the plain REST protocol (no live streams): the
// client asks again at intervals.

#include "cloud_client_fixture.h"
#include "wait_for_task.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace kivora::test {
namespace {

// Answers document reads with one document whose "n" the test sets; refuses live streams.
class PlainRestServer {
public:
    // Port 0 lets the system pick a free port, which base() reads back, so listening has to start
    // before base() is called.
    PlainRestServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several sockets, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(socket); });
            }
        });
    }
    QUrl base() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
    }
    qint64 n = 1;
    int listenRequests = 0;
    int reads = 0;

private:
    void read(QTcpSocket* socket)
    {
        // A request head can arrive in pieces, so bytes gather per socket until the blank line
        // that ends the head.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        // The request line is copied out before the remove below, which leaves the buffer
        // reference dangling. Removing the entry also lets the next request on a kept-open
        // connection start empty.
        const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
        buffers_.remove(socket);
        QByteArray status = "200 OK";
        QByteArray body;
        if (line.contains(":listen")) {
            ++listenRequests;
            status = "404 Not Found";
            body = R"({"error":{"code":404,"status":"NOT_FOUND","message":"Not Found"}})";
        } else {
            ++reads;
            body
                = R"({"name":"projects/kivora-local/databases/(default)/documents/lookups/x","fields":{"n":{"integerValue":")"
                + QByteArray::number(n) + R"("}}})";
        }
        // Content-Length tells the client where the body ends, since the socket stays open.
        socket->write("HTTP/1.1 " + status
            + "\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

TEST(PollingStreamTest, ServerWithoutStreamsIsAskedAgainAtIntervals)
{
    PlainRestServer server;
    CloudClientSet client(server.base());
    auto stream = client.documents().doc(QStringLiteral("lookups/x")).snapshots();
    const DocumentSnapshot first = waitForTask(stream->next()).value();
    EXPECT_EQ(first.value(QStringLiteral("n")).toLongLong(), 1);
    EXPECT_FALSE(first.isFromCache());
    EXPECT_EQ(server.listenRequests, 1);

    // Unchanged reads send nothing; a change is seen at the next read.
    const int readsBefore = server.reads;
    // Two more reads pass while n is still 1. If unchanged reads gave snapshots, the next one
    // taken below would hold 1 instead of 2.
    ASSERT_TRUE(spinUntil([&] { return server.reads >= readsBefore + 2; }));
    server.n = 2;
    EXPECT_EQ(waitForTask(stream->next()).value().value(QStringLiteral("n")).toLongLong(), 2);
    // Still one listen request: after the 404 the client keeps to plain reads and does not try the
    // stream again.
    EXPECT_EQ(server.listenRequests, 1);
}

} // namespace
} // namespace kivora::test

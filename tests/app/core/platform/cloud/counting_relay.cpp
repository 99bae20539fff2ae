/*
 * Pairs each accepted client socket with a socket to the target on the loopback interface and
 * keeps the two in a Link. Client bytes are held until a whole request is there; its first line is
 * recorded for the counts and the request goes on. Replies pass back as they arrive, unless a
 * commit has marked the link to lose them. A disconnect on either side ends the pair through drop.
 * Everything runs from socket signals, so nothing moves unless the thread's event loop is turning.
 */
#include "counting_relay.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace kivora::test {

// Owns neither socket: each deletes itself once disconnected, or goes with its QObject parent.
struct CountingRelay::Link {
    QTcpSocket* client = nullptr;
    QTcpSocket* server = nullptr;
    QByteArray pending; // client bytes not yet a whole request
    bool loseReply = false;
};

CountingRelay::CountingRelay(const QUrl& target)
    : target_(target)
    , listener_(new QTcpServer(this))
{
    connect(listener_, &QTcpServer::newConnection, this, &CountingRelay::accept);
    listener_->listen(QHostAddress::LocalHost, 0);
}

CountingRelay::~CountingRelay()
{
    qDeleteAll(links_); // the sockets go with the relay
}

QUrl CountingRelay::url() const
{
    QUrl url = target_;
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(listener_->serverPort());
    return url;
}

int CountingRelay::commits() const
{
    int n = 0;
    for (const QString& line : requests_) {
        n += line.contains(QLatin1String(":commit")) ? 1 : 0;
    }
    return n;
}

void CountingRelay::accept()
{
    // One newConnection signal may stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket* client = listener_->nextPendingConnection()) {
        auto* link = new Link;
        link->client = client;
        link->server = new QTcpSocket(this);
        links_.append(link);
        for (QTcpSocket* socket : { client, link->server }) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
        connect(client, &QTcpSocket::readyRead, this, [this, link] { fromClient(link); });
        connect(client, &QTcpSocket::disconnected, this, [this, link] { drop(link); });
        connect(link->server, &QTcpSocket::readyRead, this, [this, link] { fromServer(link); });
        connect(link->server, &QTcpSocket::disconnected, this, [this, link] { drop(link); });
        // The connection is made later, from the event loop; requests written before then wait in
        // the socket's write buffer.
        link->server->connectToHost(QHostAddress::LocalHost, quint16(target_.port()));
    }
}

void CountingRelay::fromClient(Link* link)
{
    link->pending += link->client->readAll();
    // Whole requests only, so each is counted once and the lost reply is the commit's own.
    for (;;) {
        const qsizetype headEnd = link->pending.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        // A request without the header has no body. With the head ending at 120 and a length of
        // 30, total is 154; of 200 pending bytes, 46 stay for the next round.
        qsizetype length = 0;
        for (const QByteArray& line : link->pending.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        const qsizetype total = headEnd + 4 + length;
        if (link->pending.size() < total) {
            return;
        }
        const QByteArray request = link->pending.left(total);
        link->pending.remove(0, total);
        const QString line = QString::fromLatin1(request.left(request.indexOf("\r\n")));
        requests_.append(line);
        if (line.contains(QLatin1String(":commit")) && loseReplies_ > 0) {
            --loseReplies_;
            link->loseReply = true;
        }
        link->server->write(request);
    }
}

void CountingRelay::fromServer(Link* link)
{
    const QByteArray reply = link->server->readAll();
    if (link->loseReply) {
        // The server has answered, so the commit is carried out: the client never hears of it.
        link->client->abort();
        // abort() emits disconnected at once, so drop() has already deleted link by now; it must
        // not be touched again.
        return;
    }
    link->client->write(reply);
}

void CountingRelay::drop(Link* link)
{
    // Only the pointer's value is compared, so a link already dropped is turned away without being
    // read.
    if (!links_.removeOne(link)) {
        return;
    }
    // The lambdas hold the raw link and would use it after the delete below. The deleteLater
    // connections have the socket as receiver and stay.
    link->client->disconnect(this);
    link->server->disconnect(this);
    // What was written still goes out before each side closes.
    link->client->disconnectFromHost();
    link->server->disconnectFromHost();
    delete link;
}

} // namespace kivora::test

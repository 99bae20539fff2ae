/*
 * Gives network tests a timer they fire by hand and a small HTTP server with fixed replies. The
 * timer stores callbacks until fireAll runs them, so time limits can be tested without waiting.
 * The server gathers the bytes of each connection until a request is complete, records it, then
 * answers from a route for that path or from the general reply and closes the connection. It runs
 * on the test's own event loop, so the loop must turn for anything to be received.
 */
#pragma once

#include "core/services/call_timer.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

namespace kivora::test {

// Timers that fire only when the test says so.
class ManualTimer final : public CallTimer {
public:
    struct Pending {
        std::chrono::milliseconds delay;
        // Becomes null when the object is destroyed, which is how fireAll knows to skip the
        // callback.
        QPointer<QObject> context;
        std::function<void()> fire;
    };
    void start(
        std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) override
    {
        pending.push_back({ delay, context, std::move(fire) });
    }
    // Fires every timer started so far whose context still exists.
    void fireAll()
    {
        // The list is moved out first because a callback may start another timer. That one lands
        // in the emptied list and waits for the next fireAll.
        const auto due = std::move(pending);
        pending.clear();
        for (const Pending& p : due) {
            if (p.context)
                p.fire();
        }
    }
    std::vector<Pending> pending;
};

struct CannedRequest {
    QByteArray method;
    // Holds the request target as sent, including any query, as in /v1/files?kind=return.
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// A loopback HTTP server answering every request with the reply it was given.
class CannedHttpServer {
public:
    explicit CannedHttpServer(const QHostAddress& address = QHostAddress::LocalHost)
    {
        // Port 0 lets the system pick a free port, which base() then reads back.
        server_.listen(address, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    QString baseAt(const QString& host) const
    {
        return QStringLiteral("http://%1:%2").arg(host).arg(server_.serverPort());
    }
    void reply(int status, QByteArray body, QByteArray type = "application/json")
    {
        status_ = status;
        body_ = std::move(body);
        type_ = std::move(type);
    }
    // Requests are read but never answered.
    void hold() { hold_ = true; }
    // A reply of its own for one path, with extra header lines ("Location: …").
    void route(QByteArray path, int status, QByteArray body, QByteArray type,
        QList<QByteArray> headers = {})
    {
        // The key is compared with the whole target, so a route must include the query if the
        // request has one.
        routes_.insert(path, Route { status, std::move(body), std::move(type), std::move(headers) });
    }

    QList<CannedRequest> requests;

private:
    void read(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so bytes are kept for each socket until head and
        // body are complete.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        CannedRequest r;
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // below removes.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            r.headers.insert(
                lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Without this header the value is empty and converts to 0, so a GET is complete once its
        // head has arrived.
        const qsizetype length = r.headers.value("content-length").toLongLong();
        // The 4 is the blank line's length: with the head ending at 100 and a length of 10, 114
        // bytes are needed.
        if (buffer.size() - end - 4 < length)
            return;
        r.body = buffer.mid(end + 4, length);
        // Ends the life of the buffer reference, so the body is copied out before this.
        buffers_.remove(socket);
        // Recorded before the hold check, so a test can see that a request arrived even though it
        // gets no answer.
        requests.append(r);
        if (hold_)
            return;
        const auto route = routes_.constFind(r.path);
        const Route chosen = route != routes_.constEnd() ? *route : Route { status_, body_, type_, {} };
        QByteArray extra;
        for (const QByteArray& h : chosen.headers)
            extra += h + "\r\n";
        socket->write("HTTP/1.1 " + QByteArray::number(chosen.status) + " X\r\nContent-Type: "
            + chosen.type + "\r\nContent-Length: " + QByteArray::number(chosen.body.size())
            + "\r\n" + extra + "Connection: close\r\n\r\n" + chosen.body);
        // Closes after the written bytes have been sent, so the reply is not cut short.
        socket->disconnectFromHost();
    }

    struct Route {
        int status;
        QByteArray body;
        QByteArray type;
        QList<QByteArray> headers;
    };
    QHash<QByteArray, Route> routes_;

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    int status_ = 200;
    QByteArray body_ = "[]";
    QByteArray type_ = "application/json";
    bool hold_ = false;
};

} // namespace kivora::test

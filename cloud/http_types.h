#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace kivora::cloud {

class EventStream;

// One request as the services see it, copied out of the HTTP layer so that it can be handled
// later (the delay switch) and without the HTTP server's types.
struct HttpRequest {
    QByteArray method;
    QByteArray rawPath; // still percent-encoded
    QStringList segments; // decoded one by one, so an encoded "/" stays inside its segment
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The peer's address, and whether it is this machine.
    QString peer;
    bool fromLoopback = false;
    // The server's own address and port that the connection reached.
    QString local;
    quint16 localPort = 0;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, val] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return val;
            }
        }
        return {};
    }
    QByteArray bearerToken() const
    {
        const QByteArray auth = header("Authorization");
        if (auth.size() > 7 && auth.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0) {
            return auth.mid(7).trimmed();
        }
        return {};
    }
};

// What one client may make the server hold. Each is checked before the bytes it bounds are
// buffered, so a hostile client costs at most these.
struct HttpLimits {
    qint64 maxBodyBytes = 10 * 1024 * 1024; // 413 from Content-Length, or once chunks pass it
    qint64 maxHeaderBytes = 64 * 1024; // request line and headers together; 431
    // A request's head must be whole this long after its first byte, and its body this long
    // plus one second for every minBytesPerSecond received: a trickle is cut like silence.
    int requestTimeoutMs = 30000;
    int minBytesPerSecond = 1024;
    int idleTimeoutMs = 120000; // a kept-alive connection with no request
    // Beyond it a kept-alive connection with no request is closed for a new one, or else the
    // new one is closed at once.
    int maxConnections = 1024;
    int maxConnectionsPerAddress = 64; // one address's share of the cap
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json; charset=UTF-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Set when the request changed stored data, for the drop-reply switch.
    bool committed = false;
    // Set for a server-sent-event stream: called with the stream once its headers are out.
    std::function<void(std::shared_ptr<EventStream>)> openStream;
    // Set when the answer comes later, from work off the server thread: called once with the
    // function that sends it, which must then be called on the server thread.
    std::function<void(std::function<void(const HttpResponse&)>)> deferred;

    static HttpResponse json(const QJsonValue& v, int status = 200)
    {
        HttpResponse r;
        r.status = status;
        r.body = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
        return r;
    }
    // The error body of the Google REST APIs: {"error": {"code", "message", "status"}}.
    static HttpResponse apiError(int status, const char* statusText, const QString& message)
    {
        return json(QJsonObject { { QStringLiteral("error"),
                        QJsonObject { { QStringLiteral("code"), status },
                            { QStringLiteral("message"), message },
                            { QStringLiteral("status"), QLatin1String(statusText) } } } },
            status);
    }
    static HttpResponse notFound()
    {
        return apiError(404, "NOT_FOUND", QStringLiteral("Not Found"));
    }
    static HttpResponse badRequest(const QString& message)
    {
        return apiError(400, "INVALID_ARGUMENT", message);
    }
    static HttpResponse permissionDenied()
    {
        return apiError(
            403, "PERMISSION_DENIED", QStringLiteral("Missing or insufficient permissions."));
    }
};

} // namespace kivora::cloud

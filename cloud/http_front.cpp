#include "http_front.h"

#include "cloud_switches.h"
#include "event_stream.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTimer>

namespace kivora::cloud {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 429:
        return "Too Many Requests";
    case 499:
        return "Client Closed Request";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// A chunked text/event-stream reply on a kept-open socket.
class SocketEventStream : public EventStream {
public:
    SocketEventStream(QTcpSocket* socket, int heartbeatMs)
        : socket_(socket)
    {
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
            "Transfer-Encoding: chunked\r\n\r\n");
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ended(); });
        QObject::connect(socket, &QObject::destroyed, [this] { ended(); });
        if (heartbeatMs > 0) {
            // A comment now and then, so that a client can tell a quiet stream from a dead
            // link. The timer goes with the socket.
            heartbeat_ = new QTimer(socket);
            QPointer<QTcpSocket> guard(socket);
            QObject::connect(heartbeat_, &QTimer::timeout, socket, [guard] {
                if (guard && guard->state() == QAbstractSocket::ConnectedState) {
                    guard->write("3\r\n:\n\n\r\n");
                    guard->flush();
                }
            });
            heartbeat_->start(heartbeatMs);
        }
    }
    ~SocketEventStream() override
    {
        if (heartbeat_) {
            heartbeat_->deleteLater();
        }
        if (socket_) {
            QObject::disconnect(socket_, nullptr, nullptr, nullptr);
        }
    }
    bool send(const QByteArray& event, const QByteArray& data) override
    {
        if (!isOpen()) {
            return false;
        }
        QByteArray text = "event: " + event + '\n';
        for (const QByteArray& line : data.split('\n')) {
            text += "data: " + line + '\n';
        }
        text += '\n';
        socket_->write(QByteArray::number(text.size(), 16) + "\r\n" + text + "\r\n");
        socket_->flush();
        return true;
    }
    void close() override
    {
        if (isOpen()) {
            socket_->write("0\r\n\r\n");
            socket_->disconnectFromHost();
        }
        ended();
    }
    bool isOpen() const override
    {
        return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
    }

private:
    void ended()
    {
        if (done_) {
            return;
        }
        done_ = true;
        if (heartbeat_) {
            heartbeat_->stop();
        }
        if (auto cb = std::move(onClosed)) {
            onClosed = nullptr;
            cb();
        }
    }
    QPointer<QTcpSocket> socket_;
    QPointer<QTimer> heartbeat_;
    bool done_ = false;
};

} // namespace

HttpFront::HttpFront(CloudSwitches& switches, Dispatcher dispatcher, QObject* parent)
    : QAbstractHttpServer(parent)
    , switches_(switches)
    , dispatcher_(std::move(dispatcher))
{
}

HttpFront::~HttpFront()
{
    for (const QPointer<QTcpSocket>& s : std::as_const(sockets_)) {
        if (s) {
            s->abort();
        }
    }
}

bool HttpFront::listenOn(const QHostAddress& host, quint16 port, QString* error)
{
    tcp_ = new QTcpServer(this);
    if (!tcp_->listen(host, port)) {
        if (error) {
            *error = tcp_->errorString();
        }
        return false;
    }
    host_ = host;
    port_ = tcp_->serverPort();
    bind(tcp_);
    return true;
}

void HttpFront::applyOffline(bool offline)
{
    if (offline) {
        tcp_->close(); // new connections are refused from here on
        const auto open = sockets_;
        for (const QPointer<QTcpSocket>& s : open) {
            if (s) {
                s->abort();
            }
        }
    } else if (!tcp_->isListening()) {
        tcp_->listen(host_, port_);
    }
}

bool HttpFront::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    sockets_.removeAll(nullptr);
    if (!sockets_.contains(socket)) {
        sockets_.append(socket);
    }
    if (switches_.offline()) {
        socket->abort();
        return true;
    }
    HttpRequest r;
    r.method = methodName(request.method());
    const QUrl url = request.url();
    r.rawPath = url.path(QUrl::FullyEncoded).toUtf8();
    const QList<QByteArray> parts = r.rawPath.split('/');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        r.segments.append(QUrl::fromPercentEncoding(parts[i]));
    }
    r.query = request.query();
    r.headers = request.headers();
    r.body = request.body();
    r.peer = socket->peerAddress().toString();
    r.fromLoopback = socket->peerAddress().isLoopback();
    const int delay = switches_.delayMs();
    QPointer<QTcpSocket> guard(socket);
    if (delay > 0) {
        QTimer::singleShot(delay, this, [this, r, guard] { process(r, guard); });
    } else {
        process(r, guard);
    }
    return true;
}

void HttpFront::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    writeResponse(socket, HttpResponse::notFound(), false);
}

void HttpFront::process(const HttpRequest& request, QPointer<QTcpSocket> socket)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || switches_.offline()) {
        return;
    }
    if (switches_.takeFailure()) {
        writeResponse(socket,
            HttpResponse::apiError(
                503, "UNAVAILABLE", QStringLiteral("The service is currently unavailable.")),
            false);
        return;
    }
    HttpResponse response;
    try {
        response = dispatcher_(request);
    } catch (const std::exception&) {
        response = HttpResponse::apiError(500, "INTERNAL", QStringLiteral("Internal error."));
    }
    if (!socket) {
        return;
    }
    if (response.committed && switches_.takeDropReply()) {
        socket->abort(); // the write is stored; the client never hears of it
        return;
    }
    if (response.openStream) {
        response.openStream(std::make_shared<SocketEventStream>(socket, streamHeartbeatMs_));
        return;
    }
    const bool close = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    writeResponse(socket, response, close);
}

void HttpFront::writeResponse(QTcpSocket* socket, const HttpResponse& response, bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonPhrase(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [key, val] : response.headers) {
        head += key + ": " + val + "\r\n";
    }
    if (close) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    socket->write(head + response.body);
    if (close) {
        socket->disconnectFromHost();
    }
}

} // namespace kivora::cloud

#pragma once

#include "http_types.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>

#include <functional>

class QTcpServer;

namespace kivora::cloud {

class CloudSwitches;

// The HTTP side of the server: parses requests through Qt's HTTP server, applies the test
// switches, hands each request to the dispatcher and writes the reply (or a chunked
// server-sent-event stream) straight to the socket. Lives on the server thread.
class HttpFront : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Dispatcher = std::function<HttpResponse(const HttpRequest&)>;

    HttpFront(CloudSwitches& switches, Dispatcher dispatcher, QObject* parent = nullptr);
    ~HttpFront() override;

    bool listenOn(const QHostAddress& host, quint16 port, QString* error);
    quint16 port() const { return port_; }
    void applyOffline(bool offline);
    // How often an open event stream gets a comment line (0: never).
    void setStreamHeartbeatMs(int ms) { streamHeartbeatMs_ = ms; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void process(const HttpRequest& request, QPointer<QTcpSocket> socket);
    static void writeResponse(QTcpSocket* socket, const HttpResponse& response, bool close);

    CloudSwitches& switches_;
    Dispatcher dispatcher_;
    QTcpServer* tcp_ = nullptr;
    QHostAddress host_;
    quint16 port_ = 0;
    int streamHeartbeatMs_ = 15000;
    QList<QPointer<QTcpSocket>> sockets_; // open connections, to cut them when going offline
};

} // namespace kivora::cloud

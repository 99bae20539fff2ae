#pragma once

#include "http_types.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace kivora::cloud {

class CloudSwitches;
class HttpConnection;

// The HTTP/1.1 side of the server: reads requests itself (Qt's HTTP server buffers a whole
// request before anyone may look at it, and has no limits), applies the limits and the test
// switches, hands each request to the dispatcher and writes the reply or a chunked
// server-sent-event stream. Lives on the server thread.
class HttpFront : public QObject {
    Q_OBJECT
public:
    using Dispatcher = std::function<HttpResponse(const HttpRequest&)>;
    // Sees a request's head and declared body length before the body is read: a response
    // refuses it at once.
    using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest&, qint64)>;

    HttpFront(CloudSwitches& switches, Dispatcher dispatcher, HttpLimits limits = {},
        QObject* parent = nullptr);
    ~HttpFront() override;

    bool listenOn(const QHostAddress& host, quint16 port, QString* error);
    quint16 port() const { return port_; }
    void applyOffline(bool offline);
    // How often an open event stream gets a comment line (0: never).
    void setStreamHeartbeatMs(int ms) { streamHeartbeatMs_ = ms; }
    void setHeadCheck(HeadCheck check) { headCheck_ = std::move(check); }
    // The connection cap in force: the configured one, kept below the process's file limit.
    int connectionCap() const { return cap_; }
    int openConnections() const { return int(connections_.size()); }

private:
    friend class HttpConnection;
    class Listener;

    void accept(qintptr descriptor);
    void dispatch(HttpConnection* connection, const HttpRequest& request);
    void process(const HttpRequest& request, QPointer<HttpConnection> connection);
    void deliver(QPointer<HttpConnection> connection, const HttpResponse& response);
    void forget(HttpConnection* connection);

    CloudSwitches& switches_;
    Dispatcher dispatcher_;
    HeadCheck headCheck_;
    HttpLimits limits_;
    int cap_ = 0;
    Listener* tcp_ = nullptr;
    QHostAddress host_;
    quint16 port_ = 0;
    int streamHeartbeatMs_ = 15000;
    QList<HttpConnection*> connections_;
    QHash<QString, int> perAddress_; // open connections by peer address
};

} // namespace kivora::cloud

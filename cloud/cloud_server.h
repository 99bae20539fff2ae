#pragma once

#include "cloud_switches.h"
#include "function_registry.h"
#include "http_types.h"
#include "functions/sign_in_functions.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace kivora::cloud {

class CloudAdmin;

struct CloudServerOptions {
    QString dataDir; // holds the server's one SQLite file
    QHostAddress host = QHostAddress::LocalHost; // loopback unless asked otherwise
    quint16 port = 0; // 0 picks a free port
    QString projectId = QStringLiteral("kivora-local"); // the audience of the ID tokens it issues
    int streamHeartbeatMs = 15000; // a comment line on every open event stream this often
    // Development only: SMS and e-mail land as files in dev-outbox/ of the data folder, listed
    // at GET /__dev/outbox for callers on this machine. Needs a loopback host. Without it the
    // sign-in functions cannot send codes (failed-precondition).
    bool devOutbox = false;
    // The scheme of the e-mailed PIN reset link (<scheme>://reset-pin?token=...).
    QString resetLinkScheme = QStringLiteral("kivora");
    SignInLimits signInLimits;
    HttpLimits http; // what one client may make the server hold
    // What one account may keep in uploaded files, all together.
    qint64 uploadQuotaBytes = 200 * 1024 * 1024;
};

// The local stand-in for the hosted cloud services, on one port: the document database
// (REST v1, /v1/projects/{p}/databases/(default)/documents/...), identity
// (/identitytoolkit.googleapis.com/v1/accounts:*, /securetoken.googleapis.com/v1/token), app
// check (/firebaseappcheck.googleapis.com/v1/projects/{p}/apps/{a}:exchangeDebugToken),
// callable functions (/{project}/us-central1/{name}), uploads (/v1/files) and place lookup
// (/v1/countries/...).
//
// Live snapshots, which the REST protocol lacks, are our extension: "GET <document name>:listen"
// streams one document and "POST <parent>:listen" with a runQuery body streams a query, as
// server-sent events. Each event is "snapshot" with data {"name", "exists", "document"} for a
// document or {"documents": [...]} for a query, sent at once and after every change; an
// "error" event with the REST error body ends the stream when access is lost.
//
// Requests are handled on a thread of the server's own, so embedding it never blocks the
// caller's event loop. start() and stop() block briefly while that thread opens or closes the
// database and the port.
class CloudServer {
public:
    explicit CloudServer(CloudServerOptions options);
    ~CloudServer(); // stops
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    // Opens the data and starts accepting requests; false with a reason on failure.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const { return port_ != 0; }

    quint16 port() const { return port_; }
    QUrl baseUrl() const; // http://127.0.0.1:PORT (or the bound host)
    // The outbox listing when the dev outbox is on, else empty.
    QUrl devOutboxUrl() const;
    const CloudServerOptions& options() const { return options_; }

    CloudSwitches& switches() { return switches_; }
    // Server functions; add them before or after start.
    FunctionRegistry& functions() { return functions_; }
    // Runs fn on the server thread with the server's own access (seeding platform_config in
    // tests, say) and returns when it is done. Not from inside a server function.
    void withAdmin(const std::function<void(CloudAdmin&)>& fn);

private:
    struct Core;

    CloudServerOptions options_;
    CloudSwitches switches_;
    FunctionRegistry functions_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> anchor_; // lives on the server thread, to run work there
    std::unique_ptr<Core> core_;
    quint16 port_ = 0;
};

} // namespace kivora::cloud

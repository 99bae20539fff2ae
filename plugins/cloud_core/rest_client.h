#pragma once

#include "kivora/channel_codec.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

namespace kivora::plugins::cloud {

// One finished HTTP exchange with a cloud service.
struct RestReply {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;

    // False when no HTTP answer came back at all (refused, cut, timed out, no route).
    bool reached() const { return status != 0; }
    bool ok() const { return status >= 200 && status < 300; }
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
};

// Whether the network layer may send a request again by itself when its connection closes
// before the answer (Qt does so on kept-alive connections). A request that changes data goes
// `once`: the server may have carried out the first copy, and a second would apply it twice.
enum class Resend { allowed, once };

// Sends one request. The body is never logged: it may carry passwords and tokens.
QCoro::Task<RestReply> sendRequest(QNetworkAccessManager& network, QNetworkRequest request,
    QByteArray verb, QByteArray body = {}, Resend resend = Resend::allowed);

QNetworkRequest jsonRequest(const QUrl& url, int timeoutMs = 20000);

// The error of a failed exchange in the clients' form: a lower-case code with "-" ("not-found",
// "permission-denied", "unavailable") and the service's message. No request content is copied
// into it.
ChannelError restError(const RestReply& reply);

// The code of an HTTP status whose answer names none (0, no answer: "unavailable"; 503:
// "unavailable"; 401: "unauthenticated"; 403: "permission-denied"; ...).
QString codeForHttpStatus(int status);

// "PERMISSION_DENIED" -> "permission-denied".
QString codeFromStatus(const QString& status);

} // namespace kivora::plugins::cloud

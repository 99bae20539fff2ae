#include "rest_client.h"

#include <QNetworkAccessManager>

#include <QCoro/QCoroNetworkReply>

#include <QPointer>

namespace kivora::plugins::cloud {

QNetworkRequest jsonRequest(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    return request;
}

QCoro::Task<RestReply> sendRequest(
    QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb, QByteArray body)
{
    // The manager owns the reply: it may go with the manager while this waits.
    QPointer<QNetworkReply> reply
        = verb == "GET" ? network.get(request) : network.sendCustomRequest(request, verb, body);
    co_await reply.data();
    RestReply out;
    if (!reply) {
        out.networkError = QNetworkReply::OperationCanceledError;
        co_return out;
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.networkError = reply->error();
    reply->deleteLater();
    co_return out;
}

QString codeFromStatus(const QString& status)
{
    return status.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

ChannelError restError(const RestReply& reply)
{
    if (!reply.reached()) {
        return ChannelError { QStringLiteral("unavailable"),
            QStringLiteral("The service is currently unavailable."), QCborValue() };
    }
    const QJsonObject error = reply.object().value(QStringLiteral("error")).toObject();
    QString status = error.value(QStringLiteral("status")).toString();
    const QString message = error.value(QStringLiteral("message")).toString();
    if (status.isEmpty()) {
        switch (reply.status) {
        case 400:
            status = QStringLiteral("INVALID_ARGUMENT");
            break;
        case 401:
            status = QStringLiteral("UNAUTHENTICATED");
            break;
        case 403:
            status = QStringLiteral("PERMISSION_DENIED");
            break;
        case 404:
            status = QStringLiteral("NOT_FOUND");
            break;
        case 409:
            status = QStringLiteral("ABORTED");
            break;
        case 429:
            status = QStringLiteral("RESOURCE_EXHAUSTED");
            break;
        case 503:
            status = QStringLiteral("UNAVAILABLE");
            break;
        case 504:
            status = QStringLiteral("DEADLINE_EXCEEDED");
            break;
        default:
            status = QStringLiteral("INTERNAL");
            break;
        }
    }
    return ChannelError { codeFromStatus(status),
        message.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : message, QCborValue() };
}

} // namespace kivora::plugins::cloud

#include "rest_client.h"

#include <QNetworkAccessManager>

#include <QCoro/QCoroNetworkReply>

#include <QHash>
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

QString codeForHttpStatus(int status)
{
    // The one table of the clients, for answers whose body names no status of its own.
    static const QHash<int, QString> codes {
        { 400, QStringLiteral("invalid-argument") },
        { 401, QStringLiteral("unauthenticated") },
        { 403, QStringLiteral("permission-denied") },
        { 404, QStringLiteral("not-found") },
        { 409, QStringLiteral("aborted") },
        { 412, QStringLiteral("failed-precondition") },
        { 429, QStringLiteral("resource-exhausted") },
        { 499, QStringLiteral("cancelled") },
        { 500, QStringLiteral("internal") },
        { 501, QStringLiteral("unimplemented") },
        { 502, QStringLiteral("unavailable") },
        { 503, QStringLiteral("unavailable") },
        { 504, QStringLiteral("unavailable") },
    };
    if (status == 0) {
        return QStringLiteral("unavailable"); // no answer at all
    }
    return codes.value(status, QStringLiteral("internal"));
}

ChannelError restError(const RestReply& reply)
{
    if (!reply.reached()) {
        return ChannelError { QStringLiteral("unavailable"),
            QStringLiteral("The service is currently unavailable."), QCborValue() };
    }
    const QJsonObject error = reply.object().value(QStringLiteral("error")).toObject();
    const QString status = error.value(QStringLiteral("status")).toString();
    const QString message = error.value(QStringLiteral("message")).toString();
    return ChannelError { status.isEmpty() ? codeForHttpStatus(reply.status)
                                           : codeFromStatus(status),
        message.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : message, QCborValue() };
}

} // namespace kivora::plugins::cloud

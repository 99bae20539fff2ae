/*
 * Sends one HTTP request as a coroutine and turns failed exchanges into channel errors.
 * sendRequest fills a RestReply, in which status 0 means that no HTTP answer came, and restError
 * maps such a reply to a code and message. Requests that must not be repeated carry their body in
 * a OnceBody, which refuses to rewind once reading has begun.
 */
#include "rest_client.h"

#include <QNetworkAccessManager>

#include <QCoro/QCoroNetworkReply>

#include <QHash>
#include <QIODevice>
#include <QPointer>

#include <cstring>

namespace kivora::plugins::cloud {

namespace {

// A request body that can be read from the start only until its sending begins: the network
// layer's resend needs to rewind it, and fails the request instead ("unavailable" to callers).
class OnceBody : public QIODevice {
public:
    explicit OnceBody(QByteArray data)
        : data_(std::move(data))
    {
        // Opened here because the network layer needs a device that is already open for reading.
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return data_.size(); }
    bool reset() override { return !started_ && QIODevice::reset(); }
    // After the start a seek may only name the place where reading already stands, so no sent byte
    // can be read again.
    bool seek(qint64 pos) override { return (!started_ || pos == QIODevice::pos()) && QIODevice::seek(pos); }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        // Set on the first read, before a byte is copied: from then on part of the body may be on
        // its way to the server.
        started_ = true;
        const qint64 n = std::min<qint64>(max, data_.size() - QIODevice::pos());
        if (n <= 0) {
            return n == 0 ? 0 : -1;
        }
        std::memcpy(out, data_.constData() + QIODevice::pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    bool started_ = false;
};

} // namespace

QNetworkRequest jsonRequest(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    return request;
}

QCoro::Task<RestReply> sendRequest(
    QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb, QByteArray body,
    Resend resend)
{
    // The manager owns the reply: it may go with the manager while this waits.
    QPointer<QNetworkReply> reply;
    // A GET goes out without a body, and `body` and `resend` have no effect on it.
    if (verb == "GET") {
        reply = network.get(request);
    } else if (resend == Resend::once) {
        auto* device = new OnceBody(std::move(body));
        // The header has to be set before the request is handed over, as the manager works from
        // its own copy.
        request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        reply = network.sendCustomRequest(request, verb, device);
        device->setParent(reply.data()); // read until the reply ends
    } else {
        reply = network.sendCustomRequest(request, verb, body);
    }
    co_await reply.data();
    RestReply out;
    // The reply went away during the wait. The status stays 0, so reached() is false and restError
    // reports "unavailable".
    if (!reply) {
        out.networkError = QNetworkReply::OperationCanceledError;
        co_return out;
    }
    // Without an HTTP answer the attribute is empty and reads as 0. For an answer such as 404 both
    // status and networkError are set, and the body is still read, since it may hold the service's
    // error.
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
    // A status outside the table, 418 for instance, becomes "internal".
    return codes.value(status, QStringLiteral("internal"));
}

ChannelError restError(const RestReply& reply)
{
    if (!reply.reached()) {
        return ChannelError { QStringLiteral("unavailable"),
            QStringLiteral("The service is currently unavailable."), QCborValue() };
    }
    // A body that is not JSON, or has no error object, gives empty strings here, so a 503 with an
    // HTML page becomes "unavailable" with the message "HTTP 503". A status named in the body wins
    // over the HTTP one: 400 with FAILED_PRECONDITION gives "failed-precondition".
    const QJsonObject error = reply.object().value(QStringLiteral("error")).toObject();
    const QString status = error.value(QStringLiteral("status")).toString();
    const QString message = error.value(QStringLiteral("message")).toString();
    return ChannelError { status.isEmpty() ? codeForHttpStatus(reply.status)
                                           : codeFromStatus(status),
        message.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : message, QCborValue() };
}

} // namespace kivora::plugins::cloud

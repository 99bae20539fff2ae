/*
 * Posts an image file to the upload service with the user's ID token and returns the address found
 * in the JSON reply. uploadImage runs the steps in order: sign-in check, reading the file,
 * building and checking the address, fetching a token, sending. A 401 reply leads to one more
 * attempt with a refreshed token. The helpers get the sign-in state, tokens, address, network
 * manager and timer from an Environment, which setEnvironment can replace. Most failures become a
 * FileUploadException with a short code, but a file that cannot be opened or read raises
 * std::runtime_error.
 */
#include "core/services/file_upload_service.h"

#include "core/platform/cloud_app.h"
#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>

namespace kivora {

namespace {

// The network manager is a child of the application object, which deletes it; the lambdas ask the
// cloud clients anew at each use, so a changed address or user is picked up.
FileUploadService::Environment programEnvironment()
{
    FileUploadService::Environment env;
    env.isSignedIn = [] { return CloudAuth::instance().currentUser().has_value(); };
    env.idToken = [](bool forceRefresh) { return CloudAuth::instance().idToken(forceRefresh); };
    env.baseUrl = [] { return CloudApp::instance().uploadBaseUrl(); };
    env.mayCarryCredentials
        = [](const QUrl& url) { return CloudApp::instance().mayCarryCredentials(url); };
    env.network = new QNetworkAccessManager(QCoreApplication::instance());
    return env;
}

std::optional<FileUploadService::Environment>& installed()
{
    static std::optional<FileUploadService::Environment> env;
    return env;
}

std::shared_ptr<const FileUploadService::Environment> currentEnvironment()
{
    // A replacement is copied for each upload, so a later setEnvironment does not disturb one in
    // progress. The copy shares the raw network pointer, which whoever installed it must keep
    // alive until the upload ends.
    if (installed()) {
        return std::make_shared<const FileUploadService::Environment>(*installed());
    }
    // Built at the first use without a replacement and then kept, so the program has a single
    // network manager for uploads.
    static const std::shared_ptr<const FileUploadService::Environment> program
        = std::make_shared<const FileUploadService::Environment>(programEnvironment());
    return program;
}

// Reads at most maxBytes + 1, so an oversized file is never held whole.
QByteArray readImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    }
    const qint64 size = file.size();
    // Sequential devices such as pipes report size 0 although they may hold data, so for them only
    // the check after reading decides.
    if (size == 0 && !file.isSequential()) {
        throw FileUploadException(QStringLiteral("empty"));
    }
    if (size > FileUploadService::maxBytes) {
        throw FileUploadException(QStringLiteral("too-large"));
    }
    // The one extra byte reveals a file over the limit: 5242880 bytes pass, while a file that has
    // grown further yields 5242881 and is refused below.
    QByteArray bytes = file.read(FileUploadService::maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    }
    // Checked again on what was read: the file may have changed since its size was taken.
    if (bytes.isEmpty()) {
        throw FileUploadException(QStringLiteral("empty"));
    }
    if (bytes.size() > FileUploadService::maxBytes) {
        throw FileUploadException(QStringLiteral("too-large"));
    }
    return bytes;
}

// Decodes the body with the charset named in the content type, or as UTF-8 when none is named or
// Qt does not know it. From "text/plain; charset=ISO-8859-1; a=b" the part after the 8 characters
// of "charset=" is cut at the next semicolon, leaving "ISO-8859-1".
QString replyText(QNetworkReply& reply, const QByteArray& body)
{
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    const qsizetype at = type.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        const QString charset = type.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid()) {
            return decoder(body);
        }
    }
    return QString::fromUtf8(body);
}

struct Attempt {
    int status = 0;
    QByteArray body;
    QString text;
};

// One request, limited to the attempt time in all (Qt's transfer timeout measures silence).
QCoro::Task<Attempt> send(std::shared_ptr<const FileUploadService::Environment> env,
    QNetworkRequest request, QByteArray bytes)
{
    // The pointer turns null if the reply is destroyed during the wait, which is checked before
    // the reply is used again.
    QPointer<QNetworkReply> reply = env->network->post(request, bytes);
    auto timedOut = std::make_shared<bool>(false);
    env->timer->start(FileUploadService::attemptLimit, reply.data(), [reply, timedOut] {
        if (reply && reply->isRunning()) {
            *timedOut = true;
            // The flag has to be set before this call: abort() emits finished(), which can resume
            // the waiting coroutine at once.
            reply->abort();
        }
    });
    co_await reply.data();
    if (!reply) {
        throw FileUploadException(
            QStringLiteral("network"), QStringLiteral("The request was cancelled."));
    }
    reply->deleteLater();
    // Tested before the status, because an aborted request may have none and would then be
    // reported as "network".
    if (*timedOut) {
        throw FileUploadException(QStringLiteral("timeout"));
    }
    Attempt a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Zero means that no HTTP answer arrived. A status such as 401 or 500 is returned normally, so
    // that the caller can retry or report it.
    if (a.status == 0) {
        throw FileUploadException(QStringLiteral("network"), reply->errorString());
    }
    a.body = reply->readAll();
    a.text = replyText(*reply, a.body);
    co_return a;
}

// Turns the authentication client's error into "unauthenticated" with its code as the message;
// exceptions of other types pass through unchanged.
QCoro::Task<QString> token(
    std::shared_ptr<const FileUploadService::Environment> env, bool forceRefresh)
{
    try {
        const QString t = co_await env->idToken(forceRefresh);
        co_return t;
    } catch (const CloudException& e) {
        throw FileUploadException(QStringLiteral("unauthenticated"), e.code());
    }
}

} // namespace

QString uploadKindText(UploadKind kind)
{
    switch (kind) {
    case UploadKind::logo:
        return QStringLiteral("logo");
    case UploadKind::receipt:
        return QStringLiteral("receipt");
    case UploadKind::returnProof:
        return QStringLiteral("return");
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // when a new kind is not handled.
    return QString();
}

// text_ is built by toString(), which reads the other two members, so it must stay declared after
// them.
FileUploadException::FileUploadException(QString code, std::optional<QString> message)
    : code_(std::move(code))
    , message_(std::move(message))
    , text_(toString().toStdString())
{
}

QString FileUploadException::toString() const
{
    if (message_) {
        return QStringLiteral("FileUploadException(%1: %2)").arg(code_, *message_);
    }
    return QStringLiteral("FileUploadException(%1)").arg(code_);
}

void FileUploadService::setEnvironment(std::optional<Environment> environment)
{
    installed() = std::move(environment);
}

// Goes by the file name alone, ignoring case: "A.PNG" gives image/png, and any unlisted suffix, or
// none, gives image/jpeg.
QString FileUploadService::contentTypeForPath(const QString& path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".png"))) {
        return QStringLiteral("image/png");
    }
    if (lower.endsWith(QLatin1String(".webp"))) {
        return QStringLiteral("image/webp");
    }
    return QStringLiteral("image/jpeg");
}

std::optional<QString> FileUploadService::errorCode(const QByteArray& reply)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonValue value = doc.object().value(QStringLiteral("error"));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (value.isString()) {
        return value.toString();
    }
    // Numbers and truth values become their text, so an error of 404 gives "404".
    if (value.isDouble() || value.isBool()) {
        return value.toVariant().toString();
    }
    // Only objects and arrays are left here, and they are returned as compact JSON.
    return QString::fromUtf8(value.isObject()
            ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
            : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
}

QCoro::Task<QString> FileUploadService::uploadImage(QString filePath, UploadKind kind)
{
    const std::shared_ptr<const Environment> env = currentEnvironment();
    if (!env->isSignedIn()) {
        throw FileUploadException(
            QStringLiteral("unauthenticated"), QStringLiteral("No signed-in user"));
    }
    // Read before any request, so an empty or oversized file costs no network traffic; the bytes
    // are kept for a possible second attempt.
    const QByteArray bytes = readImage(filePath);

    QUrl url = env->baseUrl();
    if (url.isEmpty() || !url.isValid()) {
        throw FileUploadException(
            QStringLiteral("network"), QStringLiteral("No upload address is configured."));
    }
    // The path of the base address is kept, so "/api" becomes "/api/v1/files"; setQuery then
    // replaces any query it had.
    url.setPath(url.path() + QStringLiteral("/v1/files"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("kind"), uploadKindText(kind));
    url.setQuery(query);
    // Checked on the finished address and before a token is requested.
    if (!env->mayCarryCredentials(url)) {
        // The ID token would travel in the clear.
        throw FileUploadException(QStringLiteral("network"),
            QStringLiteral("The upload address is not a secure address."));
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentTypeForPath(filePath));

    const QString first = co_await token(env, false);
    request.setRawHeader("Authorization", "Bearer " + first.toUtf8());
    Attempt reply = co_await send(env, request, bytes);
    // The service may refuse a cached token that has expired, so one is fetched by force. A second
    // 401 is not retried and ends as "http-401". Each attempt has its own time limit, so both
    // together may take twice as long.
    if (reply.status == 401) {
        const QString fresh = co_await token(env, true);
        request.setRawHeader("Authorization", "Bearer " + fresh.toUtf8());
        reply = co_await send(env, request, bytes);
    }
    if (reply.status == 200 || reply.status == 201) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
        if (error.error != QJsonParseError::NoError) {
            throw FileUploadException(QStringLiteral("bad-response"), error.errorString());
        }
        // object() of a document that is not an object is empty, so this lookup may come before
        // the isObject() check.
        const QJsonValue stored = doc.object().value(QStringLiteral("url"));
        if (!doc.isObject() || !stored.isString() || stored.toString().isEmpty()) {
            throw FileUploadException(QStringLiteral("bad-response"));
        }
        co_return stored.toString();
    }
    // The decoded text is turned back into UTF-8 because the JSON parser expects it, whatever
    // charset the reply declared. The message stays unset when the reply holds no "error".
    throw FileUploadException(
        QStringLiteral("http-%1").arg(reply.status), errorCode(reply.text.toUtf8()));
}

} // namespace kivora

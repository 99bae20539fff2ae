/*
 * Performs one call of a callable function as an HTTP POST and turns the reply into a value or a
 * CallableFunctionException. callValue first collects the headers, awaiting the ID token when a
 * user is signed in and then the app check token for a limited time. Only after that does it post
 * the body and start the call's own time limit, so waiting for tokens does not count towards it.
 * The reply is then judged in a fixed order: deleted, timed out, no HTTP status, error object,
 * result.
 */
#include "core/services/app_callable.h"

#include "core/services/callable_function_exception.h"

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

namespace kivora {

namespace {

constexpr std::chrono::milliseconds appCheckWait = std::chrono::seconds(3);

// The first of: the app check token, a failure, or the end of the wait.
struct AppCheckWait {
    QPromise<void> promise;
    bool done = false;
    QString token;

    void finish(const QString& value)
    {
        // The token and the timer both end here; the later one must neither replace the token nor
        // finish the promise again.
        if (done) {
            return;
        }
        done = true;
        token = value;
        promise.finish();
    }
};

QCoro::Task<QString> appCheckToken(
    const std::shared_ptr<const CallableEnvironment>& env, QObject* context)
{
    if (!env->appCheckToken) {
        co_return QString();
    }
    // Shared, because the token request may still answer after the timer has ended the wait and
    // this coroutine has returned.
    auto wait = std::make_shared<AppCheckWait>();
    wait->promise.start();
    QFuture<void> finished = wait->promise.future();
    env->timer->start(appCheckWait, context, [wait] { wait->finish(QString()); });
    // Not awaited, so the wait below can end while the request goes on. Its inputs are parameters
    // rather than captures: parameters live in the coroutine's frame, captures would die with the
    // temporary lambda.
    [](std::function<QCoro::Task<QString>()> ask,
        std::shared_ptr<AppCheckWait> w) -> QCoro::Task<> {
        try {
            const QString token = co_await ask();
            w->finish(token);
        } catch (...) {
            // Any failure only leaves the header out.
            w->finish(QString());
        }
    }(env->appCheckToken, wait);
    co_await finished;
    co_return wait->token;
}

QString networkErrorName(QNetworkReply::NetworkError error)
{
    // An error value without a name in the enum gives an empty string.
    return QString::fromLatin1(
        QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

} // namespace

AppCallable::AppCallable(QString name, QString region, std::chrono::milliseconds timeout,
    std::shared_ptr<const CallableEnvironment> environment)
    : name_(std::move(name))
    , region_(std::move(region))
    , timeout_(timeout)
    , environment_(std::move(environment))
{
}

QCoro::Task<QVariant> AppCallable::callValue(std::optional<QVariantMap> data) const
{
    // Copied before the first suspension: the callable may be gone when the reply comes.
    const std::shared_ptr<const CallableEnvironment> env = environment_;
    const QString name = name_;
    const std::chrono::milliseconds timeout = timeout_;
    QNetworkRequest request(QUrl(env->endpointBase(region_) + QLatin1Char('/') + name));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (env->isSignedIn()) {
        const QString token = co_await env->idToken();
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    // Ends the timers of this call when the call is over.
    auto context = std::make_unique<QObject>();
    const QString appCheck = co_await appCheckToken(env, context.get());
    if (!appCheck.isEmpty()) {
        request.setRawHeader("X-Firebase-AppCheck", appCheck.toUtf8());
    }
    // Without data the body is {"data":null}; an empty map gives {"data":{}} instead.
    const QJsonObject body { { QStringLiteral("data"),
        data ? QJsonValue(QJsonObject::fromVariantMap(*data)) : QJsonValue(QJsonValue::Null) } };
    QPointer<QNetworkReply> reply
        = env->network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    auto timedOut = std::make_shared<bool>(false);
    env->timer->start(timeout, reply.data(), [reply, timedOut] {
        if (reply && reply->isRunning()) {
            *timedOut = true;
            // The flag is set first because abort() can emit finished(), and so resume the waiting
            // call, before it returns.
            reply->abort();
        }
    });
    co_await reply.data();
    // The reply can be deleted during the wait, for instance together with its network manager;
    // the QPointer is then null and nothing more can be read.
    if (!reply) {
        throw CallableFunctionException(QStringLiteral("unavailable"),
            QStringLiteral("Could not reach the server."), QStringLiteral("cancelled"));
    }
    reply->deleteLater();
    // Tested before the status, because an aborted reply may look like a network failure or
    // already carry a status.
    if (*timedOut) {
        throw CallableFunctionException(
            QStringLiteral("deadline-exceeded"), QStringLiteral("Request timed out."));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing status attribute converts to 0, meaning no HTTP response came; the network error
    // goes into the details.
    if (status == 0) {
        throw CallableFunctionException(QStringLiteral("unavailable"),
            QStringLiteral("Could not reach the server."),
            QStringLiteral("%1: %2").arg(networkErrorName(reply->error()), reply->errorString()));
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    const bool hasEnvelope = parseError.error == QJsonParseError::NoError && document.isObject();
    const QJsonObject envelope = document.object();
    // Looked at before the status, so an error object in a 200 reply throws too, and one in a 4xx
    // or 5xx reply keeps the server's own code.
    if (hasEnvelope && envelope.value(QStringLiteral("error")).isObject()) {
        const QJsonObject error = envelope.value(QStringLiteral("error")).toObject();
        const QString statusText = error.contains(QStringLiteral("status"))
            ? error.value(QStringLiteral("status")).toString()
            : QStringLiteral("INTERNAL");
        // "NOT_FOUND" becomes "not-found", the same form as the codes thrown directly in this
        // function.
        const QString code = statusText.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        const QString message = error.contains(QStringLiteral("message"))
            ? error.value(QStringLiteral("message")).toString()
            : statusText;
        throw CallableFunctionException(
            code, message, error.value(QStringLiteral("details")).toVariant());
    }
    if (status == 200 && hasEnvelope) {
        // A reply with neither result nor error is not a success with an empty value.
        if (!envelope.contains(QStringLiteral("result"))) {
            throw CallableFunctionException(
                QStringLiteral("internal"), QStringLiteral("Response is missing data field."));
        }
        co_return envelope.value(QStringLiteral("result")).toVariant();
    }
    // Reached by a 200 whose body is not a JSON object and by other statuses without an error
    // object.
    throw CallableFunctionException(
        QStringLiteral("internal"), QStringLiteral("Unexpected response (HTTP %1).").arg(status));
}

} // namespace kivora

/*
 * Answers HTTP calls to registered functions. A request passes the checks of route, method, body
 * and tokens in turn, then its handler runs with a CallContext holding what was verified. answer()
 * turns the handler's result or exception into the reply. A handler can also leave a password to
 * be hashed in the context; the reply then comes from its follow-up step, run once the hash is
 * there.
 */
#include "functions_service.h"

#include "cloud_admin.h"
#include "function_registry.h"
#include "identity_service.h"

#include <QHash>
#include <QJsonDocument>

namespace kivora::cloud {

namespace {

// The body carries the code in upper case with underscores, so "invalid-argument" is sent as
// INVALID_ARGUMENT, while the HTTP status is looked up by the original spelling. Undefined details
// are left out; a null would be sent.
HttpResponse callableError(
    const QString& code, const QString& message, const QJsonValue& details = QJsonValue::Undefined)
{
    QJsonObject error { { QStringLiteral("status"),
                            code.toUpper().replace(QLatin1Char('-'), QLatin1Char('_')) },
        { QStringLiteral("message"), message } };
    if (!details.isUndefined()) {
        error.insert(QStringLiteral("details"), details);
    }
    return HttpResponse::json(
        QJsonObject { { QStringLiteral("error"), error } }, FunctionsService::httpStatusFor(code));
}

} // namespace

// Several codes share one HTTP status, 400 for instance, so only the status text in the body tells
// them apart. An unlisted code gives 500.
int FunctionsService::httpStatusFor(const QString& code)
{
    static const QHash<QString, int> statuses { { QStringLiteral("ok"), 200 },
        { QStringLiteral("cancelled"), 499 }, { QStringLiteral("unknown"), 500 },
        { QStringLiteral("invalid-argument"), 400 }, { QStringLiteral("deadline-exceeded"), 504 },
        { QStringLiteral("not-found"), 404 }, { QStringLiteral("already-exists"), 409 },
        { QStringLiteral("permission-denied"), 403 }, { QStringLiteral("resource-exhausted"), 429 },
        { QStringLiteral("failed-precondition"), 400 }, { QStringLiteral("aborted"), 409 },
        { QStringLiteral("out-of-range"), 400 }, { QStringLiteral("unimplemented"), 501 },
        { QStringLiteral("internal"), 500 }, { QStringLiteral("unavailable"), 503 },
        { QStringLiteral("data-loss"), 500 }, { QStringLiteral("unauthenticated"), 401 } };
    return statuses.value(code, 500);
}

HttpResponse FunctionsService::handle(const HttpRequest& request)
{
    // The path must already be split into at least three segments: project, region and function
    // name. They are indexed here without a length check.
    const QString& region = request.segments[1];
    const QString& name = request.segments[2];
    const auto handler = registry_.find(name);
    if (region != QLatin1String(kRegion) || !handler) {
        return callableError(
            QStringLiteral("not-found"), QStringLiteral("Function %1 does not exist.").arg(name));
    }
    // A prefix test, so a content type with a charset after it is accepted too.
    if (request.method != "POST"
        || !request.header("Content-Type").startsWith("application/json")) {
        return callableError(QStringLiteral("invalid-argument"), QStringLiteral("Bad Request"));
    }
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    // Only the key has to be present; its value may be null, and judging it is left to the
    // handler.
    if (!body.isObject() || !body.object().contains(QStringLiteral("data"))) {
        return callableError(QStringLiteral("invalid-argument"), QStringLiteral("Bad Request"));
    }
    // The function works in the project the call names.
    CloudAdmin admin(documents_, identity_, switches_, request.segments[0], uploads_);
    CallContext context { std::nullopt, {}, false, body.object().value(QStringLiteral("data")),
        admin, request.peer };
    const QByteArray token = request.bearerToken();
    // The raw header is tested rather than the token, so a header without a usable token still
    // goes to verification.
    if (!request.header("Authorization").isEmpty()) {
        // A token that is present but not valid is refused, never treated as anonymous.
        const auto user = identity_.verifyIdToken(token);
        if (!user) {
            return callableError(
                QStringLiteral("unauthenticated"), QStringLiteral("Unauthenticated"));
        }
        context.uid = user->uid;
        context.authClaims = user->claims;
    }
    // A call without this header goes on with appCheckVerified false; a token that is sent but
    // fails ends the call.
    const QByteArray appCheck = request.header("X-Firebase-AppCheck");
    if (!appCheck.isEmpty()) {
        if (!identity_.verifyAppCheckToken(appCheck)) {
            return callableError(
                QStringLiteral("unauthenticated"), QStringLiteral("Unauthenticated"));
        }
        context.appCheckVerified = true;
    }
    HttpResponse first = answer([&] { return (*handler)(context); });
    // When a hash is wanted, the handler's own result is dropped. If the handler threw, its error
    // is the answer and no hashing starts.
    if (!context.afterHashing || first.status != 200)
        return first;
    // The handler wants a password hashed: the answer is its next step's, after the hash.
    const QString project = request.segments[0];
    const QString password = context.afterHashing->password;
    const auto then = context.afterHashing->then;
    // The lambdas hold copies of the password, project and next step, as the context and request
    // may be gone when they run. A failed hash reaches the next step as an empty string.
    return identity_.offThread(
        [password] { return QVariant(IdentityService::hashPassword(password).value_or(QString())); },
        [this, project, then](const QVariant& hash) {
            return answer([&] {
                // The first admin is local to handle(), so the next step gets one of its own for
                // the same project.
                CloudAdmin admin(documents_, identity_, switches_, project, uploads_);
                return then(admin, hash.toString());
            });
        });
}

// A handler's result or its error, as the reply.
HttpResponse FunctionsService::answer(const std::function<QJsonValue()>& run)
{
    try {
        const QJsonValue result = run();
        // An undefined value would drop the "result" key from the object, so it is sent as null.
        // Only this path sets committed; error replies do not.
        HttpResponse r = HttpResponse::json(QJsonObject { { QStringLiteral("result"),
            result.isUndefined() ? QJsonValue(QJsonValue::Null) : result } });
        r.committed = true;
        return r;
    } catch (const CallableError& e) {
        return callableError(e.code(), e.message(), e.details());
    } catch (const std::exception&) {
        // Internal faults are not described to the caller.
        return callableError(QStringLiteral("internal"), QStringLiteral("INTERNAL"));
    }
}

} // namespace kivora::cloud

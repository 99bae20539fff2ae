/*
 * Obtains app check tokens by posting the back end's debug token to the exchange endpoint of the
 * configured project and app. The last token and its expiry are kept in the session, and a call
 * returns them without a request unless it forces a refresh or the token is about to run out.
 */
#include "app_check_session.h"

#include "auth_session.h"
#include "cloud_context.h"
#include "rest_client.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace kivora::plugins::cloud {

AppCheckSession::AppCheckSession(CloudContext& context, QObject* parent)
    : QObject(parent)
    , context_(context)
{
}

QCoro::Task<QString> AppCheckSession::token(bool forceRefresh)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The 60 second margin keeps a token from expiring on its way: with 61 seconds left it is
    // reused, with 60 it is exchanged again.
    if (!forceRefresh && !token_.isEmpty() && expiresAt_ - now > 60) {
        co_return QString(token_); // a copy: co_return moves from what it is given
    }
    const CloudBackEnd& backEnd = context_.backEnd();
    const CloudOptions& options = context_.options();
    // All three values go into the request, so without any of them the call fails before touching
    // the network.
    if (backEnd.appCheckDebugToken.isEmpty() || options.projectId.isEmpty()
        || options.appId.isEmpty()) {
        throw CloudError(ChannelError { QStringLiteral("not-configured"),
            QStringLiteral("App check is not configured for this build."), QCborValue() });
    }
    QUrl url = backEnd.appCheck;
    url.setPath(url.path()
        + QStringLiteral("/v1/projects/%1/apps/%2:exchangeDebugToken")
              .arg(options.projectId, options.appId));
    if (!options.apiKey.isEmpty()) {
        url.setQuery(QUrlQuery { { QStringLiteral("key"), options.apiKey } });
    }
    const QJsonObject body { { QStringLiteral("debugToken"), backEnd.appCheckDebugToken } };
    const RestReply reply = co_await sendRequest(context_.network(), jsonRequest(url, 10000),
        "POST", QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!reply.ok()) {
        throw CloudError(restError(reply));
    }
    const QJsonObject json = reply.object();
    token_ = json.value(QStringLiteral("token")).toString();
    // "3600s" or "3600.5s"
    const qint64 ttl = qint64(json.value(QStringLiteral("ttl")).toString().chopped(1).toDouble());
    // Counted from the reply's arrival. "3600.5s" loses its last character and is cut to 3600, and
    // a lifetime of zero or less counts as an hour.
    expiresAt_ = QDateTime::currentSecsSinceEpoch() + (ttl > 0 ? ttl : 3600);
    co_return QString(token_); // a copy: co_return moves from what it is given
}

} // namespace kivora::plugins::cloud

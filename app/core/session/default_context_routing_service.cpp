/*
 * Reads the user's profile document and turns it into one of two paths, "/sales" or "/". The
 * profile's fields are tried in a fixed order: defaultContext, then defaultAccountType, then
 * accountTypes. The last two steps need no cloud access and can be called on their own.
 */
#include "core/session/default_context_routing_service.h"

#include "core/platform/cloud_auth.h"
#include "core/platform/cloud_documents.h"
#include "core/platform/cloud_exception.h"

#include <QDebug>

namespace kivora {

QCoro::Task<std::optional<QString>> DefaultContextRoutingService::resolveInitialAuthenticatedPath()
{
    CloudAuth& auth = CloudAuth::instance();
    if (!auth.currentUser()) {
        co_return std::nullopt;
    }
    co_return co_await resolveUserLandingPath(auth);
}

QCoro::Task<QString> DefaultContextRoutingService::resolveUserLandingPath(
    CloudAuth& auth, CloudDocuments* documents)
{
    const std::optional<CloudUser> user = auth.currentUser();
    // A "/" in the uid would make the path below point at some other document, so such a uid is
    // not looked up.
    if (!user || user->uid.isEmpty() || user->uid.contains(u'/')) {
        co_return QStringLiteral("/");
    }
    CloudDocuments& db = documents != nullptr ? *documents : CloudDocuments::instance();
    try {
        const DocumentSnapshot snapshot
            = co_await db.doc(QStringLiteral("users/") + user->uid).get();
        co_return routeFromUserProfile(
            snapshot.exists() ? std::optional<QVariantMap>(snapshot.data()) : std::nullopt);
    } catch (const CloudException& e) {
        qInfo("[DefaultContextRoutingService] landing path fell back to / (%s)",
            qPrintable(e.code()));
    } catch (const std::exception&) {
        qInfo("[DefaultContextRoutingService] landing path fell back to /");
    }
    // Both handlers only log and then fall through to here.
    co_return QStringLiteral("/");
}

QString DefaultContextRoutingService::routeFromUserProfile(
    const std::optional<QVariantMap>& profile)
{
    if (!profile) {
        return QStringLiteral("/");
    }
    const QVariant context = profile->value(QStringLiteral("defaultContext"));
    // A non-empty text settles the route alone: "personal" gives "/" even when accountTypes holds
    // only "business".
    if (context.typeId() == QMetaType::QString && !context.toString().isEmpty()) {
        return routeFromContextValue(context.toString());
    }
    const QVariant accountType = profile->value(QStringLiteral("defaultAccountType"));
    // The whole text has to match here, ignoring case, while a context needs only the prefix.
    if (accountType.typeId() == QMetaType::QString
        && accountType.toString().toLower() == QStringLiteral("business")) {
        return QStringLiteral("/sales");
    }
    const QVariant types = profile->value(QStringLiteral("accountTypes"));
    if (types.typeId() == QMetaType::QVariantList || types.typeId() == QMetaType::QStringList) {
        QStringList texts;
        for (const QVariant& entry : types.toList()) {
            if (entry.typeId() == QMetaType::QString) {
                texts << entry.toString().toLower();
            }
        }
        // "business" has to be the only text: "Business" alone gives "/sales", but "business" with
        // "personal" gives "/". Entries that are not texts were dropped above and do not count.
        if (texts == QStringList { QStringLiteral("business") }) {
            return QStringLiteral("/sales");
        }
    }
    return QStringLiteral("/");
}

QString DefaultContextRoutingService::routeFromContextValue(const QString& context)
{
    // A prefix match that ignores case, so "Business_42" also leads to the sales screen.
    if (!context.isEmpty() && context.toLower().startsWith(QStringLiteral("business"))) {
        return QStringLiteral("/sales");
    }
    return QStringLiteral("/");
}

} // namespace kivora

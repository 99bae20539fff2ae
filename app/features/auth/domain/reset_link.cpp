/*
 * Recognises PIN reset links and turns one found among the program's arguments into an in-app
 * location. startLocation tries each argument with tokenOf, which accepts a single exact link
 * shape and gives no value for everything else.
 */
#include "features/auth/domain/reset_link.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#ifndef KIVORA_LINK_SCHEME
// Used only when the build defines no scheme of its own.
#define KIVORA_LINK_SCHEME "kivora"
#endif

namespace kivora {

QString ResetLink::scheme()
{
    return QStringLiteral(KIVORA_LINK_SCHEME);
}

std::optional<QString> ResetLink::tokenOf(const QString& link, const QString& scheme)
{
    static const QRegularExpression tokenShape(QStringLiteral("^[A-Za-z0-9_-]{16,128}$"));
    // Overlong text is turned away before any parsing.
    if (link.size() > 512)
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // A port of -1 means the link names none.
    if (url.host() != QLatin1String("reset-pin") || !url.userInfo().isEmpty() || url.port() != -1
        || url.hasFragment() || !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return std::nullopt;
    const QUrlQuery query(url);
    // Values are decoded before the token's shape is tested. A repeated token or an extra
    // parameter makes the count differ from one.
    const QList<std::pair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    if (items.size() != 1 || items.front().first != QLatin1String("token"))
        return std::nullopt;
    const QString token = items.front().second;
    if (!tokenShape.match(token).hasMatch())
        return std::nullopt;
    return token;
}

std::optional<QString> ResetLink::startLocation(const QStringList& arguments, const QString& scheme)
{
    // Arguments that are not reset links are skipped, and the first valid link wins.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (const std::optional<QString> token = tokenOf(arguments.at(i), scheme))
            return QStringLiteral("/reset-pin?token=") + *token;
    }
    return std::nullopt;
}

} // namespace kivora

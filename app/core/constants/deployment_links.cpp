/*
 * Turns the build's raw settings into links and contact texts. Page links and chat bases pass
 * through httpsOnly, which gives an empty QUrl for what it rejects; the e-mail and the deletion
 * page stay plain text. Both chat links join a checked base, the digits of the phone setting and
 * the percent-encoded message.
 */
#include "core/constants/deployment_links.h"

#include "deployment_link_settings.h"

#include <QUrlQuery>

namespace kivora {

QUrl DeploymentLinks::httpsOnly(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    return url;
}

QUrl DeploymentLinks::downloadPage()
{
    return httpsOnly(QString::fromUtf8(build::downloadPage));
}

QUrl DeploymentLinks::website()
{
    return httpsOnly(QString::fromUtf8(build::website));
}

std::vector<DeploymentLinks::Social> DeploymentLinks::socialLinks()
{
    // A network whose setting is rejected stays in the list with an empty url.
    return {
        { QStringLiteral("Facebook"), httpsOnly(QString::fromUtf8(build::facebook)) },
        { QStringLiteral("Instagram"), httpsOnly(QString::fromUtf8(build::instagram)) },
        { QStringLiteral("X"), httpsOnly(QString::fromUtf8(build::x)) },
        { QStringLiteral("LinkedIn"), httpsOnly(QString::fromUtf8(build::linkedIn)) },
        { QStringLiteral("YouTube"), httpsOnly(QString::fromUtf8(build::youTube)) },
    };
}

QString DeploymentLinks::supportEmail()
{
    return QString::fromUtf8(build::supportEmail);
}

QString DeploymentLinks::accountDeletionPage()
{
    return QString::fromUtf8(build::accountDeletionPage);
}

QString DeploymentLinks::supportPhone()
{
    QString digits;
    // Keeps ASCII digits only: "+12 34-5" becomes "12345".
    for (const QChar c : QString::fromUtf8(build::supportPhone))
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

namespace {

// A query item whose value reads back exactly: QUrlQuery leaves "+" as it is, which the
// receiving side reads as a space.
QString component(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QUrl DeploymentLinks::supportChatLink(const QString& text)
{
    QUrl link = httpsOnly(QString::fromUtf8(build::supportChatBase));
    if (link.isEmpty())
        return {};
    QString path = link.path();
    // Bases ending in "/a" and "/a/" both lead to "/a/12345".
    if (!path.endsWith(u'/'))
        path += u'/';
    link.setPath(path + supportPhone());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("text"), component(text));
    link.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return link;
}

QUrl DeploymentLinks::supportApiLink(const QString& text)
{
    QUrl link = httpsOnly(QString::fromUtf8(build::supportApiBase));
    if (link.isEmpty())
        return {};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("phone"), component(supportPhone()));
    query.addQueryItem(QStringLiteral("text"), component(text));
    // Replaces any query the base already had; the items are already encoded, so "a+b" arrives as
    // "a%2Bb".
    link.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return link;
}

} // namespace kivora

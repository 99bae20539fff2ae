#include "core/constants/deployment_links.h"

#include "deployment_link_settings.h"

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

} // namespace kivora

#include "links_plugin.h"

#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QDesktopServices>

namespace kivora::plugins {

LinksPlugin::LinksPlugin(KivoraMessenger* messenger, Opener opener, QObject* parent)
    : QObject(parent)
    , opener_(std::move(opener))
    , channel_(messenger, QStringLiteral("kivora/links"))
{
    channel_.setMethodCallHandler([this](const MethodCall& call, MethodResultPtr result) {
        const bool check = call.method == QLatin1String("canLaunch");
        if (!check && call.method != QLatin1String("launch")) {
            result->notImplemented();
            return;
        }
        const QUrl url(stringArgument(call, QStringLiteral("url")), QUrl::StrictMode);
        if (check) {
            result->success(isLaunchable(url));
            return;
        }
        if (!isLaunchable(url)) {
            result->error(QStringLiteral("unsupported-link"),
                QStringLiteral("This kind of link cannot be opened."));
            return;
        }
        result->success(opener_(url));
    });
}

bool LinksPlugin::isLaunchable(const QUrl& url)
{
    if (!url.isValid() || url.isRelative()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return !url.host().isEmpty();
    }
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")
        || scheme == QLatin1String("sms") || scheme == QLatin1String("whatsapp");
}

} // namespace kivora::plugins

void kivora_links_plugin_register(KivoraPluginRegistrar* registrar)
{
    new kivora::plugins::LinksPlugin(
        kivora_plugin_registrar_get_messenger(registrar),
        [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        kivora::plugins::pluginOwner(registrar));
}

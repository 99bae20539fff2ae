// Entry point of the application library, called by the engine once at start.

#include "core/constants/app_info.h"
#include "core/platform/channel_messenger.h"
#include "core/platform/cloud_start.h"
#include "kivora/app_host.h"
#include "shared/theme/app_theme_setup.h"

#include <QLabel>

extern "C" Q_DECL_EXPORT void kivora_app_main(kivora::engine::AppHost* host)
{
    kivora::ChannelMessenger::setMessenger(host->messenger());
    kivora::startCloudClients();
    kivora::AppThemeSetup::install(host->assetsPath());

    auto* root = new QLabel(kivora::AppInfo::productName());
    root->setObjectName(QStringLiteral("rootLabel"));
    root->setAlignment(Qt::AlignCenter);
    host->setRootView(root);
}

#include "kivora/plugin_list.h"

#include "unimplemented_channels.h"

#include <QCoreApplication>

// The channel is attached now so that calls get a definite answer; the client behind it
// comes with the cloud clients.
void kivora_cloud_core_plugin_register(KivoraPluginRegistrar* registrar)
{
    kivora::plugins::registerUnimplementedChannels(
        registrar, { QStringLiteral("kivora/cloud_core") });
}

void kivora_cloud_core_plugin_register_with_messenger(KivoraMessenger* messenger)
{
    kivora::plugins::registerUnimplementedChannels(
        messenger, QCoreApplication::instance(), { QStringLiteral("kivora/cloud_core") });
}

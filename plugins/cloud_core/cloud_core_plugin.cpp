/*
 * Two entry points put the core channel on a messenger: one takes messenger and owner from a
 * plugin registrar, the other ties a given messenger to the application object.
 */
#include "cloud_core_channels.h"
#include "kivora/plugin_list.h"
#include "plugin_owner.h"

#include <QCoreApplication>

void kivora_cloud_core_plugin_register(KivoraPluginRegistrar* registrar)
{
    kivora::plugins::cloud::registerCloudCoreChannels(
        kivora_plugin_registrar_get_messenger(registrar), kivora::plugins::pluginOwner(registrar));
}

void kivora_cloud_core_plugin_register_with_messenger(KivoraMessenger* messenger)
{
    kivora::plugins::cloud::registerCloudCoreChannels(messenger, QCoreApplication::instance());
}

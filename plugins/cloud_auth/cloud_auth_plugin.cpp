/*
 * Registers the authentication channels on the registrar's messenger, passing along the
 * registrar's plugin owner.
 */
#include "cloud_auth_channels.h"
#include "kivora/plugin_list.h"
#include "plugin_owner.h"

void kivora_cloud_auth_plugin_register(KivoraPluginRegistrar* registrar)
{
    kivora::plugins::cloud::registerCloudAuthChannels(
        kivora_plugin_registrar_get_messenger(registrar), kivora::plugins::pluginOwner(registrar));
}

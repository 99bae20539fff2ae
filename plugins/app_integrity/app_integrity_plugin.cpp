/*
 * Registers the app check channel on the registrar's messenger, passing along the registrar's
 * plugin owner.
 */
#include "app_check_channels.h"
#include "kivora/plugin_list.h"
#include "plugin_owner.h"

void kivora_app_integrity_plugin_register(KivoraPluginRegistrar* registrar)
{
    kivora::plugins::cloud::registerAppCheckChannels(
        kivora_plugin_registrar_get_messenger(registrar), kivora::plugins::pluginOwner(registrar));
}

/*
 * Registers the document channel on the registrar's messenger under the plugin's owner object; the
 * returned client is not needed here.
 */
#include "cloud_documents_channels.h"
#include "kivora/plugin_list.h"
#include "plugin_owner.h"

void kivora_cloud_documents_plugin_register(KivoraPluginRegistrar* registrar)
{
    kivora::plugins::cloud::registerCloudDocumentsChannels(
        kivora_plugin_registrar_get_messenger(registrar), kivora::plugins::pluginOwner(registrar));
}

#include "kivora/plugin_list.h"

#include "unimplemented_channels.h"

// The channel is attached now so that calls get a definite answer; the client behind it
// comes with the cloud clients.
void kivora_cloud_auth_plugin_register(KivoraPluginRegistrar* registrar)
{
    kivora::plugins::registerUnimplementedChannels(
        registrar, { QStringLiteral("kivora/cloud_auth") });
}

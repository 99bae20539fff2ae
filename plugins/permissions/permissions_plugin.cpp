#include "kivora/plugin_list.h"

#include "unimplemented_channels.h"

void kivora_permissions_plugin_register(KivoraPluginRegistrar* registrar)
{
    kivora::plugins::registerUnimplementedChannels(
        registrar, { QStringLiteral("kivora/permissions") });
}

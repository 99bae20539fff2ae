#include "kivora/plugin_list.h"

#include "unimplemented_channels.h"

void kivora_secure_storage_plugin_register(KivoraPluginRegistrar* registrar)
{
    kivora::plugins::registerUnimplementedChannels(
        registrar, { QStringLiteral("kivora/secure_storage") });
}

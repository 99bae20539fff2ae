#include "kivora/plugin_list.h"

#include "unimplemented_channels.h"

void kivora_window_manager_plugin_register(KivoraPluginRegistrar* registrar)
{
    kivora::plugins::registerUnimplementedChannels(
        registrar, { QStringLiteral("kivora/window_manager") });
}

#include "kivora/plugin_list.h"

#include "unimplemented_channels.h"

void kivora_file_dialogs_plugin_register(KivoraPluginRegistrar* registrar)
{
    kivora::plugins::registerUnimplementedChannels(
        registrar, { QStringLiteral("kivora/file_dialogs") });
}

/*
 * Turns the shared plugin list into a table built on first use, and registers the plugins by
 * walking it from front to back.
 */
#include "plugin_registrant.h"

#include "kivora/plugin_list.h"

namespace kivora::runner {

const std::vector<PluginRegistration>& pluginRegistrations()
{
// Keeps a row's name and function; order is dropped, so the row's position decides.
#define KIVORA_REGISTRATION(order, name, function, hosted) { name, &function },
    static const std::vector<PluginRegistration> registrations
        = { KIVORA_PLUGIN_LIST(KIVORA_REGISTRATION) };
#undef KIVORA_REGISTRATION
    return registrations;
}

void registerAllPlugins(KivoraEngine* engine)
{
    for (const PluginRegistration& plugin : pluginRegistrations()) {
        plugin.registerPlugin(kivora_engine_get_plugin_registrar(engine, plugin.registrarName));
    }
}

} // namespace kivora::runner

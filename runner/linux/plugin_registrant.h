#pragma once

#include "kivora/engine.h"

#include <vector>

namespace kivora::runner {

struct PluginRegistration {
    const char* registrarName;
    void (*registerPlugin)(KivoraPluginRegistrar* registrar);
};

// The thirteen plugins in their fixed registration order.
const std::vector<PluginRegistration>& pluginRegistrations();

// Registers every plugin with the engine, in that order.
void registerAllPlugins(KivoraEngine* engine);

} // namespace kivora::runner

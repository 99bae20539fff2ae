// One plugin library: its registration function (named by KIVORA_STUB_PLUGIN_FUNCTION) only
// logs the registrar it was given.
#define KIVORA_PLUGIN_BUILD
#include <kivora/plugin_list.h>

#include "test_log.h"

#define KIVORA_STUB_TEXT_(name) #name
#define KIVORA_STUB_TEXT(name) KIVORA_STUB_TEXT_(name)

extern "C" void KIVORA_STUB_PLUGIN_FUNCTION(KivoraPluginRegistrar* registrar)
{
    kivora::test::Log("plugin %s %s", KIVORA_STUB_TEXT(KIVORA_STUB_PLUGIN_FUNCTION),
        kivora_plugin_registrar_get_name(registrar));
}

// The four plugins built into the executable: each registration only logs its registrar.
#include <kivora/plugin_list.h>

#include "test_log.h"

namespace {

// Writes the name of each called registration function to the test log, with the registrar's name
// where one is passed, so a test can see which plugins were registered and in what order.
void LogRegistration(const char* function, KivoraPluginRegistrar* registrar)
{
    kivora::test::Log("plugin %s %s", function, kivora_plugin_registrar_get_name(registrar));
}

} // namespace

extern "C" {

void kivora_cloud_documents_plugin_register(KivoraPluginRegistrar* registrar)
{
    LogRegistration("kivora_cloud_documents_plugin_register", registrar);
}

void kivora_app_integrity_plugin_register(KivoraPluginRegistrar* registrar)
{
    LogRegistration("kivora_app_integrity_plugin_register", registrar);
}

void kivora_cloud_auth_plugin_register(KivoraPluginRegistrar* registrar)
{
    LogRegistration("kivora_cloud_auth_plugin_register", registrar);
}

void kivora_cloud_core_plugin_register(KivoraPluginRegistrar* registrar)
{
    LogRegistration("kivora_cloud_core_plugin_register", registrar);
}

// Receives a messenger instead of a registrar, so there is no registrar name to log and the
// argument stays unused.
void kivora_cloud_core_plugin_register_with_messenger(KivoraMessenger*)
{
    kivora::test::Log("plugin kivora_cloud_core_plugin_register_with_messenger");
}

} // extern "C"

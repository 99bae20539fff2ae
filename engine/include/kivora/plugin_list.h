#pragma once

/* The thirteen native plugins in their registration order. Plain C.
 *
 * KIVORA_PLUGIN_LIST(X) expands X(order, registrar_name, register_function, hosted) once per
 * plugin in that order; `hosted` is 1 for the cloud plugins that live inside the host
 * executable and 0 for a plugin library. Registrar names are fixed and unique. */

#include "kivora/engine.h"

#define KIVORA_PLUGIN_COUNT 13

#define KIVORA_PLUGIN_LIST(X)                                                                    \
    X(1, "kivora.cloud_documents", kivora_cloud_documents_plugin_register, 1)                    \
    X(2, "kivora.connectivity", kivora_connectivity_plugin_register, 0)                          \
    X(3, "kivora.file_dialogs", kivora_file_dialogs_plugin_register, 0)                          \
    X(4, "kivora.app_integrity", kivora_app_integrity_plugin_register, 1)                        \
    X(5, "kivora.cloud_auth", kivora_cloud_auth_plugin_register, 1)                              \
    X(6, "kivora.cloud_core", kivora_cloud_core_plugin_register, 1)                              \
    X(7, "kivora.secure_storage", kivora_secure_storage_plugin_register, 0)                      \
    X(8, "kivora.device_auth", kivora_device_auth_plugin_register, 0)                            \
    X(9, "kivora.permissions", kivora_permissions_plugin_register, 0)                            \
    X(10, "kivora.printing", kivora_printing_plugin_register, 0)                                 \
    X(11, "kivora.screens", kivora_screens_plugin_register, 0)                                   \
    X(12, "kivora.links", kivora_links_plugin_register, 0)                                       \
    X(13, "kivora.window_manager", kivora_window_manager_plugin_register, 0)

KIVORA_EXTERN_C_BEGIN

/* Registration functions: each attaches its plugin's channels through the registrar. */
KIVORA_HOSTED_PLUGIN_API void kivora_cloud_documents_plugin_register(
    KivoraPluginRegistrar* registrar);
KIVORA_PLUGIN_API void kivora_connectivity_plugin_register(KivoraPluginRegistrar* registrar);
KIVORA_PLUGIN_API void kivora_file_dialogs_plugin_register(KivoraPluginRegistrar* registrar);
KIVORA_HOSTED_PLUGIN_API void kivora_app_integrity_plugin_register(
    KivoraPluginRegistrar* registrar);
KIVORA_HOSTED_PLUGIN_API void kivora_cloud_auth_plugin_register(KivoraPluginRegistrar* registrar);
KIVORA_HOSTED_PLUGIN_API void kivora_cloud_core_plugin_register(KivoraPluginRegistrar* registrar);
KIVORA_PLUGIN_API void kivora_secure_storage_plugin_register(KivoraPluginRegistrar* registrar);
KIVORA_PLUGIN_API void kivora_device_auth_plugin_register(KivoraPluginRegistrar* registrar);
KIVORA_PLUGIN_API void kivora_permissions_plugin_register(KivoraPluginRegistrar* registrar);
KIVORA_PLUGIN_API void kivora_printing_plugin_register(KivoraPluginRegistrar* registrar);
KIVORA_PLUGIN_API void kivora_screens_plugin_register(KivoraPluginRegistrar* registrar);
KIVORA_PLUGIN_API void kivora_links_plugin_register(KivoraPluginRegistrar* registrar);
KIVORA_PLUGIN_API void kivora_window_manager_plugin_register(KivoraPluginRegistrar* registrar);

/* The one further registration routine of the cloud core plugin, exported by the host with the
 * four hosted registration functions: it registers the core plugin's channels with a messenger
 * directly, for a second engine of the same process. */
KIVORA_HOSTED_PLUGIN_API void kivora_cloud_core_plugin_register_with_messenger(
    KivoraMessenger* messenger);

KIVORA_EXTERN_C_END

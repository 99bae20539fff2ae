#pragma once

/* The engine's C interface, used by the host programs and the native plugins.
 *
 * Plain C so that a host written against the bare operating-system API can drive the engine
 * through a DLL or shared-object boundary. All functions are called on the host's UI thread,
 * except where a function says otherwise. Texts are UTF-8 and zero-terminated unless a size is
 * given. Handles are opaque; a NULL handle is accepted everywhere and does nothing. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "kivora/engine_export.h"

KIVORA_EXTERN_C_BEGIN

/* Version of this interface; raised when functions are added. */
#define KIVORA_ENGINE_INTERFACE_VERSION 1

/* Name of the engine's asset folder inside the project's data folder. */
#define KIVORA_ENGINE_ASSETS_FOLDER_NAME "engine_assets"
/* Symbol the engine looks up in the application library when the entry-point name is empty. */
#define KIVORA_ENGINE_DEFAULT_ENTRY_POINT "kivora_app_main"

typedef struct KivoraProject KivoraProject;
typedef struct KivoraViewController KivoraViewController;
typedef struct KivoraEngine KivoraEngine;
typedef struct KivoraView KivoraView;
typedef struct KivoraPluginRegistrar KivoraPluginRegistrar;
typedef struct KivoraMessenger KivoraMessenger;
typedef struct KivoraMessageResponseHandle KivoraMessageResponseHandle;

/* A native window: an HWND on Windows; with the Qt engine, the QWidget* of the view (hosts on
 * Qt reparent it into their own window). */
typedef void* KivoraNativeWindow;
/* A monitor: an HMONITOR on Windows; with the Qt engine, a QScreen* (NULL: the primary one). */
typedef void* KivoraMonitor;

/* ---- Project ------------------------------------------------------------------------------ */

/* A start description: the asset folder, the ICU data file and the application library.
 * Relative paths are resolved against the folder that holds the executable, never against the
 * working directory. Returns NULL only when a path is NULL. */
KIVORA_ENGINE_API KivoraProject* kivora_project_create(const char* assets_path,
                                                       const char* icu_data_path,
                                                       const char* app_library_path);
/* The same with wide-character paths (UTF-16 on Windows). */
KIVORA_ENGINE_API KivoraProject* kivora_project_create_w(const wchar_t* assets_path,
                                                         const wchar_t* icu_data_path,
                                                         const wchar_t* app_library_path);
KIVORA_ENGINE_API KivoraProject* kivora_project_copy(const KivoraProject* project);
KIVORA_ENGINE_API void kivora_project_release(KivoraProject* project);

/* Name of the application's entry point; NULL or empty selects the default. */
KIVORA_ENGINE_API void kivora_project_set_entry_point(KivoraProject* project, const char* name);
/* Replaces the entry-point arguments with a copy of `count` texts. A NULL element is taken as
 * the empty text. */
KIVORA_ENGINE_API void kivora_project_set_arguments(KivoraProject* project, size_t count,
                                                    const char* const* arguments);
/* Appends one argument of `size` bytes (it may hold no terminator, and may be empty). */
KIVORA_ENGINE_API void kivora_project_add_argument(KivoraProject* project, const char* argument,
                                                   size_t size);
KIVORA_ENGINE_API size_t kivora_project_get_argument_count(const KivoraProject* project);
/* The argument at `index`, or NULL past the end. Valid until the project changes. */
KIVORA_ENGINE_API const char* kivora_project_get_argument(const KivoraProject* project,
                                                          size_t index);

/* ---- View controller ---------------------------------------------------------------------- */

/* Creates and starts an engine from the project (which is copied): it loads the application
 * library, runs its entry point with the project's arguments and shows the application's root
 * view in a view of width x height physical pixels. Returns NULL only on invalid arguments;
 * when the engine or the view cannot be created, the controller yields no engine or no view and
 * the reason is written to the standard error stream. */
KIVORA_ENGINE_API KivoraViewController* kivora_view_controller_create(
    int width, int height, const KivoraProject* project);
/* Ends the view and stops the engine. */
KIVORA_ENGINE_API void kivora_view_controller_release(KivoraViewController* controller);
/* Owned by the controller; NULL when it could not be created. */
KIVORA_ENGINE_API KivoraEngine* kivora_view_controller_get_engine(
    KivoraViewController* controller);
KIVORA_ENGINE_API KivoraView* kivora_view_controller_get_view(KivoraViewController* controller);
/* Draws a frame of the view without waiting for another cause, even while it is hidden. */
KIVORA_ENGINE_API void kivora_view_controller_force_redraw(KivoraViewController* controller);

/* ---- View --------------------------------------------------------------------------------- */

KIVORA_ENGINE_API KivoraNativeWindow kivora_view_get_native_window(KivoraView* view);

/* ---- Engine ------------------------------------------------------------------------------- */

typedef void (*KivoraVoidCallback)(void* user_data);

/* Runs `callback` once, after the engine has drawn its next frame, and then drops it. A second
 * call replaces a callback that has not run yet; NULL clears it. */
KIVORA_ENGINE_API void kivora_engine_set_next_frame_callback(KivoraEngine* engine,
                                                             KivoraVoidCallback callback,
                                                             void* user_data);

/* Offers a message of the host's top-level window to the engine. Returns true when the engine
 * handled it; then *result holds the value to return for it and the host handles it no further.
 * On Windows the four values are the window procedure's. With the Qt engine, `message` is the
 * QEvent::Type and `wparam` the QEvent* of an event of the top-level window; a handled event
 * is accepted when *result is nonzero and ignored otherwise. */
KIVORA_ENGINE_API bool kivora_engine_process_window_message(KivoraEngine* engine,
                                                            KivoraNativeWindow window,
                                                            uint32_t message, uintptr_t wparam,
                                                            intptr_t lparam, intptr_t* result);

/* Reads the installed fonts again (after the system reports a font change). */
KIVORA_ENGINE_API void kivora_engine_reload_system_fonts(KivoraEngine* engine);

/* The registrar through which the plugin of that name attaches its channels to this engine.
 * Owned by the engine; asking twice for one name gives the same registrar. */
KIVORA_ENGINE_API KivoraPluginRegistrar* kivora_engine_get_plugin_registrar(
    KivoraEngine* engine, const char* plugin_name);

/* The engine's messenger; owned by the engine. */
KIVORA_ENGINE_API KivoraMessenger* kivora_engine_get_messenger(KivoraEngine* engine);

/* ---- Plugin registrar --------------------------------------------------------------------- */

KIVORA_ENGINE_API KivoraMessenger* kivora_plugin_registrar_get_messenger(
    KivoraPluginRegistrar* registrar);
/* The engine's view, for plugins that need the window (dialogs, window management). */
KIVORA_ENGINE_API KivoraView* kivora_plugin_registrar_get_view(KivoraPluginRegistrar* registrar);
KIVORA_ENGINE_API const char* kivora_plugin_registrar_get_name(KivoraPluginRegistrar* registrar);

/* A plugin's view of the top-level window's messages, with the same meaning as
 * kivora_engine_process_window_message. Return true and set *result to handle the message. */
typedef bool (*KivoraWindowMessageDelegate)(KivoraNativeWindow window, uint32_t message,
                                            uintptr_t wparam, intptr_t lparam, intptr_t* result,
                                            void* user_data);
/* Delegates are asked in the order of registration, before the engine's own handling. Returns
 * an id for removal (0 on failure). */
KIVORA_ENGINE_API int kivora_plugin_registrar_add_window_message_delegate(
    KivoraPluginRegistrar* registrar, KivoraWindowMessageDelegate delegate, void* user_data);
KIVORA_ENGINE_API void kivora_plugin_registrar_remove_window_message_delegate(
    KivoraPluginRegistrar* registrar, int id);

/* ---- Messenger ---------------------------------------------------------------------------- */

/* Reply to a sent message. `data` is NULL with size 0 when no handler answered the channel.
 * The bytes are valid only during the call. */
typedef void (*KivoraBinaryReply)(const uint8_t* data, size_t size, void* user_data);

/* A message that arrived on a channel. The handler must answer it exactly once, now or later,
 * with kivora_messenger_send_response (an empty response means "not implemented"). The bytes
 * are valid only during the call. */
typedef void (*KivoraMessageHandler)(KivoraMessenger* messenger, const char* channel,
                                     const uint8_t* data, size_t size,
                                     KivoraMessageResponseHandle* response_handle,
                                     void* user_data);

/* Sends a binary message to the application's handler of `channel`. `reply` may be NULL; it
 * runs later on the UI thread, never inside this call. May be called from any thread, until the
 * engine is released. Returns false when the message cannot be sent. */
KIVORA_ENGINE_API bool kivora_messenger_send(KivoraMessenger* messenger, const char* channel,
                                             const uint8_t* data, size_t size,
                                             KivoraBinaryReply reply, void* user_data);

/* Sets the handler for messages that the application sends on `channel`; NULL removes it, and
 * messages to a channel without a handler get the empty reply. Handlers run on the UI thread. */
KIVORA_ENGINE_API void kivora_messenger_set_message_handler(KivoraMessenger* messenger,
                                                            const char* channel,
                                                            KivoraMessageHandler handler,
                                                            void* user_data);

/* Answers a message; the handle is spent afterwards. May be called from any thread, until the
 * engine is released. Returns false when the handle is unknown or was already answered. */
KIVORA_ENGINE_API bool kivora_messenger_send_response(
    KivoraMessenger* messenger, KivoraMessageResponseHandle* response_handle, const uint8_t* data,
    size_t size);

/* ---- Process-wide ------------------------------------------------------------------------- */

/* DPI of a monitor (96 is 100 %); 96 when it cannot be read. */
KIVORA_ENGINE_API unsigned int kivora_get_monitor_dpi(KivoraMonitor monitor);

/* Makes the engine write its own output to the process's standard streams as they are now, after
 * the host redirected them. */
KIVORA_ENGINE_API void kivora_resync_output_streams(void);

KIVORA_EXTERN_C_END

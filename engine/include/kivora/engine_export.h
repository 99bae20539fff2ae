#pragma once

/* Export macros of the engine library. Plain C: shared by the engine, its plugins and the hosts.
 *
 * Building the engine itself: define KIVORA_ENGINE_BUILD.
 * Linking the engine statically (no DLL / .so boundary): define KIVORA_ENGINE_STATIC.
 * Otherwise the functions are imported (Windows) or have default visibility (ELF). */

#if defined(KIVORA_ENGINE_STATIC)
#define KIVORA_ENGINE_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(KIVORA_ENGINE_BUILD)
#define KIVORA_ENGINE_API __declspec(dllexport)
#else
#define KIVORA_ENGINE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KIVORA_ENGINE_API __attribute__((visibility("default")))
#else
#define KIVORA_ENGINE_API
#endif

/* The same rule for a plugin's registration function: a plugin library defines
 * KIVORA_PLUGIN_BUILD while it is compiled. A host that holds a plugin inside its executable may
 * define KIVORA_PLUGIN_API itself (for instance as __declspec(dllexport)) before any include. */
#if !defined(KIVORA_PLUGIN_API)
#if defined(KIVORA_PLUGIN_STATIC)
#define KIVORA_PLUGIN_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(KIVORA_PLUGIN_BUILD)
#define KIVORA_PLUGIN_API __declspec(dllexport)
#else
#define KIVORA_PLUGIN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KIVORA_PLUGIN_API __attribute__((visibility("default")))
#else
#define KIVORA_PLUGIN_API
#endif
#endif

/* The four cloud plugins live inside the host executable, which exports their registration
 * functions by name; nothing imports them, so by default their declarations carry no import
 * decoration. The host defines KIVORA_HOSTED_PLUGIN_API (for instance as
 * __declspec(dllexport)) before any include to export them. */
#if !defined(KIVORA_HOSTED_PLUGIN_API)
#if defined(_WIN32) || defined(__CYGWIN__)
#define KIVORA_HOSTED_PLUGIN_API
#elif defined(__GNUC__)
#define KIVORA_HOSTED_PLUGIN_API __attribute__((visibility("default")))
#else
#define KIVORA_HOSTED_PLUGIN_API
#endif
#endif

#if defined(__cplusplus)
#define KIVORA_EXTERN_C_BEGIN extern "C" {
#define KIVORA_EXTERN_C_END }
#else
#define KIVORA_EXTERN_C_BEGIN
#define KIVORA_EXTERN_C_END
#endif

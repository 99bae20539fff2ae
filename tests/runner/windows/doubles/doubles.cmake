# Test doubles of the Windows cross-build, included by runner/windows: an engine DLL with a plain
# Win32 view, the nine plugin libraries and the four built-in plugins as stubs that log.
set(KIVORA_TEST_DOUBLES_DIR "${CMAKE_CURRENT_LIST_DIR}")

add_library(kivora_engine_headers INTERFACE)
target_include_directories(kivora_engine_headers INTERFACE "${PROJECT_SOURCE_DIR}/engine/include")

add_library(kivora_test_engine SHARED "${KIVORA_TEST_DOUBLES_DIR}/test_engine.cpp")
target_link_libraries(kivora_test_engine PUBLIC kivora_engine_headers PRIVATE user32 gdi32 shcore advapi32)
target_compile_definitions(kivora_test_engine PRIVATE UNICODE _UNICODE NOMINMAX)
kivora_target_defaults(kivora_test_engine)

set(KIVORA_TEST_PLUGIN_LIBRARIES)
foreach(plugin IN ITEMS connectivity file_dialogs secure_storage device_auth permissions printing
        screens links window_manager)
    set(target kivora_${plugin}_plugin)
    add_library(${target} SHARED "${KIVORA_TEST_DOUBLES_DIR}/stub_plugin.cpp")
    target_compile_definitions(${target} PRIVATE
        KIVORA_STUB_PLUGIN_FUNCTION=kivora_${plugin}_plugin_register)
    target_link_libraries(${target} PRIVATE kivora_test_engine)
    kivora_target_defaults(${target})
    list(APPEND KIVORA_TEST_PLUGIN_LIBRARIES ${target})
endforeach()

add_library(kivora_test_hosted_plugins STATIC "${KIVORA_TEST_DOUBLES_DIR}/hosted_plugins.cpp")
target_link_libraries(kivora_test_hosted_plugins PUBLIC kivora_test_engine)
kivora_target_defaults(kivora_test_hosted_plugins)

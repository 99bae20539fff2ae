# Test programs of the Windows cross-build, run under Wine by run_windows_tests.sh.
set(KIVORA_TEST_CHECKS_DIR "${CMAKE_CURRENT_LIST_DIR}")

# The runner with recording system calls: the same program as kivora.exe otherwise.
kivora_add_windows_runner(kivora_probe
    SYSTEM_CALLS "${KIVORA_TEST_DOUBLES_DIR}/recording_system_calls.cpp")
target_include_directories(kivora_probe PRIVATE "${KIVORA_TEST_DOUBLES_DIR}")

add_executable(runner_checks "${KIVORA_TEST_CHECKS_DIR}/runner_checks.cpp")
target_compile_definitions(runner_checks PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_options(runner_checks PRIVATE -municode)
target_link_libraries(runner_checks PRIVATE user32 advapi32 version)
kivora_target_defaults(runner_checks)

add_executable(window_checks
    "${KIVORA_TEST_CHECKS_DIR}/window_checks.cpp"
    "${KIVORA_TEST_DOUBLES_DIR}/recording_system_calls.cpp")
target_include_directories(window_checks PRIVATE "${KIVORA_TEST_DOUBLES_DIR}")
target_link_options(window_checks PRIVATE -municode)
target_link_libraries(window_checks PRIVATE kivora_runner_windows kivora_test_hosted_plugins)
kivora_target_defaults(window_checks)

# Test programs of the Windows cross-build, run under Wine by run_windows_tests.sh.
set(KIVORA_TEST_CHECKS_DIR "${CMAKE_CURRENT_LIST_DIR}")

# The runner with recording system calls: the same program as kivora.exe otherwise.
kivora_add_windows_runner(kivora_probe
    SYSTEM_CALLS "${KIVORA_TEST_DOUBLES_DIR}/recording_system_calls.cpp")
target_include_directories(kivora_probe PRIVATE "${KIVORA_TEST_DOUBLES_DIR}")

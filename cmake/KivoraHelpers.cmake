# Shared build helpers: warnings, sanitizers, test and benchmark registration.

function(kivora_add_subdirectory_if_present dir)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
        add_subdirectory(${dir})
    endif()
endfunction()

# Adds every CMakeLists.txt found below `root` as its own subdirectory. Lists found this way
# never add subdirectories themselves, so independent areas do not share a list file.
function(kivora_discover_subdirectories root)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${root}/*/CMakeLists.txt")
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(dir "${list_file}" DIRECTORY)
        file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${dir}")
        add_subdirectory("${dir}" "${CMAKE_CURRENT_BINARY_DIR}/${rel}")
    endforeach()
endfunction()

add_library(kivora_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(kivora_warnings INTERFACE
        -Wall -Wextra -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wsuggest-override>)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(kivora_warnings INTERFACE -Wimplicit-fallthrough)
    endif()
    if(KIVORA_WERROR)
        target_compile_options(kivora_warnings INTERFACE -Werror)
    endif()
endif()

if(KIVORA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Debug information stays in a .dwo file beside each object instead of being copied into every
# library and program that links the object; lld's index lets gdb find it without reading it all.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT WIN32)
    add_compile_options(-gsplit-dwarf -ggnu-pubnames)
    if(CMAKE_EXE_LINKER_FLAGS MATCHES "-fuse-ld=lld")
        add_link_options(-Wl,--gdb-index)
    endif()
    # The sanitizers' reports need functions, files and lines (inlined calls too), not variables.
    if(KIVORA_SANITIZE)
        add_compile_options(-gline-tables-only)
    endif()
endif()

# Links the shared warning flags into a target of ours.
function(kivora_target_defaults target)
    target_link_libraries(${target} PRIVATE kivora_warnings)
endfunction()

# kivora_add_test(NAME SOURCES files... LIBS libs... [LABELS labels...] [ENV VAR=value...] [GUI])
# A GoogleTest executable run under a QCoreApplication (QApplication with GUI, on the offscreen
# platform with a fixed locale). Each test case becomes its own CTest test.
function(kivora_add_test name)
    cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    kivora_target_defaults(${name})
    if(T_GUI)
        target_link_libraries(${name} PRIVATE kivora_test_main_gui)
        list(APPEND T_ENV "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8" "LANG=C.UTF-8")
    else()
        target_link_libraries(${name} PRIVATE kivora_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
    if("app_ui" IN_LIST T_LIBS)
        target_link_libraries(${name} PRIVATE kivora_test_screen_links)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    list(APPEND T_ENV "KIVORA_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${T_TIMEOUT})
    # gtest_discover_tests splits list-valued PROPERTIES into separate names, so a second label or
    # variable would be lost; set them on the discovered tests after its own script has run.
    set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
    file(WRITE "${props}"
        "foreach(t IN LISTS ${name}_TESTS)\n"
        "    set_tests_properties(\"\${t}\" PROPERTIES\n"
        "        LABELS [==[${T_LABELS}]==]\n"
        "        ENVIRONMENT [==[${T_ENV}]==])\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()

# kivora_add_benchmark(NAME SOURCES files... LIBS libs...)
# A Google Benchmark program; `cmake --build build --target bench` builds and runs them all.
function(kivora_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    kivora_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${B_LIBS} kivora_bench_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    set_property(GLOBAL APPEND PROPERTY KIVORA_BENCHMARKS ${name})
endfunction()

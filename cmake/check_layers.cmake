# Checks that every quoted include in the app points only at layers its folder may use, and
# that the features keep the order of features/feature_order.txt:
#   cmake [-DROOT=<app folder>] -P cmake/check_layers.cmake
# Prints each wrong include as `file:line: includes "x" (folder may include only ...)` and fails
# if there is any. Includes outside the app's top folders (other targets' headers, generated
# *.moc and ui_*.h) are not its business. Paths below are relative to ROOT.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
    get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/../app" ABSOLUTE)
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT IS_DIRECTORY "${ROOT}")
    message(FATAL_ERROR "check_layers: ${ROOT} is not a folder")
endif()
# Files are named from ROOT's parent, as in app/core/..., so they read the same in any build.
get_filename_component(shown_base "${ROOT}" DIRECTORY)

set(top_folders core i18n ledger features shared shell config library)

# The features, from the base up, one name a line in features/feature_order.txt (# starts a
# comment). A feature's data, domain and providers may include those of the features below it;
# its presentation may include any feature's data, domain and providers, and the presentation
# only of the features below it. A feature folder missing from the list is in no layer.
set(order_file "${ROOT}/features/feature_order.txt")
set(feature_order "")
if(EXISTS "${order_file}")
    file(STRINGS "${order_file}" order_lines)
    foreach(entry IN LISTS order_lines)
        string(REGEX REPLACE "#.*" "" entry "${entry}")
        string(STRIP "${entry}" entry)
        if(NOT entry STREQUAL "")
            list(APPEND feature_order "${entry}")
        endif()
    endforeach()
endif()

set(logic "(data|domain|providers)/")
set(any_logic "features/[^/]+/${logic}")

# What a file may include, by where it lives: the first row whose place matches decides.
# Each row: a regex for the including file, a regex for the includes it may have, and the
# description printed when an include breaks it.
set(rows
    "^(main\\.(h|cpp)|config/.*|library/.*)$" ".*" "anything"
    "^(core|i18n)/" "^(core|i18n)/" "core/, i18n/"
    "^ledger/" "^(core|i18n|ledger)/" "core/, i18n/, ledger/"
)
set(below "")
foreach(feature IN LISTS feature_order)
    set(own_and_below "${feature}")
    set(shown_below "")
    if(below)
        string(REPLACE ";" "|" below_alternatives "${below}")
        string(APPEND own_and_below "|${below_alternatives}")
        string(REPLACE ";" ", " shown_below "${below}")
        set(shown_below " (${shown_below})")
    endif()
    list(APPEND rows
        "^features/${feature}/${logic}"
        "^((core|i18n|ledger)/|features/(${own_and_below})/${logic})"
        "core/, i18n/, ledger/, the data, domain and providers of ${feature} and the features below it${shown_below}"
        "^features/${feature}/presentation/"
        "^((core|i18n|ledger|shared)/|${any_logic}|features/(${own_and_below})/presentation/)"
        "core/, i18n/, ledger/, shared/, any feature's data, domain and providers, the presentation of ${feature} and the features below it${shown_below}")
    list(APPEND below "${feature}")
endforeach()
list(APPEND rows
    "^shared/" "^(core|i18n|shared)/" "core/, i18n/, shared/"
    "^shell/" "^((core|i18n|ledger|features|shared|shell|library)/|main\\.h$)"
    "core/, i18n/, ledger/, features/, shared/, shell/, library/, main.h"
)

# Sets `out` to the row index (0, 3, 6, ...) that governs `file`, or -1 if none does.
function(layer_row file out)
    list(LENGTH rows n)
    set(i 0)
    while(i LESS n)
        list(GET rows ${i} place)
        if(file MATCHES "${place}")
            set(${out} ${i} PARENT_SCOPE)
            return()
        endif()
        math(EXPR i "${i} + 3")
    endwhile()
    set(${out} -1 PARENT_SCOPE)
endfunction()

# Sets `out` to the ROOT-relative path `include` names from `file`, or to "" when it names
# nothing in the app: a path starting with a top folder, else one found beside the file.
function(resolve_include file include out)
    set(${out} "" PARENT_SCOPE)
    string(REGEX MATCH "^[^/]+" first "${include}")
    if(first IN_LIST top_folders AND include MATCHES "/")
        set(${out} "${include}" PARENT_SCOPE)
        return()
    endif()
    get_filename_component(dir "${ROOT}/${file}" DIRECTORY)
    get_filename_component(beside "${dir}/${include}" ABSOLUTE)
    if(EXISTS "${beside}" AND NOT IS_DIRECTORY "${beside}")
        file(RELATIVE_PATH rel "${ROOT}" "${beside}")
        if(NOT rel MATCHES "^\\.\\./")
            set(${out} "${rel}" PARENT_SCOPE)
        endif()
    endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp")
list(SORT sources)
set(include_line "(^|\n)[ \t]*#[ \t]*include[ \t]*\"[^\"\n]+\"")
set(failures 0)
foreach(file IN LISTS sources)
    file(READ "${ROOT}/${file}" text)
    string(REGEX MATCHALL "${include_line}" includes "${text}")
    if(NOT includes)
        continue()
    endif()
    file(RELATIVE_PATH shown "${shown_base}" "${ROOT}/${file}")
    layer_row("${file}" row)
    if(row EQUAL -1)
        if(file MATCHES "^features/([^/]+)/")
            message("${shown}: feature ${CMAKE_MATCH_1} is not in features/feature_order.txt")
        else()
            message("${shown}: is in no layer the include check knows")
        endif()
        math(EXPR failures "${failures} + 1")
        continue()
    endif()
    math(EXPR allowed_at "${row} + 1")
    math(EXPR described_at "${row} + 2")
    list(GET rows ${allowed_at} allowed)
    list(GET rows ${described_at} described)

    # Line numbers are counted only up to each wrong include, from where the last one ended.
    set(rest "${text}")
    set(line 1)
    foreach(match IN LISTS includes)
        string(REGEX REPLACE ".*\"([^\"]+)\"$" "\\1" include "${match}")
        resolve_include("${file}" "${include}" resolved)
        if(resolved STREQUAL "" OR resolved MATCHES "${allowed}")
            continue()
        endif()
        string(FIND "${rest}" "${match}" at)
        string(SUBSTRING "${rest}" 0 ${at} before)
        string(REGEX MATCHALL "\n" newlines "${before}")
        list(LENGTH newlines skipped)
        math(EXPR line "${line} + ${skipped}")
        if(match MATCHES "^\n")
            math(EXPR line "${line} + 1")
        endif()
        string(LENGTH "${match}" length)
        math(EXPR after "${at} + ${length}")
        string(SUBSTRING "${rest}" ${after} -1 rest)

        set(named "\"${include}\"")
        if(NOT resolved STREQUAL include)
            string(APPEND named " [${resolved}]")
        endif()
        message("${shown}:${line}: includes ${named} (folder may include only ${described})")
        math(EXPR failures "${failures} + 1")
    endforeach()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "check_layers: ${failures} include(s) break the layering under ${ROOT}")
endif()
list(LENGTH sources checked)
message(STATUS "check_layers: ${checked} files under ${ROOT} keep to their layers")

# Runs the include check over layers_fixture/ and passes only if it fails, naming exactly the
# wrong includes below (so a good include it flagged fails this too):
#   cmake -DCHECK=<check_layers.cmake> -DFIXTURE=<layers_fixture> -P expect_layers_fixture.cmake
set(expected
    [=[layers_fixture/core/a.h:4: includes "features/x/data/y.h"]=]
    [=[layers_fixture/core/a.h:7: includes "shell/s.h"]=]
    [=[layers_fixture/core/b.h:4: includes "../shared/w.h" [shared/w.h]]=]
    [=[layers_fixture/features/base/data/r.h:5: includes "features/x/data/y.h"]=]
    [=[layers_fixture/features/base/presentation/p.h:5: includes "features/x/presentation/v.h"]=]
    [=[layers_fixture/features/x/data/y.h:5: includes "config/z.h"]=]
    [=[layers_fixture/features/x/presentation/v.h:5: includes "shell/s.h"]=]
    [=[layers_fixture/i18n/t.h:1: includes "shared/w.h"]=]
    [=[layers_fixture/ledger/l.h:4: includes "features/base/data/r.h"]=]
    [=[layers_fixture/shared/w.h:4: includes "features/x/presentation/v.h"]=]
    [=[layers_fixture/shell/s.h:4: includes "config/z.h"]=]
)

# Files the check places in no layer, by the line it prints for each.
set(unplaced
    [=[layers_fixture/features/stray/data/q.h: feature stray is not in features/feature_order.txt]=]
)

execute_process(COMMAND "${CMAKE_COMMAND}" "-DROOT=${FIXTURE}" -P "${CHECK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with wrong includes:\n${out}")
endif()

set(missing "")
foreach(line IN LISTS expected)
    string(FIND "${out}" "${line} (folder may include only " at)
    if(at EQUAL -1)
        string(APPEND missing "  ${line}\n")
    endif()
endforeach()
foreach(line IN LISTS unplaced)
    string(FIND "${out}" "${line}" at)
    if(at EQUAL -1)
        string(APPEND missing "  ${line}\n")
    endif()
endforeach()
string(REGEX MATCHALL "[^\n]*: includes \"[^\n]*" reported "${out}")
list(LENGTH reported reported_count)
list(LENGTH expected expected_count)
if(missing OR NOT reported_count EQUAL expected_count)
    message(FATAL_ERROR "expected ${expected_count} wrong includes, got ${reported_count}; "
        "not reported:\n${missing}output:\n${out}")
endif()
message(STATUS "the check named the ${expected_count} wrong includes of the fixture")

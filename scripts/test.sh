#!/usr/bin/env bash
# Builds everything and runs every test: scripts/test.sh
# With --sanitize, builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs them (the label `sanitize-skip` marks whole-program tests left out).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# A disk that fills up mid-build fails in a link, often as a bare "Bus error": stop before that.
# `gb` is what a build from nothing needs: its folder (about 2.5 GB for build/, 4.8 GB for
# build-asan/), the compiler cache's growth (about 0.3 GB each) and the tests' files, with room
# to spare. A folder that already holds a build needs only the rest.
check_space() {
    local folder="$1" gb="$2" probe used_kb free_kb need_kb
    probe="$folder"
    while [ ! -d "$probe" ]; do probe="$(dirname "$probe")"; done
    free_kb="$(df -Pk "$probe" | awk 'NR == 2 { print $4 }')"
    used_kb=0
    if [ -d "$folder" ]; then
        used_kb="$(du -sk "$folder" | cut -f1)"
    fi
    need_kb=$((gb * 1024 * 1024 - used_kb))
    if [ "$need_kb" -gt "$free_kb" ]; then
        echo "scripts/test.sh: building in $folder needs about" \
            "$(awk -v k="$need_kb" 'BEGIN { printf "%.1f", k / 1048576 }') GB of free disk space," \
            "only $(awk -v k="$free_kb" 'BEGIN { printf "%.1f", k / 1048576 }') GB are free" >&2
        exit 1
    fi
}

if [ "${1:-}" = "--sanitize" ]; then
    build="$root/build-asan"
    check_space "$build" 7
    bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DKIVORA_SANITIZE=ON
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp"
    # The runtime looks for a symbolizer named after its own compiler version, which Debian's
    # clang-16 does not install: name the one there is, so reports show files and lines.
    if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
        for symbolizer in llvm-symbolizer-16 llvm-symbolizer; do
            if command -v "$symbolizer" >/dev/null; then
                ASAN_SYMBOLIZER_PATH="$(command -v "$symbolizer")"
                export ASAN_SYMBOLIZER_PATH
                break
            fi
        done
    fi
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -LE 'sanitize-skip|windows'
else
    build="$root/build"
    check_space "$build" 4
    bash "$root/scripts/build.sh" "$build"
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
fi

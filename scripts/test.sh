#!/usr/bin/env bash
# Builds everything and runs every test: scripts/test.sh
# With --sanitize, builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs them (the label `sanitize-skip` marks whole-program tests left out).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = "--sanitize" ]; then
    build="$root/build-asan"
    bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DKIVORA_SANITIZE=ON
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp"
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -LE 'sanitize-skip|windows'
else
    build="$root/build"
    bash "$root/scripts/build.sh" "$build"
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
fi

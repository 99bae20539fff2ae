#!/usr/bin/env bash
# Runs clang-tidy 16 with the committed .clang-tidy over the project's own sources, using the
# build's compile_commands.json: scripts/lint.sh [BUILD_DIR] [files...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
if [ ! -f "$build/compile_commands.json" ]; then
    echo "No $build/compile_commands.json: run scripts/build.sh first" >&2
    exit 2
fi
if [ "$#" -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(cd "$root" && git ls-files '*.cpp' | grep -v '^runner/windows/')
fi
cd "$root"
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 8 clang-tidy-16 -p "$build" --quiet

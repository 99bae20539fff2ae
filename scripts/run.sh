#!/usr/bin/env bash
# Builds the program and runs it on the embedded cloud stand-in: scripts/run.sh [arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build" >/dev/null
exec "$root/build/kivora" "$@"

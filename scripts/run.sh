#!/usr/bin/env bash
# Builds the program and runs it on the embedded cloud stand-in: scripts/run.sh [arguments...]
# Without a display (a plain console or a container), the program runs on a private Xvfb server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" "$root/build" >/dev/null
# Sign-in codes and reset links land in dev-outbox/ of the embedded stand-in's data folder.
export KIVORA_DEV_OUTBOX="${KIVORA_DEV_OUTBOX:-1}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$root/build/kivora" "$@"
fi
exec "$root/build/kivora" "$@"

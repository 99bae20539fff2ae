#!/usr/bin/env bash
# Registers Kivora as the handler of its "kivora://" links (the e-mailed PIN recovery link) for
# the current user: installs the desktop entry and makes it the scheme's default.
# Usage: scripts/install-link-handler.sh [folder holding the kivora program]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-}"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
entry="$apps/kivora.desktop"
if [ -n "$bin" ]; then
    sed "s|^Exec=kivora %u|Exec=$bin/kivora %u|" "$root/scripts/kivora.desktop" > "$entry"
else
    cp "$root/scripts/kivora.desktop" "$entry"
fi
if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$apps" || true
fi
if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default kivora.desktop x-scheme-handler/kivora
fi
echo "Installed $entry"

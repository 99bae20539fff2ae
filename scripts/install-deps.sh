#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent and quiet; as a non-root user it prints the one command to run instead.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git ccache
    clang-16 lld-16 libclang-rt-16-dev clang-tidy-16
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev qt6-httpserver-dev
    qt6-websockets-dev libqt6sql6-sqlite qt6-l10n-tools libqt6opengl6-dev
    qcoro-qt6-dev
    libsqlite3-dev libsqlitecpp-dev sqlite3
    qtkeychain-qt6-dev libsecret-1-dev
    libsodium-dev
    libzxing-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libgl-dev libxkbcommon-dev libx11-dev libxcb1-dev
    xvfb xauth x11-utils xdotool dbus-x11
    python3-dbusmock
    fonts-dejavu-core
    fonts-noto-color-emoji iso-flags-svg iso-codes librlottie-dev
    mingw-w64 wine wine64 binutils-mingw-w64-x86-64
    ledger
    qt6-image-formats-plugins poppler-utils fonts-urw-base35
    fonts-fork-awesome
)
# Optional memory profilers for measuring the program (heaptrack, valgrind's massif); the build
# and the tests do not need them: KIVORA_PROFILERS=1 installs them too.
if [ "${KIVORA_PROFILERS:-0}" = 1 ]; then
    PACKAGES+=(heaptrack valgrind)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

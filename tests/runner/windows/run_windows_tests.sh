#!/usr/bin/env bash
# Cross-builds the Windows runner with mingw-w64 and checks it under Wine on a private X server:
#   run_windows_tests.sh SOURCE_DIR WORK_DIR
# The cross-build, the Wine prefix and the logs all live below WORK_DIR.
set -euo pipefail

source_dir="$(cd "$1" && pwd)"
work="$2"
cross="$work/cross-build"
prefix="$work/wineprefix"
mkdir -p "$work"

failures=0
pass() { echo "PASS  $1"; }
fail() { echo "FAIL  $1"; failures=$((failures + 1)); }
die() { echo "FAIL  $1" >&2; exit 1; }

# Quiet and idempotent: installs only what is missing (as root), else names the command to run.
bash "$source_dir/scripts/install-deps.sh" || die "packages are missing: run scripts/install-deps.sh as root"
for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump wine Xvfb; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/install-deps.sh"
done

echo "== cross-build (mingw-w64) in $cross"
cmake -S "$source_dir" -B "$cross" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DKIVORA_WINDOWS_RUNNER_ONLY=ON -DKIVORA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; die "the cross-build does not configure"; }
cmake --build "$cross" --parallel 6 >"$work/build.log" 2>&1 ||
    { tail -50 "$work/build.log"; die "the cross-build does not build"; }
bin="$cross/bin"

echo "== the executable's headers (objdump -p)"
headers="$(x86_64-w64-mingw32-objdump -p "$bin/kivora.exe")"
grep -Eq 'Magic[[:space:]]+020b' <<<"$headers" && pass "kivora.exe is a 64-bit image" ||
    fail "kivora.exe is a 64-bit image (PE32+)"
grep -Eq 'Subsystem[[:space:]]+00000002' <<<"$headers" && pass "kivora.exe runs in the GUI subsystem" ||
    fail "kivora.exe runs in the GUI subsystem"
exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
    sed -nE 's/^[[:space:]]+\[ *[0-9]+\] //p' | sort)"
expected_exports="$(printf '%s\n' kivora_app_integrity_plugin_register kivora_cloud_auth_plugin_register \
    kivora_cloud_core_plugin_register kivora_cloud_core_plugin_register_with_messenger \
    kivora_cloud_documents_plugin_register | sort)"
[ "$exports" = "$expected_exports" ] && pass "exactly the five plugin registration exports" ||
    fail "exactly the five plugin registration exports (found: $(echo $exports))"
for plugin in connectivity file_dialogs secure_storage device_auth permissions printing screens links \
    window_manager; do
    imported="$(sed -n "/DLL Name: kivora_${plugin}_plugin.dll/,/^$/p" <<<"$headers" | grep -c '_register' || true)"
    [ "$imported" = 1 ] && pass "imports kivora_${plugin}_plugin_register from its library" ||
        fail "imports kivora_${plugin}_plugin_register from its library (found $imported)"
done

echo "== Wine on a private X server"
exec 3>"$work/xvfb-display"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 1' INT TERM
for _ in $(seq 200); do
    [ -s "$work/xvfb-display" ] && break
    sleep 0.05
done
[ -s "$work/xvfb-display" ] || die "Xvfb did not start (see $work/xvfb.log)"
export DISPLAY=":$(head -1 "$work/xvfb-display")"

if [ ! -f "$prefix/system.reg" ]; then
    echo "(first start of the Wine prefix in $prefix)"
    wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; die "wineboot failed"; }
    wineserver -w
fi

echo "== window checks"
wine "$bin/window_checks.exe" || failures=$((failures + 1))
echo "== runner checks"
wine "$bin/runner_checks.exe" || failures=$((failures + 1))

if [ "$failures" -ne 0 ]; then
    echo "Windows runner: $failures failure(s) above; logs in $bin/logs"
    exit 1
fi
echo "Windows runner: all checks passed"

#!/usr/bin/env bash
# Builds the Windows programs and tests with MinGW-w64 and runs the tests under Wine: x64, and
# x86 too where 32-bit Wine is installed. VESK_WINDOWS_PRESETS picks presets by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${VESK_SKIP_DEPS:-0}" = 1 ] || scripts/install-deps.sh

presets=${VESK_WINDOWS_PRESETS:-windows-x64}
if [ -z "${VESK_WINDOWS_PRESETS:-}" ] && [ -x /usr/lib/wine/wine ]; then
    presets="$presets windows-x86"
fi

# The same environment as the test presets, for the Wine commands run here.
export WINEDEBUG=-all LC_ALL=zh_CN.UTF-8

stop_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}

# One persistent Wine server per preset spares each test program Wine's start-up. The prefix is
# made (or brought up to date) under it, away from any pipe: Wine's system processes started by
# the first test would inherit ctest's output pipe and keep it open. Mono and Gecko are not
# needed, and their installers would wait for a click.
# The 64-bit loader itself for x64: the wine command starts the 32-bit loader first once 32-bit
# Wine is installed, and that cannot use a prefix made before.
start_wine() {
    local loader=wine
    [ "$1" = windows-x64 ] && [ -x /usr/lib/wine/wine64 ] && loader=/usr/lib/wine/wine64
    mkdir -p "$WINEPREFIX"
    # Its own notes (an object dump on a hang-up, for one) go to a file, not into the test output.
    wineserver -p >"$WINEPREFIX.wineserver.log" 2>&1
    WINEDLLOVERRIDES="mscoree,mshtml=" timeout 600 "$loader" wineboot.exe --init \
        </dev/null >/dev/null 2>&1
}

status=0
for preset in $presets; do
    export WINEPREFIX="$PWD/build/$preset/wineprefix"
    cmake --preset "$preset"
    nice cmake --build --preset "$preset"
    trap stop_wine EXIT
    start_wine "$preset"
    echo "== Windows tests: $preset"
    ctest --preset "$preset" -j2 || status=1
    stop_wine
    trap - EXIT
done
echo "== Windows installer"
scripts/test-installer.sh || status=1
exit $status

#!/usr/bin/env bash
# Resident memory and CPU time of the Windows supervisor under Wine over one minute of weight
# polling, and the sizes of the Windows executables. Under Wine the resident set includes
# Wine's own libraries mapped into the process; wineserver and Wine's explorer.exe are shared
# by every program of the session and are not counted.
#
# usage: bench/win32_supervisor_footprint.sh [BUILD_DIR]   (default build/windows-x64; needs the
#        veskCommStartup and vesk_comm_service targets built)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build/windows-x64}" && pwd)"

export WINEPREFIX="$build/bench-wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

work="$(mktemp -d)"
station="$work/station"
pids=()
cleanup() {
    wineserver -k 2>/dev/null || true
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$station" >/dev/null
mkdir -p "$station/bin"
printf '[veskComm]\r\nCommEnable=1\r\nCommTimer=1\r\n' >"$station/bin/AutoRunConfig.ini"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
    --height 32 --SetDockType false >/dev/null 2>&1 &
pids+=($!)
if ! wineboot -i >/dev/null 2>&1; then
    # A prefix of an earlier Wine setup is made afresh.
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
fi
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

wine "$station/veskCommStartup.exe" >/dev/null 2>&1 &
supervisor=$!

ticks="$(getconf CLK_TCK)"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
kib() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status"; }
weights() { cat "$station"/Log/Debug/*/*/veskCommLogStartup_*.txt 2>/dev/null | wc -l; }

echo "Waiting for the first watchdog tick to switch weight polling on (about 30 s)..."
for _ in $(seq 900); do [ "$(weights)" -gt 0 ] && break; sleep 0.1; done
[ "$(weights)" -gt 0 ] || { echo "no weight was read; is veskComm.exe installed?" >&2; exit 1; }

cpu0="$(cpu_ticks "$supervisor")"
reads0="$(weights)"
echo "Polling for 60 s..."
sleep 60
cpu1="$(cpu_ticks "$supervisor")"
reads=$(($(weights) - reads0))

echo
echo "Display: Xvfb with trayer, Wine $(wine --version 2>/dev/null | sed 's/^wine-//'); $reads weight reads in the minute"
printf '%-24s %10s %10s %14s\n' program "RSS KiB" "peak KiB" "CPU s / 60 s"
printf '%-24s %10s %10s %14s\n' "veskCommStartup.exe" "$(kib "$supervisor" VmRSS)" \
    "$(kib "$supervisor" VmHWM)" \
    "$(awk -v a="$cpu0" -v b="$cpu1" -v t="$ticks" 'BEGIN {printf "%.2f", (b - a) / t}')"
echo
echo "Executable sizes (static, no DLL beside them):"
strip_tool="$(grep -m1 '^CMAKE_STRIP:' "$build/CMakeCache.txt" | cut -d= -f2)"
for exe in veskCommStartup.exe veskComm.exe; do
    stripped="$work/$exe.stripped"
    "$strip_tool" -o "$stripped" "$station/$exe"
    printf '  %-22s %9s bytes as built, %9s bytes stripped\n' "$exe" \
        "$(stat -c %s "$station/$exe")" "$(stat -c %s "$stripped")"
done

#!/usr/bin/env bash
# Runs a Windows test program under Wine on a virtual display, in a Wine prefix of its own, so
# the shell tests can create their windows on a machine without a screen. The Wine session
# ends with the run: its desktop must not outlive the display it was opened on.
#
# usage: with_display.sh WINEPREFIX PROGRAM [ARGS...]
set -euo pipefail
export WINEPREFIX="${1:?Wine prefix}"
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY

folder="$(mktemp -d)"
xvfb=""
finish() {
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$folder"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$folder/display" ] && break
    sleep 0.1
done
[ -s "$folder/display" ] || { echo "no virtual display"; exit 1; }
export DISPLAY=":$(cat "$folder/display")"

# The session's desktop opens on the display it finds first: the virtual one.
if ! wineboot -i >/dev/null 2>&1; then
    # A prefix of an earlier Wine setup is made afresh.
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
fi
wine "$@"

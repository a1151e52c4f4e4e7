#!/usr/bin/env bash
# Runs a Windows test program under Wine on a virtual display of its own when none is given, so
# the shell tests can create their windows on a machine without a screen.
set -euo pipefail
# Listing the tests opens no window.
case " $* " in *" --gtest_list_tests "*) exec wine "$@" ;; esac
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    folder="$(mktemp -d)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$folder/display" 2>/dev/null &
    xvfb=$!
    trap 'kill "$xvfb" 2>/dev/null; rm -rf "$folder"' EXIT
    for _ in $(seq 50); do
        [ -s "$folder/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(cat "$folder/display")"
fi
wine "$@"

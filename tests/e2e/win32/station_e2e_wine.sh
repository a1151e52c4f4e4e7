#!/usr/bin/env bash
# The installed Windows station under Wine, on a virtual X display with a tray host, observed
# through its log files (GBK, as on a Chinese Windows) and its windows: start-up, the tray
# menu's right click and first show, a close request from another program, the tray icon's
# clicks, the watchdog bringing up veskComm.exe and the weight, a screenshot of each page and of
# the tray menu, and Exit. Then a second station whose weight service is slow: a second start,
# and the tray menu used while a read is under way, with Exit timed.
#
# usage: station_e2e_wine.sh BUILD_DIR POST_HELPER_EXE SCREENSHOT_DIR
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
helper="${2:?post_to_supervisor.exe}"
screens="${3:?screenshot folder}"
build_text="$("$(dirname "$0")/../../../scripts/build-text.sh" "$build")"

for tool in wine wineserver wineboot Xvfb trayer xdotool xwininfo import iconv; do
    if ! command -v "$tool" >/dev/null; then
        # CI installs every tool, so there a missing one is a broken setup, not a reason to skip.
        [ -n "${CI:-}" ] && { echo "FAIL: $tool is not installed"; exit 1; }
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

# A prefix of its own: nothing of another test's Wine session can answer for the station.
export WINEPREFIX="$build/e2e-wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Code page 936: the log files are written in GBK, as on a Chinese Windows.
export LC_ALL=zh_CN.UTF-8
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

work="$(mktemp -d)"
station="$work/station"
mkdir -p "$screens"
pids=()
passed=no

wine_pids() {  # processes of this Wine prefix running the given executable
    local p exe
    for p in /proc/[0-9]*; do
        tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
        exe="$(tr '\0' '\n' 2>/dev/null <"$p/cmdline" | head -1 | tr '\\' '/')"
        [ "${exe##*/}" = "$1" ] && echo "${p#/proc/}"
    done
    return 0
}
cleanup() {
    wineserver -k 2>/dev/null || true
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    # A failed run keeps its station folder (logs included) for a look.
    [ "$passed" = yes ] && rm -rf "$work"
    return 0
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "station kept in $station"
    echo "--- supervisor log"
    activity_log
    exit 1
}
# shellcheck source=tests/e2e/e2e_helpers.sh
. "$(dirname "$0")/../e2e_helpers.sh"

activity_log() {
    local f
    for f in "$station"/Log/Debug/*/veskCommStartup_*.txt; do
        [ -f "$f" ] && iconv -f GBK -t UTF-8 "$f" | tr -d '\r'
    done
    return 0
}
weight_log() {
    local f
    for f in "$station"/Log/Debug/*/*/veskCommLogStartup_*.txt; do
        [ -f "$f" ] && iconv -f GBK -t UTF-8 "$f" | tr -d '\r'
    done
    return 0
}
gbk_logged() {  # the raw bytes of the log hold the text in GBK
    local bytes
    bytes="$(printf '%s' "$1" | iconv -f UTF-8 -t GBK)"
    cat "$station"/Log/Debug/*/veskCommStartup_*.txt | LC_ALL=C grep -qF -- "$bytes"
}
main_window() { xdotool search --onlyvisible --name '^地磅启动服务$' 2>/dev/null | head -1; }
window_shown() { [ -n "$(main_window)" ]; }
window_hidden() { ! window_shown; }
width_of() { xwininfo -id "$1" | awk '/Width:/{print $2}'; }
tray_icon() {  # Wine's explorer.exe docks the tray icons into the tray host's panel
    local panel
    panel="$(xwininfo -root -tree | awk '/\("panel" "trayer"\)/{print $1}' | head -1)"
    [ -n "$panel" ] || return 0
    xwininfo -tree -id "$panel" | awk '/"explorer.exe" "explorer.exe"\)/{print $1}' | head -1
}
icon_docked() { [ -n "$(tray_icon)" ]; }
icon_gone() { ! icon_docked; }
menu_window() {  # the open pop-up menu: a small visible window of the supervisor
    local w h
    for w in $(xdotool search --onlyvisible --class veskcommstartup 2>/dev/null); do
        h="$(height_of "$w")"
        [ "$h" -gt 30 ] && [ "$h" -lt 200 ] && echo "$w"
    done
    return 0
}
tray_menu() { [ -n "$(menu_window)" ]; }
no_tray_menu() { ! tray_menu; }
open_tray_menu() {
    xdotool mousemove --window "$(tray_icon)" 8 8 click 3
    wait_for 5 "tray menu" tray_menu
}
choose_in_tray_menu() {  # the item's place: 1 显示主界面, 2 隐藏主界面, 3 退出
    local menu height
    menu="$(menu_window | head -1)"
    height="$(height_of "$menu")"
    xdotool mousemove --window "$menu" 30 $((height * ($1 * 2 - 1) / 6)) click 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Polls finely, for a figure worth reporting; fails past the limit.
ms_until_gone() {  # pid, start in ms, limit in ms
    while kill -0 "$1" 2>/dev/null; do
        [ $(($(now_ms) - $2)) -le "$3" ] || fail "the supervisor still ran $3 ms after 退出"
        sleep 0.02
    done
    echo $(($(now_ms) - $2))
}
comm_running() { [ -n "$(wine_pids veskComm.exe)" ]; }

cmake --install "$build" --prefix "$station" >/dev/null
[ -f "$station/veskCommStartup.exe" ] || fail "veskCommStartup.exe was not installed"
[ -f "$station/veskComm.exe" ] || fail "veskComm.exe was not installed"
mkdir -p "$station/bin"
printf '[veskComm]\r\nCommEnable=1\r\nCommTimer=1\r\n' >"$station/bin/AutoRunConfig.ini"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 10 "X display" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel \
    --height 32 --SetDockType false >/dev/null 2>&1 &
pids+=($!)
wineserver -k 2>/dev/null || true
# A prefix left by another Wine setup (say, before 32-bit Wine was added) is made afresh.
if ! wineboot -i >/dev/null 2>&1; then
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || fail "the Wine prefix could not be made"
fi
# With no window manager on the display, Wine would wait for one on every hide of a window it
# leaves to the manager; windows it manages itself hide at once and carry their own frame, as
# on Windows.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    fail "the Wine display settings could not be written"
# Wine's default menu font has no Chinese at menu size: the tray menu's screenshot would show
# broken glyphs. A Chinese face of 16 px (a LOGFONTW) for the menus, as on a Chinese Windows.
menu_font="f0ffffff000000000000000000000000900100000000000100000000570065006e00510075006100"
menu_font+="6e005900690020005a0065006e002000480065006900000000000000000000000000000000000000"
menu_font+="000000000000000000000000"
wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v MenuFont /t REG_BINARY \
    /d "$menu_font" /f >/dev/null 2>&1 || fail "the Wine menu font could not be set"

t0=$SECONDS
step "start the supervisor"
wine "$station/veskCommStartup.exe" >"$work/supervisor.out" 2>&1 &
supervisor=$!
wait_for 40 "start-up lines" logged "开启定时服务！重启成功！需30秒 "
activity_log | sed 's/^.\{24\}//' >"$work/start-up"
printf '%s\n' "${build_text}读取配置成功 - " "启动定时服务 --- 30秒 " "开启定时服务！重启成功！需30秒 " |
    diff - "$work/start-up" || fail "start-up lines not as expected"
gbk_logged "启动定时服务 --- 30秒 " || fail "the log is not written in GBK"
wait_for 15 "tray icon" icon_docked
window_shown && fail "the window shows at start-up"
step "three start-up lines in GBK, tray icon docked, window hidden"

step "right click on the tray icon, then Escape"
open_tray_menu
sleep 0.5
window_hidden || fail "the right click put the window on screen"
xdotool key Escape
wait_for 5 "the tray menu to close" no_tray_menu
sleep 0.5
window_hidden || fail "the window is on screen after the menu closed"
logged "显示定时服务" && fail "the right click wrote a first-show line"
step "the right click only opened the menu"
open_tray_menu
choose_in_tray_menu 1
wait_for 5 "window shown by 显示主界面" window_shown
wait_for 5 "first-show line" logged "显示定时服务 --- 首次打开窗体 "
activity_log | grep -F "显示定时服务 --- 首次" | sed 's/^.\{24\}//' >"$work/first-show"
echo "显示定时服务 --- 首次打开窗体 " | diff - "$work/first-show" ||
    fail "the first show from the tray menu wrote other first-show lines"
step "显示主界面 showed the window with its one first-show line"

window="$(main_window)"
# The tab strip's height in the client area, below the frame Wine draws itself.
border=$((($(width_of "$window") - 1016) / 2))
tabs_y=$(($(height_of "$window") - 737 - border + 17))
sleep 0.5
import -window "$window" "$screens/win32-page-activity.png"
xdotool mousemove --window "$window" $((border + 160)) "$tabs_y" click 1
sleep 0.7
import -window "$window" "$screens/win32-page-autostart.png"
xdotool mousemove --window "$window" $((border + 50)) "$tabs_y" click 1
step "screenshots saved in $screens"

step "close request from another program"
wine "$helper" 16 || fail "the helper found no supervisor window"
wait_for 5 "window hidden after WM_CLOSE" window_hidden
sleep 1
kill -0 "$supervisor" 2>/dev/null || fail "WM_CLOSE ended the supervisor"
icon_docked || fail "the tray icon went with WM_CLOSE"
logged "关闭定时服务" && fail "WM_CLOSE closed the window"
step "WM_CLOSE hid the window; the supervisor and its tray icon stay"

step "the taskbar is made anew"
wine "$helper" forget-tray-icon || fail "the tray icon could not be taken away"
wait_for 5 "tray icon gone with the old taskbar" icon_gone
wine "$helper" TaskbarCreated || fail "the helper found no supervisor window"
wait_for 5 "tray icon back on the new taskbar" icon_docked
step "the tray icon came back with the new taskbar"

step "restore request while hidden"
wine "$helper" 5120 || fail "the helper found no supervisor window"
sleep 1
window_hidden || fail "WM_RESTOREAPP put the hidden window on screen"

step "tray icon: double click shows, single click hides"
lines_before_clicks="$(activity_log | wc -l)"
xdotool mousemove --window "$(tray_icon)" 8 8 click --repeat 2 --delay 80 1
wait_for 5 "window shown by a double click" window_shown
# Well past the double-click time, so the next click is a click of its own.
sleep 1.5
xdotool mousemove --window "$(tray_icon)" 8 8 click 1
wait_for 5 "window hidden by a single click" window_hidden
sleep 1
xdotool mousemove --window "$(tray_icon)" 8 8 click --repeat 2 --delay 80 1
wait_for 5 "window shown by a double click" window_shown
wine "$helper" 0x0112 0xF020 || fail "the helper found no supervisor window"
wait_for 5 "window hidden by a minimise request" window_hidden
kill -0 "$supervisor" 2>/dev/null || fail "the minimise request ended the supervisor"
[ "$(activity_log | wc -l)" -eq "$lines_before_clicks" ] || fail "a later show wrote to the log"
step "tray clicks and a minimise request behave"

wait_for 60 "veskComm.exe started by the watchdog" comm_running
[ $((SECONDS - t0)) -ge 25 ] || fail "veskComm.exe started before the first watchdog tick"
wait_for 5 "restart line" logged "veskComm.exe意外退出,重启启动成功！"
step "the watchdog started veskComm.exe"
wait_for 40 "weight lines" weight_logged "读取当前重量"
step "weight lines: $(weight_log | grep -F "读取当前重量" | tail -1 | cut -c25-)"

xdotool mousemove --window "$(tray_icon)" 8 8 click --repeat 2 --delay 80 1
wait_for 5 "window shown again" window_shown
sleep 1.5
import -window "$(main_window)" "$screens/win32-page-activity-weighing.png"

lines_before_exit="$(activity_log | wc -l)"
open_tray_menu
sleep 0.3
import -window root "$screens/win32-tray-menu.png"
exit_chosen=$(now_ms)
choose_in_tray_menu 3
step "chose 退出 in the tray menu"
step "the supervisor ended $(ms_until_gone "$supervisor" "$exit_chosen" 2000) ms after 退出"
wait "$supervisor" || fail "the supervisor ended with an error"
wait_for 5 "tray icon removal" icon_gone
comm_running || fail "veskComm.exe did not survive Exit"
[ "$(activity_log | wc -l)" -eq "$lines_before_exit" ] || fail "Exit wrote to the log"
step "the supervisor ended; veskComm.exe keeps running"

step "a second station, whose weight service answers each read in two seconds"
for p in $(wine_pids veskComm.exe); do kill "$p"; done
wait_for 10 "veskComm.exe end" eval '! comm_running'
station="$work/station2"
cmake --install "$build" --prefix "$station" >/dev/null
# No service to start: the slow stand-in holds its port.
rm "$station/veskComm.exe"
mkdir -p "$station/bin"
printf '[veskComm]\r\nCommEnable=1\r\nCommTimer=1\r\n' >"$station/bin/AutoRunConfig.ini"
# Each reply comes in two parts a second apart: a two-second read that never falls silent for
# the client's read time-out.
python3 - "$work/slow-service.log" <<'SERVICE' &
import socket, sys, threading, time
log = open(sys.argv[1], "a", buffering=1)
def now(): return int(time.time() * 1000)
def serve(conn):
    log.write(f"accepted {now()}\n")
    try:
        time.sleep(1)
        conn.sendall(b"HTTP/1.1 200 OK\r\n")
        time.sleep(1)
        body = b'{"code":0,"comm":{"value":4321,"stable":true,"time":"slow"}}'
        conn.sendall(b"Content-Type: application/json\r\nConnection: close\r\n"
                     b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
        log.write(f"answered {now()}\n")
    except OSError:
        pass
    finally:
        conn.close()
server = socket.create_server(("127.0.0.1", 44444), reuse_port=False)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
SERVICE
pids+=($!)
wine "$station/veskCommStartup.exe" >"$work/supervisor2.out" 2>&1 &
supervisor=$!
wait_for 40 "start-up lines" logged "开启定时服务！重启成功！需30秒 "
wait_for 15 "tray icon" icon_docked

step "second start"
lines_before_second="$(activity_log | wc -l)"
started=$SECONDS
set +e
timeout 20 wine "$station/veskCommStartup.exe"
second=$?
set -e
[ "$second" -eq 0 ] || fail "the second start ended with $second"
[ $((SECONDS - started)) -le 5 ] || fail "the second start took $((SECONDS - started))s"
[ "$(wine_pids veskCommStartup.exe | wc -l)" -eq 1 ] || fail "two supervisors run"
expect_first_show_lines "$lines_before_second"
step "second start ended at once; the first copy showed its window"

reads() { grep -c "^$1" "$work/slow-service.log" 2>/dev/null || true; }
reads_at_least() { [ "$(reads "$1")" -ge "$2" ]; }
no_read_under_way() { [ "$(reads answered)" -eq "$(reads accepted)" ]; }
wait_for 60 "the first slow read" reads_at_least answered 1
# The menu opens between two reads; the next read starts while it is open.
wait_for 5 "the end of a read" no_read_under_way
open_tray_menu
next_read() {
    wait_for 5 "a read started while the menu is open" reads_at_least accepted $(($(reads accepted) + 1))
}
next_read
sleep 0.5
import -window root "$screens/win32-tray-menu-during-read.png"
next_read
exit_chosen=$(now_ms)
[ "$(reads answered)" -lt "$(reads accepted)" ] || fail "the read ended before 退出 was chosen"
choose_in_tray_menu 3
step "chose 退出 while a read was under way"
step "the supervisor ended $(ms_until_gone "$supervisor" "$exit_chosen" 2000) ms after 退出"
wait "$supervisor" || fail "the supervisor ended with an error"
weight_logged "读取当前重量: 4321-slow" || fail "no slow read came through"
passed=yes
echo "PASS"

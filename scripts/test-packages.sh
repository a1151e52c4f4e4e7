#!/usr/bin/env bash
# Builds the station's Debian package from a release build of the station programs, installs
# it system-wide, starts the installed supervisor as a test operator account and checks that
# upgrade, removal and purge keep the station's settings and logs.
#
# Needs root (or sudo). It installs the package for the length of the test only: the package,
# the test account, the station group and the station folder (when it created them) and every
# process it started are gone when it ends. It is skipped on a machine where a station is
# already installed.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/package}"
station=/opt/veskStation
group=veskstation
operator=vesk-pkg-operator
package=veskstation

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
as_root() { "${sudo_cmd[@]}" "$@"; }

step() { echo "== $*"; }
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
installed() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; }

if installed || [ -e "$station" ]; then
    echo "SKIPPED: a station is installed on this machine ($station); the package test leaves it alone."
    exit 0
fi
if id "$operator" >/dev/null 2>&1; then
    fail "the test account $operator exists already (left over from an interrupted run?)"
fi
group_existed=0
getent group "$group" >/dev/null && group_existed=1

work="$(mktemp -d)"
supervisor=""
cleanup() {
    set +e
    [ -n "$supervisor" ] && kill "$supervisor" 2>/dev/null && wait "$supervisor" 2>/dev/null
    if id "$operator" >/dev/null 2>&1; then
        for pid in $(pgrep -u "$operator"); do as_root kill -KILL "$pid"; done
        as_root userdel -r "$operator" 2>/dev/null
    fi
    installed && as_root dpkg --purge "$package" >/dev/null
    as_root rm -rf "$station"
    [ "$group_existed" -eq 1 ] || as_root groupdel "$group" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

step "build the station programs and the package ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF \
    -DVESK_BUILD_BENCH=OFF -DVESK_BUILD_GUI=ON >/dev/null
cmake --build "$build"
rm -f "$build"/veskstation_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(realpath "$build"/veskstation_*.deb)"
echo "$deb"

step "package contents"
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for path in ./opt/veskStation/veskCommStartup ./opt/veskStation/veskComm.exe \
    ./opt/veskStation/bin/veskComm.ini.example ./etc/xdg/autostart/veskCommStartup.desktop \
    ./usr/share/applications/veskCommStartup.desktop ./usr/share/doc/veskstation/README.Debian; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
grep -q '^\./opt/veskStation/Log' "$work/contents" && fail "the package owns Log/"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "Depends lacks the Qt libraries"
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/etc/xdg/autostart/veskCommStartup.desktop"
desktop-file-validate "$work/unpacked/usr/share/applications/veskCommStartup.desktop"
grep -qx "Exec=$station/veskCommStartup" "$work/unpacked/etc/xdg/autostart/veskCommStartup.desktop" ||
    fail "the autostart entry does not start the installed supervisor"

step "install as the operator $operator would have it installed (SUDO_USER)"
as_root useradd --create-home --shell /bin/sh "$operator"
# dpkg rather than apt-get: the build already installed every dependency, and the test must
# not depend on the state of apt's package lists.
as_root env SUDO_USER="$operator" dpkg -i "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "dpkg refused the package"; }
installed || fail "the package is not installed"

owner_mode() { stat -c '%U:%G %a' "$1"; }
[ "$(owner_mode "$station/veskCommStartup")" = "root:root 755" ] ||
    fail "veskCommStartup is $(owner_mode "$station/veskCommStartup")"
for folder in bin Log; do
    [ "$(owner_mode "$station/$folder")" = "root:$group 2775" ] ||
        fail "$folder/ is $(owner_mode "$station/$folder")"
done
id -nG "$operator" | tr ' ' '\n' | grep -qx "$group" || fail "$operator did not join $group"

# The operator's own session: its groups, its home, no desktop.
operator_session=("${sudo_cmd[@]}" setpriv --reuid="$operator" --regid="$operator" --init-groups
    env -i HOME="/home/$operator" USER="$operator" PATH=/usr/bin:/bin LANG=C.UTF-8
    QT_QPA_PLATFORM=offscreen)
as_operator() { "${operator_session[@]}" "$@"; }
as_operator sh -c "touch $station/bin/probe && rm $station/bin/probe" || fail "bin/ is not writable"
as_operator sh -c "test ! -w $station/veskCommStartup && ! touch $station/probe 2>/dev/null" ||
    fail "the operator can change the programs"

step "the installed supervisor starts and logs in the station folder"
activity_log() { cat "$station"/Log/Debug/*/veskCommStartup_*.txt 2>/dev/null | tr -d '\r' || true; }
# Started without a function around it, so that $! is the supervisor itself.
"${operator_session[@]}" "$station/veskCommStartup" >"$work/supervisor.out" 2>&1 &
supervisor=$!
for _ in $(seq 100); do
    activity_log | grep -qF "启动定时服务 --- 30秒 " && break
    kill -0 "$supervisor" 2>/dev/null || break
    sleep 0.2
done
activity_log | grep -qF "$(scripts/build-text.sh "$build")读取配置成功 - " ||
    { cat "$work/supervisor.out"; fail "no start-up lines in $station/Log"; }
activity_log | grep -qF "启动定时服务 --- 30秒 " || fail "no supervision line"
kill "$supervisor"
wait "$supervisor" 2>/dev/null || true
supervisor=""
leftover="$(pgrep -a -u "$operator" || true)"
[ -z "$leftover" ] || fail "processes of $operator outlived the supervisor: $leftover"
log_file="$(ls "$station"/Log/Debug/*/veskCommStartup_*.txt)"
[ "$(stat -c %G "$log_file")" = "$group" ] || fail "a new log file left the station group"

step "the operator's settings survive upgrade, removal and purge"
as_operator sh -c "printf '[veskComm]\r\nCommEnable=0\r\nCommTimer=1\r\n' >$station/bin/AutoRunConfig.ini"
as_operator sh -c "printf '[Serial]\r\nPort=/dev/ttyUSB7\r\n' >$station/bin/veskComm.ini"
data_sums() { (cd "$station" && find bin Log -type f ! -name '*.example' | sort | xargs sha256sum); }
data_sums >"$work/data.before"
grep -q AutoRunConfig.ini "$work/data.before" || fail "no settings were written"

as_root dpkg -i "$deb" >/dev/null
data_sums | diff "$work/data.before" - || fail "reinstalling changed the station's data"

as_root dpkg -r "$package" >/dev/null 2>&1
[ ! -e "$station/veskCommStartup" ] || fail "removal left the supervisor"
[ ! -e /etc/xdg/autostart/veskCommStartup.desktop ] || fail "removal left the autostart entry"
data_sums | diff "$work/data.before" - || fail "removal changed the station's data"

as_root dpkg -i "$deb" >/dev/null
as_root dpkg --purge "$package" >/dev/null 2>&1
installed && fail "purge left the package installed"
data_sums | diff "$work/data.before" - || fail "purge changed the station's data"

step "package test passed"

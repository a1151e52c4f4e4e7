#!/usr/bin/env bash
# Tests the station's setup program under Wine, in a fresh prefix of its own: a silent install
# (programs, example settings, Log\, Startup and Start-menu shortcuts, uninstall entry); an
# upgrade over an edited station whose supervisor and veskComm.exe are running (they are
# ended, the programs replaced, bin\*.ini and Log\ kept byte for byte, the new supervisor
# started); an uninstall that ends it and keeps the site's data and whatever else the site
# keeps there; one that is told to remove the data; and the x86 programs on 32-bit Windows.
#
# The setup programs are built from stand-in executables, so the test does not depend on which
# station programs are built yet. Without 32-bit Wine (wine32) the 32-bit setup stub cannot
# run; the test then checks the 64-bit build of the same installer script and says so
# (VESK_NSIS_TARGET=amd64-unicode asks for that build in any case).
set -euo pipefail
cd "$(dirname "$0")/.."

step() { echo "== $*"; }
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$' && export LC_ALL=zh_CN.UTF-8
started=()
cleanup() {
    set +e
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

step "stand-in programs and setup programs"
cat >"$work/standin.c" <<'SRC'
#include <windows.h>
int main(int argc, char** argv) {
    if (argc > 1 && lstrcmpA(argv[1], "probe") == 0)
        return 7;
    Sleep(600000);
    return 0;
}
SRC
# Each version and architecture gets its own bytes, so the test can tell which was installed.
for version in v1 v2; do
    for arch in x64 x86; do
        folder="$work/dist/$version/$arch"
        mkdir -p "$folder/bin"
        compiler=x86_64-w64-mingw32-gcc
        [ "$arch" = x86 ] && compiler=i686-w64-mingw32-gcc
        $compiler -O2 -o "$folder/veskComm.exe" "$work/standin.c"
        cp "$folder/veskComm.exe" "$folder/veskCommStartup.exe"
        printf '%s-%s-supervisor' "$version" "$arch" >>"$folder/veskCommStartup.exe"
        printf '%s-%s-service' "$version" "$arch" >>"$folder/veskComm.exe"
        printf '; %s example\r\n[Serial]\r\nPort=COM3\r\n' "$version" >"$folder/bin/veskComm.ini.example"
    done
done

wineboot -i >/dev/null 2>&1 || true
set +e
wine "$work/dist/v1/x86/veskComm.exe" probe >/dev/null 2>&1
probe=$?
set -e
arch=x64
stub32=0
if [ -n "${VESK_NSIS_TARGET:-}" ]; then
    echo "Testing the $VESK_NSIS_TARGET build of the installer script"
elif [ "$probe" -eq 7 ]; then
    echo "32-bit Wine present: testing the setup program as shipped (32-bit stub) on 64-bit Windows"
    stub32=1
else
    echo "No 32-bit Wine (wine32): testing the 64-bit build of the same installer script"
    export VESK_NSIS_TARGET=amd64-unicode
fi
for version in v1 v2; do
    scripts/build-installer.sh "$work/dist/$version/x64" "$work/dist/$version/x86" \
        "$work/$version/veskStation-setup.exe" >/dev/null
done

drive_c="$WINEPREFIX/drive_c"
station="$drive_c/veskStation"
programs="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
startup_link="$programs/StartUp/地磅启动服务.lnk"
menu_link="$programs/地磅启动服务/地磅启动服务.lnk"
registered() {  # in the registry view of the setup program's own architecture
    local view
    for view in 32 64; do
        wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\veskStation' \
            /v InstallLocation /reg:$view 2>/dev/null | grep -qiF 'C:\veskStation' && return 0
    done
    return 1
}
installed_as() {  # the station's programs are those of the given version
    cmp -s "$station/veskCommStartup.exe" "$work/dist/$1/$arch/veskCommStartup.exe" &&
        cmp -s "$station/veskComm.exe" "$work/dist/$1/$arch/veskComm.exe" &&
        cmp -s "$station/bin/veskComm.ini.example" "$work/dist/$1/$arch/bin/veskComm.ini.example"
}
data_sums() { (cd "$station" && find bin Log -type f ! -name '*.example' | sort | xargs -r sha256sum); }
wait_until() {  # seconds, what, command...
    local limit=$1 what=$2
    shift 2
    for _ in $(seq $((limit * 5))); do
        "$@" && return 0
        sleep 0.2
    done
    fail "timed out waiting for $what"
}
supervisor_runs() { pgrep -f 'veskStation.veskCommStartup\.exe' >/dev/null; }
uninstall() {  # the uninstaller copies itself away and returns at once: wait for its work
    wine 'C:\veskStation\uninstall.exe' /S "$@"
    wait_until 60 "the uninstaller" test ! -e "$station/uninstall.exe"
    wineserver -w
}

step "a station folder below Program Files is refused"
set +e
# /D= takes the rest of the command line unquoted; cmd passes it on as it is.
wine cmd /c "$(winepath -w "$work/v1/veskStation-setup.exe") /S /D=C:\Program Files\veskStation"
refused=$?
set -e
[ "$refused" -ne 0 ] || fail "a silent install below Program Files reported success"
[ ! -e "$drive_c/Program Files/veskStation/veskCommStartup.exe" ] && [ ! -e "$station" ] ||
    fail "the refused install wrote programs"

step "silent install into a fresh prefix"
wine "$work/v1/veskStation-setup.exe" /S || fail "the setup program ended with $?"
installed_as v1 || fail "the programs are not the $arch ones of the first setup"
[ -d "$station/Log" ] || fail "no Log folder"
[ -f "$station/uninstall.exe" ] || fail "no uninstaller"
for link in "$startup_link" "$menu_link"; do
    [ -f "$link" ] || fail "no shortcut $link"
    strings -el "$link" | grep -qiF 'C:\veskStation\veskCommStartup.exe' ||
        grep -aqiF 'C:\veskStation\veskCommStartup.exe' "$link" || fail "$link does not start the supervisor"
done
registered || fail "no uninstall entry"

step "upgrade over an edited station whose programs run"
printf '[veskComm]\r\nCommEnable=1\r\nCommTimer=0\r\n[veskAutoWeight]\r\nAutoWeightPath=C:\\\xb5\xd8\xb0\xf5\\veskAutoWeight.exe\r\n' \
    >"$station/bin/AutoRunConfig.ini"
printf '[FrmMain]\r\nvpb_prefixPath=D:\\vesk\r\n' >"$station/bin/FormLayout.ini"
printf '[Serial]\r\nPort=COM7\r\n' >"$station/bin/veskComm.ini"
mkdir -p "$station/Log/Debug/2026-12"
printf '2026-12-12 08:00:00.000 \xb6\xc1\xc8\xa1\xc5\xe4\xd6\xc3\r\n' >"$station/Log/Debug/2026-12/veskCommStartup_20261212.txt"
data_sums >"$work/data.before"
[ "$(wc -l <"$work/data.before")" -eq 4 ] || fail "the edited station is not as planned"

wine 'C:\veskStation\veskCommStartup.exe' &
started+=($!)
wine 'C:\veskStation\veskComm.exe' &
started+=($!)
sleep 3
for pid in "${started[@]}"; do kill -0 "$pid" 2>/dev/null || fail "a stand-in did not keep running"; done

wine "$work/v2/veskStation-setup.exe" /S || fail "the upgrade ended with $?"
installed_as v2 || fail "the upgrade did not replace the programs"
for pid in "${started[@]}"; do
    wait_until 10 "the running programs to end" sh -c "! kill -0 $pid 2>/dev/null"
done
started=()
data_sums | diff "$work/data.before" - || fail "the upgrade changed the station's settings or logs"
wait_until 20 "the new supervisor to start" supervisor_runs

step "uninstall ends the supervisor and keeps the site's data and files"

printf 'a companion program of the site' >"$station/veskAutoWeight.exe"
uninstall
for gone in veskCommStartup.exe veskComm.exe bin/veskComm.ini.example; do
    [ ! -e "$station/$gone" ] || fail "the uninstaller left $gone"
done
[ ! -e "$startup_link" ] && [ ! -e "$menu_link" ] || fail "the uninstaller left a shortcut"
registered && fail "the uninstaller left its uninstall entry"
supervisor_runs && fail "the uninstaller left the supervisor running"
data_sums | diff "$work/data.before" - || fail "the uninstaller changed the station's settings or logs"
[ -f "$station/veskAutoWeight.exe" ] || fail "the uninstaller deleted a file it did not install"

step "uninstall with the removal of settings and logs ticked"
wine "$work/v2/veskStation-setup.exe" /S || fail "reinstalling ended with $?"
installed_as v2 || fail "reinstalling failed"
uninstall /REMOVEDATA
[ -z "$(ls "$station/bin" "$station/Log" 2>/dev/null)" ] || fail "settings or logs were left"
[ "$(ls "$station")" = veskAutoWeight.exe ] || fail "the station folder holds: $(ls "$station")"

wineserver -k 2>/dev/null || true
if [ "$stub32" -eq 1 ]; then
    step "32-bit Windows gets the 32-bit programs"
    export WINEPREFIX="$work/prefix32" WINEARCH=win32
    drive_c="$WINEPREFIX/drive_c"
    station="$drive_c/veskStation"
    arch=x86
    wineboot -i >/dev/null 2>&1 || true
    wine "$work/v1/veskStation-setup.exe" /S || fail "the setup program ended with $?"
    installed_as v1 || fail "32-bit Windows did not get the x86 programs"
    wineserver -k 2>/dev/null || true
fi
step "installer test passed"

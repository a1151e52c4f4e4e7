#!/usr/bin/env bash
# Packs the two Windows station folders into one setup program with NSIS:
#   scripts/build-installer.sh [X64_DIR X86_DIR [SETUP_EXE]]
# Defaults: dist/windows-x64, dist/windows-x86 and dist/veskStation-VERSION-setup.exe.
# VESK_NSIS_TARGET=amd64-unicode makes a 64-bit setup program (for a Wine without 32-bit
# support); the default stub is 32-bit and runs on every Windows.
set -euo pipefail
cd "$(dirname "$0")/.."

version="$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
x64="$(realpath "${1:-dist/windows-x64}")"
x86="$(realpath "${2:-dist/windows-x86}")"
out="${3:-dist/veskStation-$version-setup.exe}"

for folder in "$x64" "$x86"; do
    if [ ! -f "$folder/veskCommStartup.exe" ] || [ ! -f "$folder/veskComm.exe" ]; then
        echo "build-installer: no installer made: $folder lacks veskCommStartup.exe or veskComm.exe" >&2
        exit 3
    fi
done
command -v makensis >/dev/null || { echo "build-installer: makensis missing (Debian package nsis)" >&2; exit 3; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# What the uninstaller deletes: every file either folder brings, never the site's ini files.
{
    (cd "$x64" && find . -type f ! -name '*.ini'; cd "$x86" && find . -type f ! -name '*.ini') |
        sed 's|^\./||' | sort -u | while IFS= read -r file; do
        printf 'Delete "$INSTDIR\\%s"\n' "${file//\//\\}"
    done
    (cd "$x64" && find . -mindepth 1 -type d; cd "$x86" && find . -mindepth 1 -type d) |
        sed 's|^\./||' | sort -ru | while IFS= read -r folder; do
        printf 'RMDir "$INSTDIR\\%s"\n' "${folder//\//\\}"
    done
} >"$work/files.nsh"

mkdir -p "$(dirname "$out")"
defines=(-DVERSION="$version" -DX64_DIR="$x64" -DX86_DIR="$x86" -DFILE_LIST="$work/files.nsh"
    -DOUTFILE="$(realpath -m "$out")")
[ -z "${VESK_NSIS_TARGET:-}" ] || defines+=(-DTARGET="$VESK_NSIS_TARGET")
makensis -V2 -WX "${defines[@]}" packaging/windows/veskStation.nsi
echo "$out"

#!/usr/bin/env bash
# Builds the station programs for 64-bit and 32-bit Windows and lays out one station folder per
# architecture: dist/windows-x64/ and dist/windows-x86/, the executables at the top, bin/ with
# the example settings. Each executable needs only the system's own DLLs. Then packs both
# into the setup program dist/veskStation-VERSION-setup.exe (the project's version).
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${VESK_SKIP_DEPS:-0}" = 1 ] || scripts/install-deps.sh

for arch in x64 x86; do
    preset="windows-$arch-station"
    dist="dist/windows-$arch"
    cmake --preset "$preset"
    nice cmake --build --preset "$preset"
    rm -rf "$dist"
    cmake --install "build/$preset" --prefix "$dist" --strip
    mkdir -p "$dist/bin"
    echo "== $dist"
    find "$dist" -type f -printf '%10s  %P\n' | sort -k2
done
scripts/build-installer.sh

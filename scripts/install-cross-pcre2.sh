#!/usr/bin/env bash
# The Windows builds link PCRE2 (the frame patterns of veskComm.exe) statically. It is built here
# with the MinGW-w64 compilers from Debian's pcre2 source package at the version installed for
# Linux (with Debian's patches): 8-bit library only, no JIT, into
# /usr/local/share/vesk-cross/pcre2-<arch> for x86_64 and i686, beside its licence.
set -euo pipefail
source "$(dirname "$0")/lib/debian-source.sh"

root=${VESK_CROSS_PCRE2_ROOT:-/usr/local/share/vesk-cross}
arches=(x86_64 i686)
done_count=0
for arch in "${arches[@]}"; do
    [ -s "$root/pcre2-$arch/lib/libpcre2-8.a" ] && done_count=$((done_count + 1))
done
[ "$done_count" -eq ${#arches[@]} ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

version=$(dpkg-query -W -f='${source:Version}' libpcre2-dev)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fetch_debian_source pcre2 "$version" "$work"
upstream="$work/source"

for arch in "${arches[@]}"; do
    build="$work/build-$arch"
    cmake -S "$upstream" -B "$build" -G Ninja \
        -DCMAKE_SYSTEM_NAME=Windows \
        -DCMAKE_C_COMPILER="$arch-w64-mingw32-gcc-posix" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$root/pcre2-$arch" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
        -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
        -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=OFF \
        -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF \
        -DPCRE2_SUPPORT_LIBREADLINE=OFF >/dev/null
    cmake --build "$build" --target pcre2-8-static >/dev/null
    "${sudo_cmd[@]}" mkdir -p "$root/pcre2-$arch/lib" "$root/pcre2-$arch/include"
    "${sudo_cmd[@]}" install -m 644 "$build/libpcre2-8.a" "$root/pcre2-$arch/lib/"
    "${sudo_cmd[@]}" install -m 644 "$build/pcre2.h" "$root/pcre2-$arch/include/"
    "${sudo_cmd[@]}" install -m 644 "$upstream/LICENCE" "$root/pcre2-$arch/LICENCE"
done
echo "PCRE2 $source_version (static, 8-bit) installed in $root/pcre2-{${arches[*]// /,}}"

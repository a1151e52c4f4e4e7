#!/usr/bin/env bash
# Debian's cpp-httplib package splits the library into a header and a Linux shared library, so
# a Windows cross build has no implementation to link. The Windows build therefore compiles the
# whole single header from the same Debian source package (with Debian's patches), placed here.
set -euo pipefail

target_dir=${VESK_CROSS_HTTPLIB_DIR:-/usr/local/share/vesk-cross}
target="$target_dir/httplib.h"
[ -s "$target" ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

version=$(dpkg-query -W -f='${source:Version}' libcpp-httplib-dev)
source_list=/etc/apt/sources.list.d/vesk-deb-src.sources
if [ ! -f "$source_list" ]; then
    "${sudo_cmd[@]}" tee "$source_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
fi
"${sudo_cmd[@]}" apt-get update -qq -o Dir::Etc::sourcelist="$source_list" \
    -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
(cd "$work" && apt-get source --download-only "cpp-httplib=$version" >/dev/null)
tar -C "$work" -xf "$work"/cpp-httplib_*.orig.tar.*
tar -C "$work" -xf "$work"/cpp-httplib_*.debian.tar.*
upstream=$(find "$work" -mindepth 1 -maxdepth 1 -type d ! -name debian | head -n 1)
if [ -f "$work/debian/patches/series" ]; then
    while read -r patch_name; do
        case "$patch_name" in '' | '#'*) continue ;; esac
        patch -d "$upstream" -p1 -s <"$work/debian/patches/$patch_name"
    done <"$work/debian/patches/series"
fi
"${sudo_cmd[@]}" mkdir -p "$target_dir"
"${sudo_cmd[@]}" install -m 644 "$upstream/httplib.h" "$target"
"${sudo_cmd[@]}" install -m 644 "$upstream/LICENSE" "$target_dir/httplib.LICENSE"
echo "cpp-httplib $version (whole header) installed in $target_dir"

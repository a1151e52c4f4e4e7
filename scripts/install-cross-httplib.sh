#!/usr/bin/env bash
# Debian's cpp-httplib package splits the library into a header and a Linux shared library, so
# a Windows cross build has no implementation to link. The Windows build therefore compiles the
# whole single header from the same Debian source package (with Debian's patches), placed here.
set -euo pipefail
source "$(dirname "$0")/lib/debian-source.sh"

target_dir=${VESK_CROSS_HTTPLIB_DIR:-/usr/local/share/vesk-cross}
target="$target_dir/httplib.h"
[ -s "$target" ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

version=$(dpkg-query -W -f='${source:Version}' libcpp-httplib-dev)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fetch_debian_source cpp-httplib "$version" "$work"
upstream="$work/source"
"${sudo_cmd[@]}" mkdir -p "$target_dir"
"${sudo_cmd[@]}" install -m 644 "$upstream/httplib.h" "$target"
"${sudo_cmd[@]}" install -m 644 "$upstream/LICENSE" "$target_dir/httplib.LICENSE"
echo "cpp-httplib $source_version (whole header) installed in $target_dir"

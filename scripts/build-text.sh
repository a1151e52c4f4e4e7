#!/usr/bin/env bash
# Prints the build text a configured build folder's programs show (the status bar, the first
# activity line), read from the header the build makes.
#
# usage: build-text.sh BUILD_DIR
set -euo pipefail
header="${1:?build folder}/generated/app/StationVersion.h"
text="$(sed -n 's/^#define VESK_BUILD_TEXT "\(.*\)"$/\1/p' "$header")"
[ -n "$text" ] || { echo "no build text in $header" >&2; exit 1; }
echo "$text"

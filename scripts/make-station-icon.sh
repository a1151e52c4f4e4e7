#!/usr/bin/env bash
# Draws the supervisor's icon, a truck on a weighbridge with its weight display, and writes it
# at 16, 32 and 48 pixels into src/app/win32/station.ico (needs ImageMagick's convert).
# The .ico is committed; run this again only to change the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
out="src/app/win32/station.ico"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Drawn once at 256 px and scaled down, so every size is smoothed the same way.
convert -size 256x256 xc:none \
    -fill '#1F5FAF' -draw 'roundrectangle 6,6 250,250 44,44' \
    -fill '#0B2545' -draw 'rectangle 148,28 232,84' \
    -fill '#39E75F' -draw 'rectangle 160,42 220,70' \
    -fill '#FFB000' -draw 'rectangle 30,92 148,178' \
    -fill '#FFFFFF' -draw 'polygon 154,178 154,112 196,112 226,146 226,178' \
    -fill '#1F5FAF' -draw 'polygon 166,122 192,122 212,144 166,144' \
    -fill '#E6E6E6' -draw 'rectangle 18,192 238,212' \
    -fill '#9AA5B1' -draw 'rectangle 30,212 54,232' -draw 'rectangle 202,212 226,232' \
    -fill '#1A1A1A' -draw 'circle 66,184 66,200' -draw 'circle 190,184 190,200' \
    "$work/station-256.png"

for size in 16 32 48; do
    convert "$work/station-256.png" -filter Lanczos -resize "${size}x${size}" \
        "$work/station-$size.png"
done
convert "$work/station-16.png" "$work/station-32.png" "$work/station-48.png" "$out"
echo "wrote $out"

#!/usr/bin/env bash
# Sets up everything and runs every test: the Linux developer preset (warnings as errors,
# AddressSanitizer and UndefinedBehaviorSanitizer), a short run of every fuzz target, the
# Debian package, then the Windows build and installer under Wine, then the formatting check.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev -j2
scripts/fuzz.sh 30
scripts/test-packages.sh
scripts/test-windows.sh
scripts/check-format.sh

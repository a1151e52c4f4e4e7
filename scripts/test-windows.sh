#!/usr/bin/env bash
# Builds the Windows x64 programs and tests with MinGW-w64 and runs the tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset windows-x64
cmake --build --preset windows-x64
ctest --preset windows-x64 -j2

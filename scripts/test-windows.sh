#!/usr/bin/env bash
# Cross-builds the Windows plug-in and its tests with MinGW-w64 (preset
# `windows`) and runs them under Wine: the console tests headless, the editor's
# on a private Xvfb (see scripts/wine-run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
echo "== windows"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "${jobs}"

# One Wine session for the whole run, ended however the run ends.
export WINEPREFIX="${PWD}/build/windows/wine"
trap 'scripts/wine-run.sh --stop' EXIT
scripts/wine-run.sh --start
ctest --preset windows -j "${jobs}"

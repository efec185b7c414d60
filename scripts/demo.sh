#!/usr/bin/env bash
# Builds the plug-in and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

# Until the plug-in renders audio through a host, show what the engine costs.
./build/default/bench/tarvo_bench

#!/usr/bin/env bash
# Builds the plug-in, installs it where CLAP hosts look on Linux (~/.clap) and
# renders the built-in demo through it: a short saw bass line at 120 BPM,
# written out dry and processed so the two can be compared.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tarvo_clap tarvo-render

mkdir -p "${HOME}/.clap"
install -m 0644 build/default/Tarvo.clap "${HOME}/.clap/Tarvo.clap"
echo "installed ${HOME}/.clap/Tarvo.clap"

mkdir -p out
./build/default/tools/tarvo-render/tarvo-render -y --plugin "${HOME}/.clap/Tarvo.clap" "$@" out/tarvo-demo.wav
echo "listen: out/tarvo-demo-dry.wav (dry) and out/tarvo-demo.wav (through Tarvo)"

#!/usr/bin/env bash
# Builds the plug-in, installs it where CLAP hosts look on Linux (~/.clap) and
# renders the built-in demo through it: a short saw bass line at 120 BPM,
# written out dry and processed so the two can be compared.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what the Linux plug-in and the renderer need; the test command installs the rest.
bash scripts/install-deps.sh --plugin
# Built as released: optimised, stripped, without tests (preset `plugin`).
cmake --preset plugin >/dev/null
cmake --build --preset plugin -j "$(nproc)" --target tarvo_clap_stripped tarvo-render

mkdir -p "${HOME}/.clap"
install -m 0644 build/plugin/stripped/Tarvo.clap "${HOME}/.clap/Tarvo.clap"
echo "installed ${HOME}/.clap/Tarvo.clap"

mkdir -p out
./build/plugin/tools/tarvo-render/tarvo-render -y --plugin "${HOME}/.clap/Tarvo.clap" "$@" --demo out/tarvo-demo.wav
echo "listen: out/tarvo-demo-dry.wav (dry) and out/tarvo-demo.wav (through Tarvo)"

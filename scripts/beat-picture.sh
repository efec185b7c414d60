#!/usr/bin/env bash
# Renders the built-in demo through the built plug-in at its default settings (120 BPM,
# rate 1/8 on harmonic 4) and draws docs/beat.png from the two files: the level of
# harmonic 4 of every note, dry and through Tarvo, against the eighth-note grid.
# BUILD_DIR picks another build folder than the default preset's.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's own Python, with its numpy and matplotlib.
python=/usr/bin/python3
packages=(python3 python3-numpy python3-matplotlib)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

build="${BUILD_DIR:-build/default}"
if [ -z "${BUILD_DIR:-}" ]; then
  cmake --preset default >/dev/null
else
  cmake --preset default -B "$build" >/dev/null
fi
cmake --build "$build" --target tarvo_clap tarvo-render

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tools/tarvo-render/tarvo-render" --plugin "$build/Tarvo.clap" --rate 48000 --tempo 120 \
  --set rate=1/8 --set harmonic=4 --demo "$work/demo.wav" >/dev/null
"$python" scripts/beat_picture.py "$work/demo-dry.wav" "$work/demo.wav" docs/beat.png \
  --tempo 120 --rate 1/8 --harmonic 4 --beats 0:16
echo "wrote docs/beat.png"

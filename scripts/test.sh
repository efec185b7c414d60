#!/usr/bin/env bash
# Builds and runs the whole test suite: the release-with-assertions build, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# packager's plain Release build with the plug-in's tests against the stripped
# .clap, the cross-thread tests under ThreadSanitizer, the Windows build under
# Wine, and the release archives.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
for preset in default debug-asan; do
  echo "== ${preset}"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}"
done

# The hostile-host soak (tools/tarvo-soak) under AddressSanitizer and
# UndefinedBehaviorSanitizer: audio and main thread at once, then in lockstep,
# each from a fresh seed that it prints with any failure.
echo "== soak (debug-asan)"
bash scripts/soak.sh --preset debug-asan --seconds 20
bash scripts/soak.sh --preset debug-asan --seconds 10 --lockstep

# What `cmake -S . -B b -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build b`
# builds, with warnings as errors so that it stays warning-free; its tests load
# the stripped Tarvo.clap that the release archives carry.
echo "== release"
cmake --preset release >/dev/null
cmake --build --preset release -j "${jobs}"
ctest --preset release -j "${jobs}"

echo "== tsan (threads only)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "${jobs}" --target tarvo_shell_test tarvo_clap tarvo-soak
ctest --preset tsan -R 'StatusQueue'
# Every race between the host's audio and main threads the soak can provoke.
bash scripts/soak.sh --preset tsan --seconds 30

# About three minutes on two cores from a clean tree: build, Wine's start and the tests.
bash scripts/test-windows.sh

# The archives, from the release build above and a Windows Release build; the
# script lists each archive and checks what it holds.
bash scripts/package.sh

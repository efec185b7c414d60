#!/usr/bin/env bash
# Builds and runs the whole test suite: the packager's plain Release build with
# the plug-in's tests against the stripped .clap the archives carry, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer (where assertions
# are on), the cross-thread tests under ThreadSanitizer, the Windows build as
# released under Wine, and the release archives from those builds. Four builds
# in all; on two cores it takes about a quarter of an hour.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The house style (.clang-format), before anything is built.
bash scripts/check-format.sh

jobs=$(nproc)

# What `cmake -S . -B b -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build b`
# builds, with warnings as errors so that it stays warning-free; its tests load
# the stripped Tarvo.clap that the release archives carry.
echo "== release"
cmake --preset release >/dev/null
cmake --build --preset release -j "${jobs}"
ctest --preset release -j "${jobs}"

echo "== debug-asan"
cmake --preset debug-asan >/dev/null
cmake --build --preset debug-asan -j "${jobs}"
ctest --preset debug-asan -j "${jobs}"

# The hostile-host soak (tools/tarvo-soak) under AddressSanitizer and
# UndefinedBehaviorSanitizer: audio and main thread at once, then in lockstep,
# each from a fresh seed that it prints with any failure.
echo "== soak (debug-asan)"
bash scripts/soak.sh --preset debug-asan --seconds 20
bash scripts/soak.sh --preset debug-asan --seconds 10 --lockstep

echo "== tsan (threads only)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "${jobs}" --target tarvo_model_test tarvo_clap tarvo-soak
ctest --preset tsan -R 'StatusQueue'
# Every race between the host's audio and main threads the soak can provoke.
bash scripts/soak.sh --preset tsan --seconds 30

# The Windows build as released, and its tests under Wine.
bash scripts/test-windows.sh

# The archives, from the two release builds above; the script lists each archive
# and checks what it holds.
bash scripts/package.sh

#!/usr/bin/env bash
# Builds and runs the whole test suite: the release-with-assertions build, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# cross-thread tests under ThreadSanitizer, and the Windows build under Wine.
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

echo "== tsan (threads only)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "${jobs}" --target tarvo_shell_test
ctest --preset tsan -R 'StatusQueue'

# About three minutes on two cores from a clean tree: build, Wine's start and the tests.
bash scripts/test-windows.sh

#!/usr/bin/env bash
# Checks every C and C++ file against .clang-format; with --fix, rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(--dry-run --Werror)
if [ "${1:-}" = "--fix" ]; then
  mode=(-i)
fi
git ls-files -z '*.c' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format "${mode[@]}"

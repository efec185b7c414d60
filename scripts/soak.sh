#!/usr/bin/env bash
# Soaks Tarvo.clap or Tarvo.vst3 in a hostile host (tools/tarvo-soak) for as long
# as asked: builds the plug-in and the soak tool with a CMake preset, then runs the
# soak on that plug-in, the audio thread and the main thread at once unless
# --lockstep is given.
#
#   soak.sh [--preset NAME] [--build-dir DIR] [--format F] [--seconds N] [--seed N]
#           [--lockstep] [-- ARGS]
#
#   --preset     debug-asan (AddressSanitizer and UndefinedBehaviorSanitizer, the
#                default), tsan (ThreadSanitizer) or default (optimised, the most
#                blocks per second)
#   --build-dir  where to build (default: the preset's own folder, build/<preset>)
#   --format     clap (Tarvo.clap, the default) or vst3 (the Tarvo.vst3 bundle,
#                driven through the VST3 calls)
#   --seconds    how long to soak (default 600)
#   --seed       the seed (default: a fresh one, which the soak prints first)
#   --lockstep   one thread plays both, and the seed decides every interleaving,
#                so a run repeats exactly
#   -- ARGS      passed on to tarvo-soak (see tarvo-soak --help, --list-actions);
#                --plugin PATH soaks another plug-in than the one built
#
# A failed check prints the seed and the command that repeats the run; a
# sanitizer report ends the run at once.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

preset=debug-asan
build_dir=""
format=clap
seconds=600
soak_args=()
while [ $# -gt 0 ]; do
  case "$1" in
  --preset) [ $# -ge 2 ] || usage; preset="$2"; shift 2 ;;
  --build-dir) [ $# -ge 2 ] || usage; build_dir="$2"; shift 2 ;;
  --format) [ $# -ge 2 ] || usage; format="$2"; shift 2 ;;
  --seconds) [ $# -ge 2 ] || usage; seconds="$2"; shift 2 ;;
  --seed) [ $# -ge 2 ] || usage; soak_args+=(--seed "$2"); shift 2 ;;
  --lockstep) soak_args+=(--lockstep); shift ;;
  --) shift; soak_args+=("$@"); break ;;
  *) usage ;;
  esac
done
case "${preset}" in
default | debug-asan | tsan) ;;
*) echo "soak.sh: the preset is default, debug-asan or tsan, not '${preset}'" >&2; exit 2 ;;
esac
case "${format}" in
clap) plugin_target=tarvo_clap; plugin=Tarvo.clap ;;
vst3) plugin_target=tarvo_vst3; plugin=Tarvo.vst3 ;;
*) echo "soak.sh: the format is clap or vst3, not '${format}'" >&2; exit 2 ;;
esac
build_dir="${build_dir:-build/${preset}}"

bash scripts/install-deps.sh
cmake --preset "${preset}" -B "${build_dir}" >/dev/null
cmake --build "${build_dir}" -j "$(nproc)" --target "${plugin_target}" tarvo-soak

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
# The soak loads the plug-in it is given, this build's; a --plugin among ARGS comes later
# and wins.
exec "${build_dir}/tools/tarvo-soak/tarvo-soak" --plugin "${build_dir}/${plugin}" --seconds "${seconds}" \
  ${soak_args[@]+"${soak_args[@]}"}

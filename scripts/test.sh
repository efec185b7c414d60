#!/usr/bin/env bash
# Builds and runs the whole test suite: the house style, the packager's plain
# Release build with the tests of the stripped Tarvo.clap and Tarvo.vst3 the
# archives carry, Tarvo.vst3 and Tarvo.clap in real DAWs (Ardour headless,
# Qtractor under Xvfb and under valgrind), every test
# under AddressSanitizer and UndefinedBehaviorSanitizer (assertions on), the
# hostile-host soak of both formats, the cross-thread tests under
# ThreadSanitizer, the Windows build as released with its tests under Wine, and
# the release archives, the Windows installer and the Debian package from the two
# release builds, each installed and run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The house style (.clang-format), before anything is built.
bash scripts/check-format.sh

jobs=$(nproc)

# The packager's Release build, with warnings as errors so that it stays
# warning-free: the plug-in in both formats, the tools and the benchmarks, and
# the tests of what a release carries (label "shipped": they load the stripped
# Tarvo.clap and Tarvo.vst3 the archives hold, and check their exports and
# notices and what cmake --install puts in a package). The other tests run in
# the two builds below; the Windows one builds them at the same optimisation.
echo "== release"
cmake --preset release >/dev/null
cmake --build --preset release -j "${jobs}" --target \
  tarvo_clap_stripped tarvo_vst3_stripped tarvo-render tarvo_render_man_page tarvo-soak tarvo_bench \
  tarvo_binary_test tarvo_vst3_bundle_test tarvo_editor_test ardour_session_check \
  qtractor_session_check qtractor_alsa_seq qtractor_rdtscp_stand_in qtractor_grid_recorder
ctest --preset release -j "${jobs}" -L shipped
# The shipped Tarvo.vst3 in Debian's Ardour, headless: scanned, in a session with
# a bass track, saved, reopened and exported, held against tarvo-render's render
# through Tarvo.clap. The shipped Tarvo.clap in Debian's Qtractor, with its GUI
# under Xvfb and JACK's dummy driver: played, its editor opened and closed, saved,
# reopened with its state intact; once more under valgrind's memcheck.
ctest --preset release -L daw --output-on-failure

echo "== debug-asan"
cmake --preset debug-asan >/dev/null
cmake --build --preset debug-asan -j "${jobs}"
ctest --preset debug-asan -j "${jobs}"

# The hostile-host soak (tools/tarvo-soak) under AddressSanitizer and
# UndefinedBehaviorSanitizer, as a CLAP and as a VST3 host: audio and main (UI)
# thread at once, then in lockstep, each from a fresh seed that it prints with
# any failure.
echo "== soak (debug-asan)"
bash scripts/soak.sh --preset debug-asan --seconds 20
bash scripts/soak.sh --preset debug-asan --seconds 10 --lockstep
bash scripts/soak.sh --preset debug-asan --format vst3 --seconds 20
bash scripts/soak.sh --preset debug-asan --format vst3 --seconds 10 --lockstep

echo "== tsan (threads only)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "${jobs}" --target tarvo_model_test tarvo_clap tarvo_vst3 tarvo-soak
ctest --preset tsan -R 'StatusQueue'
# Every race between the host's audio and main threads the soak can provoke.
bash scripts/soak.sh --preset tsan --seconds 30
bash scripts/soak.sh --preset tsan --format vst3 --seconds 30

# The Windows build as released, and its tests under Wine.
bash scripts/test-windows.sh

# The archives, the installer and the .deb, from the two release builds above; the
# script lists each archive and checks what it holds.
bash scripts/package.sh
# The installer under Wine in a fresh prefix and the .deb (lintian, its tree, Tarvo run
# from it).
bash scripts/test-packages.sh

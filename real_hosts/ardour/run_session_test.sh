#!/usr/bin/env bash
# Tarvo.vst3 in a real DAW: Debian's Ardour 7, with no GUI and no sound card.
#
#   run_session_test.sh VST3_BUNDLE CLAP TARVO_RENDER CHECKER SESSION_LUA
#
# 1. Ardour's VST3 scanner scans the bundle.
# 2. Ardour's Lua host makes a session: a stereo track playing a bass, Tarvo on it, some
#    of Tarvo's parameters set through Ardour, saved.
# 3. A new Lua run reopens it: the bass is on the track and Tarvo's parameters and state
#    are as saved.
# 4. ardour7-export renders the session, and the export is held against tarvo-render's
#    render of the same bass through Tarvo.clap with the same settings.
#
# Everything happens in a temporary folder that is also Ardour's home, so nothing of the
# user's is read or written, and it is removed at the end. Each step's output is kept and
# shown when the step fails. Exits 77 (skipped) when Ardour is not installed.
set -uo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 VST3_BUNDLE CLAP TARVO_RENDER CHECKER SESSION_LUA" >&2
  exit 2
fi
bundle=$1 clap=$2 render=$3 checker=$4 session_lua=$5

ardour_libs=/usr/lib/ardour7
scanner=$ardour_libs/ardour-vst3-scanner
for tool in ardour7-lua ardour7-export; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool not found; Debian's ardour package (scripts/install-deps.sh) provides it"
    exit 77
  fi
done
if [ ! -x "$scanner" ]; then
  echo "SKIPPED: $scanner not found; Debian's ardour package (scripts/install-deps.sh) provides it"
  exit 77
fi
for f in "$bundle" "$clap" "$render" "$checker" "$session_lua"; do
  if [ ! -e "$f" ]; then
    echo "FAIL: $f does not exist (build tarvo_vst3, tarvo_clap, tarvo-render and ardour_session_check)"
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# Ardour keeps its configuration, plug-in caches and recent-session list under these.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME" "$work/logs"
# No sound card and no JACK: the Lua host runs Ardour's dummy backend by itself.
unset JACK_DEFAULT_SERVER JACK_START_SERVER

# step NAME COMMAND...: runs a step with its output in logs/NAME, shown if it fails or
# does not finish within a minute. session.lua's last line is "done" when all went well:
# Ardour's Lua host does not always exit non-zero on an error in a script.
step() {
  local name=$1
  shift
  echo "== $name"
  timeout --kill-after=10 60 "$@" >"$work/logs/$name" 2>&1
  local status=$?
  if [ $status -ne 0 ]; then
    cat "$work/logs/$name"
    [ $status -eq 124 ] && echo "FAIL: $name did not finish within 60 s"
    echo "FAIL: $name exited with status $status"
    exit 1
  fi
}
show() { grep -E "$2" "$work/logs/$1" || true; }
# expect NAME PATTERN MESSAGE: the step's output has a line matching PATTERN, or it is shown
# and the test fails with MESSAGE.
expect() {
  grep -qE "$2" "$work/logs/$1" && return
  cat "$work/logs/$1"
  echo "FAIL: $3"
  exit 1
}

# Ardour looks for VST3 bundles in ~/.vst3 and in the system folders only, and a session
# without its GUI sees only plug-ins whose scan is cached under the path it finds them
# at: the bundle is copied into the private home and scanned there. The cache counts as
# up to date only if it is newer, to the second, than the module; the copy is dated in
# the past so that a scan in the same second as the copy is not taken for a stale one.
mkdir -p "$HOME/.vst3"
cp -R "$bundle" "$HOME/.vst3/Tarvo.vst3"
find "$HOME/.vst3/Tarvo.vst3" -type f -exec touch -d "@$(($(date +%s) - 3600))" {} +
step scan env LD_LIBRARY_PATH=$ardour_libs "$scanner" -f -v "$HOME/.vst3/Tarvo.vst3"
show scan "Found Plugin|Saved VST3"
expect scan "Found Plugin: Tarvo" "Ardour's scanner did not find Tarvo in the bundle"

# Tarvo's settings, twice: as Ardour sets them (labels and plain values, what its generic
# controls show) and as tarvo-render sets them (ids and the plug-in's own text). Harmonic
# 2 of the note A1 beats once a quarter note at full depth; the output level is lowered
# so that a setting lost on the way shows in the level too.
ardour_settings="Pitch source=2;Note=33;Rate=2;Harmonic=2;Depth=100;Low cut=0;Output=-2"
render_settings=(--set source=Note --set note=A1 --set rate=1/4 --set harmonic=2 --set "depth=100 %"
  --set "low_cut=0 Hz" --set "output=-2 dB")
tempo=120

bass=$work/bass.wav
step bass "$checker" bass "$bass"
frames=$("$checker" frames "$bass") || {
  echo "FAIL: cannot read $bass"
  exit 1
}

session=$work/session
step create ardour7-lua "$session_lua" create "$session" bassline "$bass" "$frames" "$ardour_settings"
expect create "^done$" "the session was not made"
show create "^(inserted|set) "

step reopen ardour7-lua "$session_lua" check "$session" bassline "$bass" "$frames" "$ardour_settings"
expect reopen "^done$" "the reopened session is not as saved"
show reopen "^(region|session range|latency|state|.* after reopening)"
latency=$(sed -n 's/^latency \([0-9][0-9]*\)$/\1/p' "$work/logs/reopen")
if [ -z "$latency" ]; then
  cat "$work/logs/reopen"
  echo "FAIL: Ardour did not say Tarvo's latency"
  exit 1
fi

step export ardour7-export -b float -o "$work/ardour.wav" "$session" bassline
[ -s "$work/ardour.wav" ] || {
  cat "$work/logs/export"
  echo "FAIL: ardour7-export wrote nothing"
  exit 1
}

# Ardour 7 tells a plug-in with latency the song position its output is heard at, which
# is the position of the audio it is handed less the latency (tarvo-render, like the
# engine's tests, gives the position of the audio handed in): tarvo-render starts the
# song that much earlier to give Tarvo.clap what Ardour gives Tarvo.vst3. The comparison
# shows how far that puts the beat from the song's grid. The session's range, and so the
# export, runs a second past the bass.
position=$(awk -v l="$latency" -v t="$tempo" 'BEGIN { printf "%.12f", -l / (48000 * 60 / t) }')
step render "$render" --plugin "$clap" --tempo "$tempo" --position="$position" --tail 1 "${render_settings[@]}" \
  "$bass" "$work/render.wav"

step compare "$checker" compare "$bass" "$work/ardour.wav" "$work/render.wav" "$latency"
cat "$work/logs/compare"

#!/usr/bin/env bash
# Tarvo.vst3 in a real DAW: Debian's Ardour 7, with no GUI and no sound card.
#
#   run_session_test.sh VST3_BUNDLE CLAP TARVO_RENDER CHECKER SESSION_LUA
#
# 1. Ardour's VST3 scanner scans the bundle.
# 2. Ardour's Lua host makes a session at 48 kHz and 120 BPM: a stereo track playing a bass,
#    Tarvo on it, some of Tarvo's parameters set through Ardour, saved.
# 3. A new Lua run reopens it: the bass is on the track and Tarvo's parameters and state
#    are as saved.
# 4. ardour7-export renders the session. Ardour gives a plug-in the song position of its
#    output; Tarvo's Host timing Auto knows Ardour by its name and puts the beat on the song's
#    grid. The export is held against that grid and against tarvo-render's render of the
#    same bass through Tarvo.clap, with the same settings, playing a host that gives the
#    output's position under Ardour's name.
# 5. The same at a second tempo (a copy of the session with its tempo changed) and in a
#    session made at 44.1 kHz.
# 6. The first session with Tarvo's Host timing set to Input in its saved state: exported,
#    the beat is one latency late, on the grid of the position Ardour gives.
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
# does not finish within two minutes (an export takes seconds, but has taken over a minute
# on a busy machine). session.lua's last line is "done" when all went well: Ardour's Lua
# host does not always exit non-zero on an error in a script.
step() {
  local name=$1
  shift
  echo "== $name"
  timeout --kill-after=10 120 "$@" >"$work/logs/$name" 2>&1
  local status=$?
  if [ $status -ne 0 ]; then
    cat "$work/logs/$name"
    [ $status -eq 124 ] && echo "FAIL: $name did not finish within 120 s"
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

# make_session RATE [NAME]: a session at RATE playing a bass written at RATE, in
# $work/session-NAME (NAME is RATE unless given).
make_session() {
  local rate=$1 name=${2:-$1} bass=$work/bass-$1.wav frames
  step "bass-$name" "$checker" bass "$bass" "$rate"
  frames=$("$checker" frames "$bass") || {
    echo "FAIL: cannot read $bass"
    exit 1
  }
  step "create-$name" ardour7-lua "$session_lua" create "$work/session-$name" bassline "$bass" "$frames" \
    "$ardour_settings" "$rate"
  expect "create-$name" "^done$" "the session at $rate Hz was not made"
  show "create-$name" "^(inserted|set) "
}

# export_session NAME SESSION_DIR WAV: ardour7-export renders the session into WAV. Its
# headless export now and then stalls before its first block (seen on a busy machine and
# once on a quiet one, in sessions that exported in seconds before and after): a stalled
# export is started once more, and a second stall fails the test.
export_session() {
  local name=$1 dir=$2 wav=$3 status
  echo "== export-$name"
  for attempt in 1 2; do
    timeout --kill-after=10 120 ardour7-export -b float -o "$wav" "$dir" bassline >"$work/logs/export-$name" 2>&1
    status=$?
    [ $status -eq 124 ] && [ $attempt -eq 1 ] && {
      echo "export-$name stalled for 120 s; starting it once more"
      rm -f "$wav"
      continue
    }
    break
  done
  if [ $status -ne 0 ]; then
    cat "$work/logs/export-$name"
    [ $status -eq 124 ] && echo "FAIL: export-$name did not finish within 120 s, twice"
    echo "FAIL: export-$name exited with status $status"
    exit 1
  fi
}

# export_and_check NAME SESSION_DIR RATE TEMPO: exports the session and holds the export
# against the song's grid and tarvo-render's render playing Ardour.
export_and_check() {
  local name=$1 dir=$2 rate=$3 tempo=$4
  export_session "$name" "$dir" "$work/$name.wav"
  [ -s "$work/$name.wav" ] || {
    cat "$work/logs/export-$name"
    echo "FAIL: ardour7-export wrote nothing"
    exit 1
  }
  # The session's range, and so the export, runs a second past the bass.
  step "render-$name" "$render" --plugin "$clap" --output-position --host-name Ardour --tempo "$tempo" --tail 1 \
    "${render_settings[@]}" "$work/bass-$rate.wav" "$work/$name-render.wav"
  # Tarvo's latency at this rate, as tarvo-render was told it.
  local latency
  latency=$(sed -n 's/^ *latency *\([0-9][0-9]*\) frames.*/\1/p' "$work/logs/render-$name")
  echo "== compare $name ($rate Hz, $tempo BPM, Host timing Auto)"
  step "compare-$name" "$checker" compare "$work/bass-$rate.wav" "$work/$name.wav" "$work/$name-render.wav" \
    "$latency" "$tempo"
  cat "$work/logs/compare-$name"
}

make_session 48000
session=$work/session-48000
step reopen ardour7-lua "$session_lua" check "$session" bassline "$work/bass-48000.wav" \
  "$("$checker" frames "$work/bass-48000.wav")" "$ardour_settings"
expect reopen "^done$" "the reopened session is not as saved"
show reopen "^(region|session range|latency|state|.* after reopening)"
latency=$(sed -n 's/^latency \([0-9][0-9]*\)$/\1/p' "$work/logs/reopen")
if [ -z "$latency" ]; then
  cat "$work/logs/reopen"
  echo "FAIL: Ardour did not say Tarvo's latency"
  exit 1
fi

# The second tempo: a session of its own, its one tempo changed before Ardour opened it
# again. The bass keeps its place in time; the grid moves.
second_tempo=93
make_session 48000 tempo
sed -i "s/<Tempo npm=\"120\" enpm=\"120\"/<Tempo npm=\"$second_tempo\" enpm=\"$second_tempo\"/" \
  "$work/session-tempo/bassline.ardour"
grep -q "<Tempo npm=\"$second_tempo\"" "$work/session-tempo/bassline.ardour" || {
  echo "FAIL: the session file has no tempo of 120 BPM to change"
  exit 1
}

export_and_check "48k-120" "$session" 48000 120
export_and_check "48k-$second_tempo" "$work/session-tempo" 48000 "$second_tempo"

make_session 44100
export_and_check "44k-120" "$work/session-44100" 44100 120

# Host timing Input, set in the first session's saved state: the old offset, one latency.
step set-input "$checker" set-host-timing "$session/bassline.ardour" input
export_session input "$session" "$work/input.wav"
echo "== timing with Host timing Input (48000 Hz, 120 BPM)"
step timing-input "$checker" timing "$work/bass-48000.wav" "$work/input.wav" "$latency" 120 input
cat "$work/logs/timing-input"

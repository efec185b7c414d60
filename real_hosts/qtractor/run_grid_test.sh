#!/usr/bin/env bash
# Tarvo's beat on the song's grid in Debian's Qtractor 0.9, with the track's plug-in latency
# compensation on, under a private Xvfb and a private JACK server on the dummy driver.
#
#   run_grid_test.sh CLAP CHECKER ALSA_SEQ_STAND_IN RECORDER
#
# For Host timing Auto and then Input, saved in Tarvo's state in the project:
# 1. The checker writes a bass, Tarvo's state (harmonic 2 of A1 beating once a quarter note)
#    and a project with latency compensation on.
# 2. Qtractor opens it; the recorder (grid_recorder.cpp), a JACK client of the test's own,
#    takes Qtractor's master output, and the JACK transport, which Qtractor follows, plays
#    from the song's start. The recorder lays each period down at the frames the transport
#    gives for it.
# 3. The checker finds the whole periods by which Qtractor's playhead leads the transport
#    from where the bass (at the song's start) lies in the recording, and times the beat
#    against the song's grid: with Auto it lies on it (within 1.5 ms); with Input, Tarvo's
#    old reading of Qtractor's position, one latency late.
#
# Qtractor saves (SIGUSR1) and quits (SIGTERM) after each run. Everything
# happens in a temporary folder that is also Qtractor's home, removed at the end with the X
# and JACK servers. Exits 77 (skipped) when Qtractor, JACK or Xvfb is not installed.
set -uo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 CLAP CHECKER ALSA_SEQ_STAND_IN RECORDER" >&2
  exit 2
fi
clap=$1 checker=$2 seq_stand_in=$3 recorder=$4

for tool in qtractor jackd jack_wait jack_transport jack_lsp Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool not found; scripts/install-deps.sh installs it (Debian's qtractor, jackd2, xvfb)"
    exit 77
  fi
done
for f in "$clap" "$checker" "$seq_stand_in" "$recorder"; do
  if [ ! -e "$f" ]; then
    echo "FAIL: $f does not exist (build tarvo_clap, qtractor_session_check, qtractor_alsa_seq and qtractor_grid_recorder)"
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-qtractor-grid.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME/.config/rncbc.org" "$work/logs" "$work/project"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cat >"$HOME/.config/rncbc.org/Qtractor.conf" <<CONF
[AutoSave]
Enabled=false

[Options]
Display\\StdoutCapture=false
CONF

fail() {
  local f
  for f in "$work"/logs/qtractor-*; do
    [ -s "$f" ] || continue
    echo "---- ${f##*/}"
    tail -n 60 "$f"
  done
  echo "FAIL: $*"
  exit 1
}

step() {
  local name=$1
  shift
  echo "== $name"
  timeout --kill-after=10 90 "$@" >"$work/logs/$name" 2>&1
  local status=$?
  cat "$work/logs/$name"
  [ $status -eq 124 ] && echo "FAIL: $name did not finish within 90 s"
  [ $status -eq 0 ] || fail "$name exited with status $status"
}

qtractor_pid=
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || fail "$what within $seconds s"
    if [ -n "$qtractor_pid" ] && ! kill -0 "$qtractor_pid" 2>/dev/null; then
      wait "$qtractor_pid"
      fail "$what: Qtractor exited with status $?"
    fi
    sleep 0.5
  done
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/logs/xvfb" 2>&1 &
pids+=("$!")
wait_for 20 "Xvfb did not start" test -s "$work/display"
DISPLAY=:$(cat "$work/display")
export DISPLAY

rate=48000
export JACK_DEFAULT_SERVER=tarvo-qtractor-grid-$$ JACK_NO_START_SERVER=1
jackd --no-realtime -d dummy -r $rate -p 1024 >"$work/logs/jackd" 2>&1 &
pids+=("$!")
wait_for 20 "jackd did not start" jack_wait --check

settings="Pitch source=Note;Note=A1;Rate=1/4;Harmonic=2;Depth=100 %;Low cut=20 Hz;Output=-2 dB"
step bass "$checker" bass "$work/project/bass.wav" --rate $rate
step state "$checker" state "$clap" "$work/auto.state" "$settings"
cp "$work/auto.state" "$work/input.state"
step host-timing "$checker" host-timing "$work/input.state" input

saved_since() { [ "$(stat -c %Y "$2")" -gt "$1" ]; }
qtractor_ports() { jack_lsp | grep -q '^Qtractor:Master/out_2$'; }

# play TIMING: the project with Tarvo's state on TIMING, played from the song's start and
# recorded by song position, then its beat timed.
play() {
  local timing=$1
  local project=$work/project/$timing.qtr
  step "project-$timing" "$checker" project "$project" "$clap" "$work/$timing.state" "$work/project/bass.wav" \
    --rate $rate --latency-compensation
  echo "== $timing: Qtractor opens the project"
  LD_PRELOAD=$seq_stand_in qtractor "$project" >"$work/logs/qtractor-$timing" 2>&1 &
  qtractor_pid=$!
  pids+=("$qtractor_pid")
  wait_for 40 "Qtractor's audio engine did not start" qtractor_ports
  # Qtractor has its project loaded once its ports are up; the track's plug-ins settle a
  # moment later.
  sleep 2
  jack_transport <<<"locate 0" >/dev/null 2>&1
  "$recorder" "$work/$timing.wav" 7.5 Qtractor:Master/out_1 Qtractor:Master/out_2 >"$work/logs/recorder-$timing" 2>&1 &
  local recorder_pid=$!
  pids+=("$recorder_pid")
  wait_for 20 "the recorder did not start" grep -q ready "$work/logs/recorder-$timing"
  jack_transport <<<"play" >/dev/null 2>&1
  wait "$recorder_pid"
  local status=$?
  jack_transport <<<"stop" >/dev/null 2>&1
  cat "$work/logs/recorder-$timing"
  [ $status -eq 0 ] || fail "the recorder exited with status $status"
  # Playing leaves the project modified, and SIGTERM would wait on a "save changes?" box:
  # SIGUSR1 saves it first (as a session manager asks Qtractor to).
  touch -d "@$(($(date +%s) - 10))" "$project"
  local before
  before=$(stat -c %Y "$project")
  kill -USR1 "$qtractor_pid"
  wait_for 30 "Qtractor did not save the project" saved_since "$before" "$project"
  sleep 1
  kill -TERM "$qtractor_pid"
  local end=$((SECONDS + 30))
  while kill -0 "$qtractor_pid" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "Qtractor did not quit within 30 s of SIGTERM"
    sleep 0.5
  done
  qtractor_pid=
  step "grid-$timing" "$checker" grid "$clap" "$work/project/bass.wav" "$work/$timing.wav" "$timing" --period 1024
}

play auto
play input
echo "PASS"

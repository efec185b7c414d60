#!/usr/bin/env bash
# Tarvo.clap in a real DAW: Debian's Qtractor 0.9, with its GUI under a private Xvfb and a
# private JACK server on the dummy driver (no sound card).
#
#   run_session_test.sh [--memcheck=RDTSCP_STAND_IN] CLAP CHECKER ALSA_SEQ_STAND_IN
#
# 1. The checker writes a bass, a state of Tarvo's with some parameters away from their
#    defaults, and a Qtractor project: an audio track playing the bass through Tarvo with
#    that state.
# 2. Qtractor opens the project; the transport plays it for a few seconds and Qtractor's
#    output is recorded (it must not be silent); Tarvo's editor is opened from the track's
#    plug-in list (a double-click, as a user opens it) and closed as a window manager's close
#    button closes it; Qtractor saves (SIGUSR1) and quits (SIGTERM) with exit status 0.
# 3. Tarvo's state in the saved project, loaded into Tarvo.clap, shows the parameters as set.
# 4. Qtractor opens the saved project again, saves it and quits; the state is still as set.
#
# With --memcheck, steps 1 to 3 run with Qtractor under valgrind's memcheck, and any invalid
# read, write or free it reports fails the test, whatever code it is in. RDTSCP_STAND_IN
# (rdtscp_stand_in.cpp) is preloaded too: it keeps valgrind from stopping Qtractor at start.
#
# Everything happens in a temporary folder that is also Qtractor's home, so nothing of the
# user's is read or written, and it is removed at the end, with the X server and the JACK
# server, also when the test is stopped. Each step's output is kept and shown when the step
# fails, with what Qtractor printed. Exits 77 (skipped) when Qtractor, JACK, Xvfb or
# xdotool (or, with --memcheck, valgrind) is not installed.
set -uo pipefail

memcheck=0 rdtscp_stand_in=
if [[ ${1:-} == --memcheck=?* ]]; then
  memcheck=1
  rdtscp_stand_in=${1#--memcheck=}
  shift
fi
if [ $# -ne 3 ]; then
  echo "usage: $0 [--memcheck=RDTSCP_STAND_IN] CLAP CHECKER ALSA_SEQ_STAND_IN" >&2
  exit 2
fi
clap=$1 checker=$2 seq_stand_in=$3

tools=(qtractor jackd jack_wait jack_transport jack_rec Xvfb xdotool)
[ $memcheck -eq 1 ] && tools+=(valgrind)
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool not found; scripts/install-deps.sh installs it (Debian's qtractor, jackd2, xvfb, xdotool, valgrind)"
    exit 77
  fi
done
for f in "$clap" "$checker" "$seq_stand_in" ${rdtscp_stand_in:+"$rdtscp_stand_in"}; do
  if [ ! -e "$f" ]; then
    echo "FAIL: $f does not exist (build tarvo_clap, qtractor_session_check, qtractor_alsa_seq and qtractor_rdtscp_stand_in)"
    exit 1
  fi
done

# How long Qtractor gets to come up and to go down: memcheck makes it start in about a
# minute on two cores.
if [ $memcheck -eq 1 ]; then
  start_wait=240 quit_wait=120
else
  start_wait=40 quit_wait=30
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-qtractor.XXXXXX")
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

# Qtractor keeps its configuration under ~/.config/rncbc.org. It is told to print to its
# standard output instead of capturing that into its messages window, to keep its messages
# in a file too, and not to auto-save.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME/.config/rncbc.org" "$work/logs" "$work/project"
mkdir -m 700 "$XDG_RUNTIME_DIR"
messages=$work/logs/qtractor-messages
cat >"$HOME/.config/rncbc.org/Qtractor.conf" <<EOF
[AutoSave]
Enabled=false

[Options]
Display\\StdoutCapture=false
Logging\\MessagesLog=true
Logging\\MessagesLogPath=$messages
EOF

# show_qtractor: what Qtractor printed and what it wrote in its messages window, and the
# windows it showed.
show_qtractor() {
  local f
  echo "---- windows"
  windows
  for f in "$work"/logs/qtractor-* "$work"/logs/valgrind-*; do
    [ -s "$f" ] || continue
    echo "---- ${f##*/}"
    # memcheck's log can be long; its errors are what matters.
    if [[ $f == */valgrind-* ]]; then
      grep -E -A25 "Invalid (read|write|free)|Mismatched free|Process terminating" "$f" | head -200
    else
      tail -n 100 "$f"
    fi
  done
}
fail() {
  show_qtractor
  echo "FAIL: $*"
  exit 1
}

# step NAME COMMAND...: runs a step with its output in logs/NAME, shown if it fails or does
# not finish within a minute.
step() {
  local name=$1
  shift
  echo "== $name"
  timeout --kill-after=10 60 "$@" >"$work/logs/$name" 2>&1
  local status=$?
  if [ $status -ne 0 ]; then
    cat "$work/logs/$name"
    [ $status -eq 124 ] && echo "FAIL: $name did not finish within 60 s"
    fail "$name exited with status $status"
  fi
}

# wait_for SECONDS WHAT COMMAND...: until COMMAND succeeds, or fails the test after SECONDS
# or when Qtractor, while it runs, exits.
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

# A private X server on a free display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/logs/xvfb" 2>&1 &
pids+=("$!")
wait_for 20 "Xvfb did not start" test -s "$work/display"
DISPLAY=:$(cat "$work/display")
export DISPLAY

# A private JACK server, named after this test so that it meets no other, on the dummy
# driver; no client may start one of its own.
rate=48000
export JACK_DEFAULT_SERVER=tarvo-qtractor-$$ JACK_NO_START_SERVER=1
jackd --no-realtime -d dummy -r $rate -p 1024 >"$work/logs/jackd" 2>&1 &
pids+=("$!")
wait_for 20 "jackd did not start" jack_wait --check

# The project: the bass, Tarvo's state and the .qtr, in one folder.
project=$work/project/tarvo.qtr
settings="Pitch source=Note;Note=A1;Rate=1/4;Harmonic=2;Depth=100 %;Output=-2 dB"
step bass "$checker" bass "$work/project/bass.wav" --rate $rate
step state "$checker" state "$clap" "$work/state" "$settings"
step project "$checker" project "$project" "$clap" "$work/state" "$work/project/bass.wav" --rate $rate
cp "$work/logs/state" "$work/expected-params"

# Qtractor's windows are found by title: the main window's is the project's path (with
# " [modified]" while it has unsaved changes), a plug-in editor's "PLUGIN - TRACK", each
# followed by a dash (an em dash, matched as any characters) and "Qtractor".
windows() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "$w $(xdotool getwindowname "$w" 2>/dev/null)"
  done
}
window_named() {
  local id name
  while read -r id name; do
    if [[ $name =~ $1 ]]; then
      echo "$id"
      return
    fi
  done < <(windows)
}
main_window() { window_named "^${project//./\\.}( \\[modified\\])? .+ Qtractor\$"; }
editor_window() { window_named '^Tarvo - Bass .+ Qtractor$'; }
have_main_window() { [ -n "$(main_window)" ]; }
have_editor() { [ -n "$(editor_window)" ]; }
no_editor() { [ -z "$(editor_window)" ]; }
unmodified() { [ -n "$(window_named "^${project//./\\.} [^[]+ Qtractor\$")" ]; }
qtractor_ports() { jack_lsp | grep -q '^Qtractor:Master/out_2$'; }

# start_qtractor NAME: Qtractor on the project, with the ALSA sequencer stand-in, until its
# main window shows the project and its audio engine has its ports.
start_qtractor() {
  local name=$1
  local command=(qtractor "$project") preload=$seq_stand_in
  if [ $memcheck -eq 1 ]; then
    preload=$seq_stand_in:$rdtscp_stand_in
    # Only memory errors are asked for: uninitialised values are checked in the plug-in's
    # own sanitizer builds, and in Qt and the X libraries they are many and not Tarvo's.
    command=(valgrind --tool=memcheck --undef-value-errors=no --leak-check=no --num-callers=30
      --suppressions="$(dirname "$0")/memcheck.supp" --log-file="$work/logs/valgrind-$name" "${command[@]}")
  fi
  echo "== $name: Qtractor opens the project"
  LD_PRELOAD=$preload "${command[@]}" >"$work/logs/qtractor-$name" 2>&1 &
  qtractor_pid=$!
  pids+=("$qtractor_pid")
  wait_for "$start_wait" "Qtractor did not show the project" have_main_window
  wait_for "$start_wait" "Qtractor's audio engine did not start" qtractor_ports
}

saved_since() { [ "$(stat -c %Y "$project")" -gt "$1" ]; }

# save_and_quit NAME: SIGUSR1 saves the project (as a session manager asks Qtractor to);
# then nothing is left unsaved and SIGTERM quits without a question.
save_and_quit() {
  local name=$1 status
  echo "== $name: Qtractor saves and quits"
  local before
  touch -d "@$(($(date +%s) - 10))" "$project"
  before=$(stat -c %Y "$project")
  kill -USR1 "$qtractor_pid"
  wait_for "$quit_wait" "Qtractor did not save the project" saved_since "$before"
  wait_for "$quit_wait" "Qtractor still has unsaved changes after saving" unmodified
  kill -TERM "$qtractor_pid"
  local end=$((SECONDS + quit_wait))
  while kill -0 "$qtractor_pid" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "Qtractor did not quit within $quit_wait s of SIGTERM"
    sleep 0.5
  done
  wait "$qtractor_pid"
  status=$?
  [ $status -eq 0 ] || fail "Qtractor exited with status $status"
}

# check_state NAME: Tarvo's state in the saved project is the one it was given.
check_state() {
  local name=$1
  step "$name-extract" "$checker" extract "$project" "$work/$name.state"
  step "$name-params" "$checker" params "$clap" "$work/$name.state"
  if ! diff -u "$work/expected-params" "$work/logs/$name-params" >"$work/logs/$name-diff"; then
    cat "$work/logs/$name-diff"
    fail "Tarvo's parameters in the project Qtractor saved ($name) are not as set (- set, + saved)"
  fi
  echo "Tarvo's state in the saved project: as set"
}

# memory_errors NAME: memcheck's invalid reads, writes and frees, wherever they are.
memory_errors() {
  local log=$work/logs/valgrind-$1
  [ -s "$log" ] || fail "memcheck wrote no log"
  local count
  count=$(grep -cE "Invalid (read|write|free)|Mismatched free" "$log")
  if [ "$count" -ne 0 ]; then
    fail "memcheck found $count invalid read(s), write(s) or free(s) in Qtractor with Tarvo"
  fi
  grep -E "ERROR SUMMARY" "$log" | tail -n 1
  echo "memcheck: no invalid read, write or free"
}

start_qtractor play
# Qtractor follows JACK's transport: play it, and record what Qtractor plays.
echo "== play: Qtractor plays the bass through Tarvo"
echo play | jack_transport >/dev/null 2>&1
step record jack_rec -f "$work/played.wav" -d 3 Qtractor:Master/out_1 Qtractor:Master/out_2
echo stop | jack_transport >/dev/null 2>&1
step peak "$checker" peak "$work/played.wav"
peak=$(cat "$work/logs/peak")
echo "peak of Qtractor's output: $peak dBFS"
awk -v p="$peak" 'BEGIN { exit !(p > -30) }' || fail "Qtractor's output was silent while it played"

# Tarvo's editor opens from the track's plug-in list: without a window manager Qtractor's
# main window sits at the screen's top left, and the list (under the track's bus) holds
# Tarvo at the same place in every fresh home.
echo "== editor: Tarvo's editor opens and closes"
main=$(main_window)
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 180)) $((Y + 180)) click --repeat 2 --delay 80 1
editor_opened() {
  sleep 2
  "$checker" close-window "$(editor_window)" >"$work/logs/close" 2>&1 || {
    cat "$work/logs/close"
    fail "could not ask Tarvo's editor to close"
  }
  wait_for "$quit_wait" "Tarvo's editor did not close" no_editor
}
if [ $memcheck -eq 0 ]; then
  wait_for "$start_wait" "Tarvo's editor did not open on a double-click on Tarvo in the track's plug-in list" have_editor
  editor_opened
else
  # Under memcheck Tarvo's OpenGL start (Mesa's software renderer) can take longer than
  # Tarvo waits for it, and the editor then fails to open (Qtractor prints that it "could
  # not embbed the plugin GUI"): that path is checked for memory errors as well; the plain
  # run checks that the editor opens.
  end=$((SECONDS + 150))
  until have_editor || [ $SECONDS -ge $end ] || ! kill -0 "$qtractor_pid" 2>/dev/null ||
    grep -q "could not embbed the plugin GUI" "$work/logs/qtractor-play"; do
    sleep 0.5
  done
  if have_editor; then
    editor_opened
  else
    echo "Tarvo's editor did not open under memcheck; going on"
    grep "could not embbed" "$work/logs/qtractor-play"
  fi
fi
# Qtractor's and Tarvo's timers run on after the editor is gone.
sleep 2

save_and_quit play
[ $memcheck -eq 1 ] && memory_errors play
check_state play

if [ $memcheck -eq 0 ]; then
  start_qtractor reopen
  save_and_quit reopen
  check_state reopen
fi
echo "PASS"

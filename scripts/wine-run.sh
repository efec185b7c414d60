#!/bin/sh
# Runs a program of the Windows build under Wine, in the prefix named by
# WINEPREFIX (the build's own; the toolchain file passes it to every test).
#
#   wine-run.sh PROGRAM.exe [ARGS...]   run it
#   wine-run.sh --start                 start the sessions up front
#   wine-run.sh --stop                  end them, and every program still in them
#
# Programs run headless. Those that open windows (WINE_TEST_X=1 in their
# environment) run in a second prefix, "$WINEPREFIX-x", whose session has a
# private Xvfb: Wine's desktop process keeps the display it started with, so
# the two cannot share one session.
#
# A session is a persistent Wine server plus the helper processes wineboot
# starts, all started here with their output sent away: started by a test
# instead, they would inherit ctest's pipes and keep it waiting. The server
# ends itself 30 s after its last program, and the Xvfb follows it.
set -eu

: "${WINEPREFIX:?set WINEPREFIX to the build's Wine prefix}"
base_prefix=$WINEPREFIX
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# Neither Mono nor Gecko is installed (without this the first start offers to
# fetch them), and a test prefix wants no desktop menu entries.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"

server_running() {
  [ -f "$WINEPREFIX/wineserver" ] || return 1
  server_dir="/tmp/$(cat "$WINEPREFIX/wineserver")/server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))"
  [ -S "$server_dir/socket" ]
}

start_xvfb() {
  rm -f "$WINEPREFIX.display"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp \
    3>"$WINEPREFIX.display" 9>&- </dev/null >/dev/null 2>&1 &
  echo $! >"$WINEPREFIX.xvfb-pid"
  tries=0
  while ! grep -q '[0-9]' "$WINEPREFIX.display" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
      echo "wine-run.sh: Xvfb did not start" >&2
      exit 1
    fi
    sleep 0.05
  done
}

# The Xvfb goes when the session's server does.
watch_xvfb() {
  xvfb_pid=$(cat "$WINEPREFIX.xvfb-pid")
  (
    while server_running; do sleep 2; done
    kill "$xvfb_pid" 2>/dev/null || true
  ) 9>&- </dev/null >/dev/null 2>&1 &
}

# The session of WINEPREFIX, started if it is not running.
ensure_session() {
  with_x=$1
  mkdir -p "$WINEPREFIX"
  (
    # Tests started in parallel must not start one session twice.
    flock 9
    if ! server_running; then
      if [ "$with_x" = 1 ]; then
        start_xvfb
        export DISPLAY=":$(cat "$WINEPREFIX.display")"
      else
        unset DISPLAY WAYLAND_DISPLAY
      fi
      # Nothing started here may hold the lock: the server and the helpers outlive it.
      wineserver -p30 9>&- </dev/null >/dev/null 2>&1
      if [ -f "$WINEPREFIX/.tarvo-booted" ]; then
        wineboot 9>&- </dev/null >"$WINEPREFIX.boot.log" 2>&1
      else
        wineboot --init 9>&- </dev/null >"$WINEPREFIX.boot.log" 2>&1
        touch "$WINEPREFIX/.tarvo-booted"
      fi
      if [ "$with_x" = 1 ]; then watch_xvfb; fi
    fi
  ) 9>"$WINEPREFIX.lock"
}

use_session() {
  if [ "$1" = 1 ]; then
    WINEPREFIX="$base_prefix-x"
    export WINEPREFIX
    ensure_session 1
    DISPLAY=":$(cat "$WINEPREFIX.display")"
    export DISPLAY
  else
    WINEPREFIX="$base_prefix"
    export WINEPREFIX
    ensure_session 0
    unset DISPLAY WAYLAND_DISPLAY
  fi
}

case "${1:-}" in
--start)
  use_session 0
  use_session 1
  ;;
--stop)
  for prefix in "$base_prefix" "$base_prefix-x"; do
    WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
  done
  if [ -f "$base_prefix-x.xvfb-pid" ]; then
    kill "$(cat "$base_prefix-x.xvfb-pid")" 2>/dev/null || true
    rm -f "$base_prefix-x.xvfb-pid"
  fi
  ;;
*)
  use_session "${WINE_TEST_X:-0}"
  # Not exec'd: the process ctest waits for stays this shell until the program
  # has ended, whatever the Wine loader does on its way there.
  set +e
  wine "$@"
  exit $?
  ;;
esac

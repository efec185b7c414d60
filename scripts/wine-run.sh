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
# the two cannot share one session. Those that open windows on a desktop of
# another DPI (WINE_TEST_DPI=192 instead) run in a prefix of their own,
# "$WINEPREFIX-x192", whose LogPixels says so: Wine reads it as each program
# starts, so it cannot change under the programs of a shared session.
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
  dpi=${2:-}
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
        if [ -n "$dpi" ]; then
          # Wine 8 takes the desktop's DPI from the user's LogPixels. The session's own
          # processes started at 96: it starts again with the setting in place.
          wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
            9>&- </dev/null >>"$WINEPREFIX.boot.log" 2>&1
          wineserver -k 9>&- </dev/null >/dev/null 2>&1 || true
          wineserver -w 9>&- </dev/null >/dev/null 2>&1 || true
          wineserver -p30 9>&- </dev/null >/dev/null 2>&1
          wineboot 9>&- </dev/null >>"$WINEPREFIX.boot.log" 2>&1
        fi
        touch "$WINEPREFIX/.tarvo-booted"
      fi
      if [ "$with_x" = 1 ]; then watch_xvfb; fi
    fi
  ) 9>"$WINEPREFIX.lock"
}

use_session() {
  if [ "$1" = 1 ]; then
    WINEPREFIX="$base_prefix-x${2:-}"
    export WINEPREFIX
    ensure_session 1 "${2:-}"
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
  for prefix in "$base_prefix" "$base_prefix"-x*; do
    [ -d "$prefix" ] || continue
    WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
    if [ -f "$prefix.xvfb-pid" ]; then
      kill "$(cat "$prefix.xvfb-pid")" 2>/dev/null || true
      rm -f "$prefix.xvfb-pid"
    fi
  done
  ;;
*)
  if [ -n "${WINE_TEST_DPI:-}" ]; then
    case "$WINE_TEST_DPI" in
    *[!0-9]*)
      echo "wine-run.sh: WINE_TEST_DPI is a number of dots per inch" >&2
      exit 2
      ;;
    esac
    use_session 1 "$WINE_TEST_DPI"
  else
    use_session "${WINE_TEST_X:-0}"
  fi
  # Not exec'd: the process ctest waits for stays this shell until the program
  # has ended, whatever the Wine loader does on its way there.
  set +e
  wine "$@"
  exit $?
  ;;
esac

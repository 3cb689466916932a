# Sourced by the run and test scripts: a persistent wineserver (and a virtual display when
# needed) for the build's Wine prefix, so that each Windows process starts fast.
export WINEPREFIX=${KESTRUNE_WINEPREFIX:-$KESTRUNE_BUILD_DIR/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
_display_pid=
_display_prefix=

wine_session_start() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 &
  sleep 1
  wine cmd /c exit >/dev/null 2>&1 || true
}

display_start() {
  local n
  for n in 91 92 93 94 95 96 97 98 99; do
    [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    _display_pid=$!
    # Only the tests labelled display get it (through wine-run-display), with a Wine prefix and server
    # of their own: others would open console windows on it for their debuggees.
    export KESTRUNE_TEST_DISPLAY=:$n
    _display_prefix=${KESTRUNE_DISPLAY_WINEPREFIX:-$KESTRUNE_BUILD_DIR/wineprefix-display}
    export KESTRUNE_DISPLAY_WINEPREFIX=$_display_prefix
    WINEPREFIX=$_display_prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$_display_prefix wineserver -p >/dev/null 2>&1 &
    sleep 1
    WINEPREFIX=$_display_prefix DISPLAY=:$n wine cmd /c exit >/dev/null 2>&1 || true
    sleep 1
    return 0
  done
  echo "no free display for Xvfb" >&2
  return 1
}

wine_session_stop() {
  local status=$?
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$_display_prefix" ]; then WINEPREFIX=$_display_prefix wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "$_display_pid" ]; then kill "$_display_pid" >/dev/null 2>&1 || true; wait "$_display_pid" 2>/dev/null || true; fi
  return $status
}

# Sourced by the run, test and screenshot scripts: the Wine prefixes and servers their own programs run in, and a
# private display for the window.
#
# The build's prefixes are the user's: build/wineprefix (build/wine-run: kdrive, the window of run.sh, ctest run by
# hand) and build/wineprefix-display (the display tests run by hand). The scripts never start, stop or end anything
# there, so a window or program of the user's keeps running, and keeps its work, whatever a script does. The
# programs the scripts run themselves (the test command's tests, the scripted window session) run in prefixes of
# their own, build/wineprefix-scripts and build/wineprefix-scripts-display: one script at a time holds them (its
# process is named in build/wineprefix-scripts.owner), starts their persistent servers (each Wine process then
# starts fast) and at its end stops them with everything it ran there. What a script that was killed left running
# in them is ended by the next script that takes them.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
scripts_prefix=$KESTRUNE_BUILD_DIR/wineprefix-scripts
scripts_display_prefix=$KESTRUNE_BUILD_DIR/wineprefix-scripts-display
_owner_file=$KESTRUNE_BUILD_DIR/wineprefix-scripts.owner
_script_name=$(basename "$0" .sh)
_owned=0
_started_servers=()
_display_pid=

# True when a Wine server runs for the prefix (wineserver -w returns at once when none does; a loaded machine may
# take a moment to start it).
wine_server_runs() { # prefix
  [ -d "$1" ] && ! WINEPREFIX=$1 timeout 2 wineserver -w >/dev/null 2>&1
}

# A process as "<pid>:<start time>", so that a later process given the same id is not taken for it.
_process_stamp() { # pid
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  echo "$1:$(echo "$stat" | cut -d' ' -f20)"
}

# Takes the scripts' prefixes for this script, once. Another script of this build that holds them and still runs is
# named, and this one stops; what a script that ended without stopping its servers left in them is ended.
_scripts_claim() {
  [ $_owned = 1 ] && return 0
  local me holder prefix
  me=$(_process_stamp $$)
  holder=$( (
    flock 9
    held=$(cat "$_owner_file" 2>/dev/null || true)
    if [ -n "$held" ] && [ "$held" != "$me" ] && [ "$(_process_stamp "${held%%:*}")" = "$held" ]; then
      echo "${held%%:*}"
    else
      echo "$me" >"$_owner_file"
    fi
  ) 9>"$_owner_file.lock")
  if [ -n "$holder" ]; then
    echo "$_script_name: another script of this build (process $holder: $(tr '\0' ' ' 2>/dev/null <"/proc/$holder/cmdline"))" >&2
    echo "$_script_name: runs its programs in $scripts_prefix*; run this one again once it has ended" >&2
    return 1
  fi
  _owned=1
  for prefix in "$scripts_prefix" "$scripts_display_prefix"; do
    if wine_server_runs "$prefix"; then
      echo "$_script_name: ending what a script that ended before it could stop it left running in $prefix"
      WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
      WINEPREFIX=$prefix timeout 10 wineserver -w >/dev/null 2>&1 || true
    fi
  done
}

# Starts a persistent server for one of the scripts' prefixes and a first program in it, with the display given
# (or none), so that the prefix's desktop process has that display; remembers the server to stop it at the end.
_server_start() { # prefix [display]
  local prefix=$1 display=${2:-}
  if WINEPREFIX=$prefix wineserver -p >/dev/null 2>&1; then _started_servers+=("$prefix"); fi
  if [ -n "$display" ]; then
    WINEPREFIX=$prefix DISPLAY=$display wine cmd /c exit >/dev/null 2>&1 || true
  else
    WINEPREFIX=$prefix env -u DISPLAY wine cmd /c exit >/dev/null 2>&1 || true
  fi
}

# The prefix and server of the script's programs without a display: build/wine-run runs them there.
wine_session_start() {
  _scripts_claim
  _server_start "$scripts_prefix"
  export KESTRUNE_WINEPREFIX=$scripts_prefix
  export WINEPREFIX=$scripts_prefix
}

# A private Xvfb and the prefix and server of the script's programs that need a display (build/wine-run-display and
# the window checks run them there, on that display: KESTRUNE_TEST_DISPLAY).
display_start() {
  _scripts_claim
  local n
  for n in 91 92 93 94 95 96 97 98 99; do
    [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    _display_pid=$!
    sleep 1
    # Another program may have taken the number meanwhile: its Xvfb then ends at once.
    if ! kill -0 "$_display_pid" 2>/dev/null; then
      _display_pid=
      continue
    fi
    export KESTRUNE_TEST_DISPLAY=:$n
    export KESTRUNE_DISPLAY_WINEPREFIX=$scripts_display_prefix
    _server_start "$scripts_display_prefix" ":$n"
    return 0
  done
  echo "no free display for Xvfb" >&2
  return 1
}

# Stops the servers the script started, with every program it ran in them, its Xvfb, and lets the prefixes go.
wine_session_stop() {
  local status=$? prefix
  for prefix in ${_started_servers[@]+"${_started_servers[@]}"}; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix timeout 10 wineserver -w >/dev/null 2>&1 || true
  done
  _started_servers=()
  if [ -n "$_display_pid" ]; then kill "$_display_pid" >/dev/null 2>&1 || true; wait "$_display_pid" 2>/dev/null || true; fi
  _display_pid=
  if [ $_owned = 1 ]; then
    (
      flock 9
      [ "$(cat "$_owner_file" 2>/dev/null)" = "$(_process_stamp $$)" ] && rm -f "$_owner_file"
    ) 9>"$_owner_file.lock"
    _owned=0
  fi
  return $status
}

# The display of the desktop process of the Wine server that runs for the prefix: ":N", "none" when it was started
# without one (a program of the prefix started without a display came first), nothing when no desktop process runs.
# While it lives, no window of the prefix can be made on a display.
prefix_desktop_display() { # prefix
  local want proc line prefix display
  want=$(realpath -m "$1")
  for proc in /proc/[0-9]*; do
    line=$(tr '\0' ' ' 2>/dev/null <"$proc/cmdline") || continue
    [[ $line =~ explorer\.exe\ /desktop\ *$ ]] || continue
    prefix=$(tr '\0' '\n' 2>/dev/null <"$proc/environ" | sed -n 's/^WINEPREFIX=//p') || continue
    [ -n "$prefix" ] && [ "$(realpath -m "$prefix")" = "$want" ] || continue
    display=$(tr '\0' '\n' 2>/dev/null <"$proc/environ" | sed -n 's/^DISPLAY=//p') || continue
    echo "${display:-none}"
    return 0
  done
}

#!/usr/bin/env bash
# Sets up the machine, builds Kestrune, its tools and the sample program (not the tests), and runs Kestrune
# under Wine. With a display the window opens there on a session file made for the sample program (its source
# shown, scripts/sample_session.py), or on the program and arguments given, and the script waits until it is
# closed. Without one the window opens on a private Xvfb, a short scripted session debugs the sample program
# (scripts/window_session.py) in the scripts' own Wine prefix, its screenshots are saved under
# build/window-session-shots/ and listed, and everything started is ended again. Nothing else running under Wine is
# ended either way. Each step says when it begins; either way it ends by saying how to go on.
set -euo pipefail
started=$SECONDS
build_args=(--progress kestrune kdrive ksession kpipe pdbdump wintool basic_c)
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"

next_steps() {
  cat <<TEXT

Next steps:
  The window on your own display (DISPLAY set), on the sample program:
      bash scripts/run.sh
  On your own 64-bit Windows program (built with -g -gcodeview, so that it has a PDB), with its arguments:
      bash scripts/run.sh /path/to/program.exe [arguments]
  or by hand, with the build's Wine prefix (Z: is Wine's name for /):
      build/wine-run build/app/kestrune.exe 'Z:\\path\\to\\program.exe' [arguments]
  In a Wine virtual desktop, where a debuggee's console window can be moved aside:
      KESTRUNE_DESKTOP=1280x800 bash scripts/run.sh
  The keys (F9 breakpoint, F5 run, F10/F11 step, Shift+F11 step out, Ctrl+L chords) and the windows:
      README.md, section "The window" (also Help > Help, F1, in the window)
TEXT
}

if [ -n "${DISPLAY:-}" ]; then
  next_steps
  echo
  if [ $# -eq 0 ]; then
    # The sample's session: the program, its source in front, a breakpoint on the loop's line and two watches,
    # as Session > Save would keep them. Made once: what the user saves into it stays.
    session=$build_dir/sample/basic_c.kstr
    made=$(python3 "$root/scripts/sample_session.py" --build "$build_dir" --out "$session" --keep)
    echo "run: the sample's session file ($made): $session"
    echo "run: basic_c.c in front, a breakpoint on its loop, the watches p and total: F5 runs to the breakpoint"
    echo "run: (what you save into it stays; delete the file to start it over)"
    set -- "Z:$session"
  elif [ -e "$1" ]; then
    # A program named by its Linux path is handed over under Wine's name for it.
    set -- "Z:$(realpath "$1")" "${@:2}"
  fi
  # The window runs in the build's Wine prefix beside whatever else of the user's runs there (a kdrive run, another
  # window), which this script leaves alone. A desktop process that a program started there without a display
  # would refuse the window its place on this one: a Wine virtual desktop of its own is made then.
  prefix=${KESTRUNE_WINEPREFIX:-$build_dir/wineprefix}
  if [ -z "${KESTRUNE_DESKTOP:-}" ] && [ "$(prefix_desktop_display "$prefix")" = none ]; then
    KESTRUNE_DESKTOP=$(xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\([0-9]*x[0-9]*\) .*/\1/p' | head -n 1)
    KESTRUNE_DESKTOP=${KESTRUNE_DESKTOP:-1280x800}
    echo "run: programs started without a display run in $prefix (kdrive, tests run by hand): its desktop has no"
    echo "run: display, so the window opens in a Wine virtual desktop instead; they go on running"
  fi
  launcher=("$build_dir/app/kestrune.exe")
  if [ -n "${KESTRUNE_DESKTOP:-}" ]; then
    # A Wine virtual desktop of that size: Wine frames the windows in it, so a console can be moved aside. Its
    # explorer starts the program by its Windows path and returns when it ends.
    launcher=(explorer "/desktop=kestrune,$KESTRUNE_DESKTOP" "Z:$build_dir/app/kestrune.exe")
    echo "run: in a Wine virtual desktop of $KESTRUNE_DESKTOP pixels"
  else
    echo "run: on a display without a window manager the program's console window opens over Kestrune's at each"
    echo "run: launch; KESTRUNE_DESKTOP=1280x800 bash scripts/run.sh keeps it movable (README.md, \"The two commands\")"
  fi
  echo "run: the window opens on $DISPLAY on $1 (set up and built in $((SECONDS - started)) s); close it to end"
  "$build_dir/wine-run" "${launcher[@]}" "$@"
else
  echo "run: no display (DISPLAY is not set): a scripted session debugs the sample program in the window on a"
  echo "run: private Xvfb and takes a screenshot of each step (one to two minutes)"
  session_start=$SECONDS
  echo "run: starting a private Xvfb and the Wine server of the scripts' own prefix"
  display_start
  python3 "$root/scripts/window_session.py" --build "$build_dir" --out "$build_dir/window-session-shots"
  echo "run: the session took $((SECONDS - session_start)) s; $((SECONDS - started)) s in all"
  next_steps
fi

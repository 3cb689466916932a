#!/usr/bin/env bash
# Sets up the machine, builds Kestrune, its tools and the sample program (not the tests), and runs Kestrune
# under Wine. With a display the window opens there on the sample program (or on the program and arguments
# given) and the script waits until it is closed. Without one the window opens on a private Xvfb, a short
# scripted session debugs the sample program (scripts/window_session.py), its screenshots are saved under
# build/window-session-shots/ and listed, and everything started is ended again. Either way it ends by saying
# how to go on.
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
  The keys (F9 breakpoint, F5 run, F10/F11 step, Shift+F11 step out, Ctrl+L chords) and the windows:
      README.md, section "The window" (also Help > Help, F1, in the window)
TEXT
}

sample="Z:$build_dir/targets/basic_c.exe"
if [ -n "${DISPLAY:-}" ]; then
  if [ $# -eq 0 ]; then set -- "$sample"; fi
  # A program named by its Linux path is handed over under Wine's name for it.
  if [ -e "$1" ]; then set -- "Z:$(realpath "$1")" "${@:2}"; fi
  next_steps
  echo
  echo "run: the window opens on $DISPLAY on $1 (set up and built in $((SECONDS - started)) s); close it to end"
  "$build_dir/wine-run" "$build_dir/app/kestrune.exe" "$@"
else
  echo "run: no display (DISPLAY is not set): a scripted session debugs the sample program in the window on a"
  echo "run: private Xvfb and takes a screenshot of each step (one to two minutes)"
  session_start=$SECONDS
  display_start
  python3 "$root/scripts/window_session.py" --build "$build_dir" --out "$build_dir/window-session-shots"
  echo "run: the session took $((SECONDS - session_start)) s; $((SECONDS - started)) s in all"
  next_steps
fi

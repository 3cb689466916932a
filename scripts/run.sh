#!/usr/bin/env bash
# Sets up the machine, builds everything and runs Kestrune under Wine.
# With a display the window opens there on the sample program (or on the arguments given) and the script
# waits until it is closed. Without one the window opens on a private Xvfb, a short session steps through the
# sample program (a breakpoint, F5, F11, F10, Shift+F11, F5 to the end), the screenshots of every stop are
# saved under build/window-session-shots/ and their paths printed, and everything started is ended again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"

sample="Z:$build_dir/targets/basic_c.exe"
if [ -n "${DISPLAY:-}" ]; then
  if [ $# -eq 0 ]; then set -- "$sample"; fi
  "$build_dir/wine-run" "$build_dir/app/kestrune.exe" "$@"
else
  display_start
  DISPLAY=$KESTRUNE_TEST_DISPLAY WINEPREFIX=$KESTRUNE_DISPLAY_WINEPREFIX \
    python3 "$root/scripts/window_session.py" --build "$build_dir" --out "$build_dir/window-session-shots"
fi

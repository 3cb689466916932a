#!/usr/bin/env bash
# Makes the README's screenshot again: the window stopped at a breakpoint in the sample program, on a
# private 1280x800 Xvfb whatever the caller's display, saved as docs/kestrune-stopped.png. The other
# screenshots of the same session go to build/window-session-shots/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"

mkdir -p "$root/docs"
display_start
DISPLAY=$KESTRUNE_TEST_DISPLAY WINEPREFIX=$KESTRUNE_DISPLAY_WINEPREFIX \
  python3 "$root/scripts/window_session.py" --build "$build_dir" --out "$build_dir/window-session-shots" \
  --readme "$root/docs/kestrune-stopped.png"
echo "README screenshot: $root/docs/kestrune-stopped.png"

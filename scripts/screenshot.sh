#!/usr/bin/env bash
# Makes the README's screenshot again with the session run.sh runs without a display (scripts/window_session.py),
# on a private 1280x800 Xvfb whatever the caller's display: the sample program stopped at its breakpoint a
# second time, with a changed watch, saved as docs/kestrune-stopped.png. The other screenshots of the session
# go to build/window-session-shots/.
set -euo pipefail
build_args=(kestrune kdrive ksession kpipe pdbdump wintool basic_c)
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"

mkdir -p "$root/docs"
display_start
python3 "$root/scripts/window_session.py" --build "$build_dir" --out "$build_dir/window-session-shots" \
  --readme "$root/docs/kestrune-stopped.png"
echo "README screenshot: $root/docs/kestrune-stopped.png"

#!/usr/bin/env bash
# Sets up the machine, builds everything and runs Kestrune under Wine. Arguments go to Kestrune.
# With a display the window opens there and the script waits until it is closed. Without one the window
# opens on a private Xvfb, a screenshot is saved under build/ and the window is closed again.
# Then, until the window can debug by itself, a short scripted session on a sample program shows the engine
# at work (through kdrive, the engine's script driver): its stops, stack and output.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"

if [ -n "${DISPLAY:-}" ]; then
  "$build_dir/wine-run" "$build_dir/app/kestrune.exe" "$@"
else
  display_start
  export DISPLAY=$KESTRUNE_TEST_DISPLAY
  wine "$build_dir/app/kestrune.exe" "$@" >/dev/null 2>&1 &
  app_pid=$!
  wine "$build_dir/tools/wintool.exe" find 30000 >/dev/null
  sleep 2
  shot="$build_dir/kestrune-window.png"
  /usr/bin/import -window root "$shot"
  wine "$build_dir/tools/wintool.exe" close >/dev/null
  wait "$app_pid" || true
  echo "Kestrune's window: $shot"
fi

sample="Z:$build_dir/targets/basic_c.exe"
script=$(printf '%s\n' "launch $sample" "break factorial" "continue" "stack" "finish" "next" "eval n" "eval g_counter * 10" "regs" \
  "delete 1" "continue" "output" "quit")
printf '\nA sample session on targets/basic_c.exe; the script:\n%s\n\nKestrune'"'"'s engine answers:\n' "$(sed 's/^/  /' <<<"$script")"
"$build_dir/wine-run" "$build_dir/tools/kdrive.exe" <<<"$script"

#!/usr/bin/env bash
# Sets up the machine, builds everything and runs Kestrune under Wine. Arguments go to Kestrune.
# Until the window exists, it then debugs a sample program with a short scripted session
# (through kdrive, the engine's script driver) that prints its stops, stack and output.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"
"$build_dir/wine-run" "$build_dir/app/kestrune.exe" "$@"

sample="Z:$build_dir/targets/basic_c.exe"
script=$(printf '%s\n' "launch $sample" "break factorial" "continue" "stack" "finish" "next" "eval n" "eval g_counter * 10" "regs" \
  "delete 1" "continue" "output" "quit")
printf '\nA sample session on targets/basic_c.exe; the script:\n%s\n\nKestrune'"'"'s engine answers:\n' "$(sed 's/^/  /' <<<"$script")"
"$build_dir/wine-run" "$build_dir/tools/kdrive.exe" <<<"$script"

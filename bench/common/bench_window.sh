# Shell functions the benchmark scripts share (sourced): a function's address from an independent reader,
# and kestrune.exe on an Xvfb of its own, serving its pipes.

# The function's address relative to the image, from the PDB's publics and section headers (llvm-pdbutil).
#   bench_function_rva <pdb> <function>
bench_function_rva() {
  local pdb=$1 function=$2 sect off va
  read -r sect off < <(llvm-pdbutil-14 dump -publics "$pdb" | grep -A1 "S_PUB32.*\`$function\`" | \
    sed -n 's/.*addr = \([0-9]*\):\([0-9]*\).*/\1 \2/p' | head -1)
  va=$(llvm-pdbutil-14 dump -section-headers "$pdb" | awk '/virtual address/{print $1}' | sed -n "$((10#$sect))p")
  printf '0x%x\n' $((0x$va + 10#$off))
}

# Starts kestrune.exe serving the pipe name, in the display prefix (the pipes live in its server), on a
# display of its own; sets wine_run for the programs that talk to it. Ended when the script exits.
#   bench_start_window <build dir> <server name> <log file>
bench_start_window() {
  local build=$1 server=$2 log=$3
  wine_run=$build/wine-run-display
  local display=:$((50 + RANDOM % 200))
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  bench_xvfb=$!
  export DISPLAY=$display
  unset KESTRUNE_TEST_DISPLAY
  "$wine_run" "$build/app/kestrune.exe" --servername "$server" >"$log" 2>&1 &
  bench_kestrune=$!
  trap 'kill $bench_kestrune $bench_xvfb 2>/dev/null || true' EXIT
  sleep 3
}

# Quits kestrune.exe and waits for the display prefix's Wine server to end: the next run's first program
# would otherwise meet it while it ends.
#   bench_end_window <build dir> <server name>
bench_end_window() {
  local build=$1 server=$2
  "$wine_run" "$build/tools/kpipe.exe" "$server" EXIT_DEBUGGER 1 2 >/dev/null 2>&1 || true
  WINEPREFIX="${KESTRUNE_DISPLAY_WINEPREFIX:-$build/wineprefix-display}" wineserver -w 2>/dev/null || true
}

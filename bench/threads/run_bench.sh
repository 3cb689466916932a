#!/usr/bin/env bash
# Times a program with many threads alive at once (tests/targets/engine/engine_many_threads.c) from its
# launch to the stop at a function by name, and from there to its exit, through a bare debugging loop, the
# engine as kdrive drives it and kestrune.exe over its pipes, interleaved round by round; then prints the
# medians and their ratios to the bare loop.
#   run_bench.sh <build dir> [rounds] [thread counts...]     (5 rounds of 200 and 2000 threads by default)
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=${2:-5}
shift $(($# >= 2 ? 2 : $#))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(200 2000)
function=all_threads_alive
exe=$build/targets/engine_many_threads.exe
pdb=$build/targets/engine_many_threads.pdb
bench=$build/bench/thread_bench.exe
out=$build/bench/threads
mkdir -p "$out"
results=$out/rounds.txt
: >"$results"

# The function's address (the bare loop has no symbols), and the window.
. "$(dirname "${BASH_SOURCE[0]}")/../common/bench_window.sh"
rva=$(bench_function_rva "$pdb" "$function")
win="Z:${exe//\//\\}"
server=threadbench$$
bench_start_window "$build" "$server" "$out/kestrune.log"
echo "== $function at +$rva; $rounds rounds of ${counts[*]} threads"
for n in "${counts[@]}"; do
  # The three ways one after the other in each round, each after a pause (the Wine server is still taking
  # down the program of the way before).
  for r in $(seq "$rounds"); do
    sleep 0.3
    "$wine_run" "$bench" bare "$win" "$n" "$rva" 1 | tee -a "$results"
    sleep 0.3
    "$wine_run" "$bench" engine "$win" "$n" "$function" 1 | tee -a "$results"
    sleep 0.3
    "$wine_run" "$bench" pipe "$server" "$win" "$n" "$function" 1 | tee -a "$results"
  done
done
bench_end_window "$build" "$server"

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    words = line.split()
    if len(words) >= 6 and words[2] == "stop" and words[4] == "exit":
        rows.setdefault((int(words[1]), words[0]), []).append((float(words[3]), float(words[5])))
    elif len(words) >= 3 and words[2] == "failed":
        print("failed round:", line.strip())
print("threads  way     rounds  to the stop (median, range)       stop to exit (median, range)")
for n in sorted({k[0] for k in rows}):
    bare = rows.get((n, "bare"))
    for way in ("bare", "engine", "pipe"):
        r = rows.get((n, way))
        if not r:
            continue
        stops = [s for s, _ in r]
        exits = [e for _, e in r]
        text = f"{n:7d}  {way:6s}  {len(r):6d}  {statistics.median(stops):7.3f} s ({min(stops):.3f}-{max(stops):.3f})"
        if bare and way != "bare":
            text += f" {statistics.median(stops) / statistics.median([s for s, _ in bare]):5.2f}x"
        else:
            text += "       "
        text += f"  {statistics.median(exits):7.3f} s ({min(exits):.3f}-{max(exits):.3f})"
        if bare and way != "bare":
            text += f" {statistics.median(exits) / statistics.median([e for _, e in bare]):5.2f}x"
        print(text)
PY

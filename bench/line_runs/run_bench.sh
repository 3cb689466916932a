#!/usr/bin/env bash
# Times one step over a line that runs long, at several sizes: the program's own time for the line without a
# debugger (it times the line itself), kdrive's step and kestrune.exe's step over its pipes, interleaved
# round by round; then prints the medians and what the debugger adds to the program's own time.
#   run_bench.sh <build dir> [rounds]     (5 rounds by default)
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=${2:-5}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/../.." && pwd)
bench=$build/bench/line_run_bench.exe
out=$build/bench/line_runs
mkdir -p "$out"
results=$out/rounds.txt
: >"$results"

# The line each program times, by its marker.
marker_line() { grep -n '// @bench_line$' "$1" | cut -d: -f1; }
winpath() { local p=$1; echo "Z:${p//\//\\}"; }
loop_line=$(marker_line "$here/line_run_loop.c")
inline_line=$(marker_line "$here/line_run_inline.c")

. "$here/../common/bench_window.sh"
server=linerunbench$$
bench_start_window "$build" "$server" "$out/kestrune.log"
echo "== load average: $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds"
# Sizes ten and a hundred times apart: what the debugger adds should stay the same.
cases=(
  "loop 10000000 line_run_loop.c $loop_line"
  "loop 100000000 line_run_loop.c $loop_line"
  "loop 1000000000 line_run_loop.c $loop_line"
  "inline 163840 line_run_inline.c $inline_line"
  "inline 1638400 line_run_inline.c $inline_line"
  "inline 16384000 line_run_inline.c $inline_line"
)
for r in $(seq "$rounds"); do
  for c in "${cases[@]}"; do
    read -r kind size file line <<<"$c"
    exe=$build/bench/line_run_$kind.exe
    source=$(winpath "$here/$file")
    sleep 0.3
    native=$("$wine_run" "$exe" "$size" | sed -n 's/^line_seconds //p')
    echo "$kind $size native $native" | tee -a "$results"
    sleep 0.3
    "$wine_run" "$bench" kdrive "$(winpath "$build/tools/kdrive.exe")" "$(winpath "$exe")" "$size" "$source" "$line" 1 |
      sed "s/^/$kind $size /" | tee -a "$results"
    sleep 0.3
    "$wine_run" "$bench" pipe "$server" "$(winpath "$exe")" "$size" "$source" "$line" 1 |
      sed "s/^/$kind $size /" | tee -a "$results"
  done
  echo "== load average: $(cut -d' ' -f1-3 /proc/loadavg)"
done
bench_end_window "$build" "$server"

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    w = line.split()
    if len(w) == 4 and w[2] in ("native", "step") or len(w) == 5 and w[3] == "step":
        way = "native" if w[2] == "native" else w[2]
        rows.setdefault((w[0], int(w[1]), way), []).append(float(w[-1]))
    elif "failed" in w:
        print("failed round:", line.strip())
print("line     size        program alone (median)   kdrive step: median, added           kestrune.exe step: median, added")
for kind, size in sorted({(k[0], k[1]) for k in rows}):
    native = rows.get((kind, size, "native"))
    if not native:
        continue
    n = statistics.median(native)
    text = f"{kind:7s} {size:10d}  {n * 1000:9.1f} ms             "
    for way in ("kdrive", "pipe"):
        r = rows.get((kind, size, way))
        if not r:
            text += "  (none)                             "
            continue
        m = statistics.median(r)
        text += f"  {m * 1000:9.1f} ms ({min(r) * 1000:.0f}-{max(r) * 1000:.0f}), +{(m - n) * 1000:7.1f} ms"
    print(text)
PY

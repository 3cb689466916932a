#!/usr/bin/env bash
# Configures (once) and builds Kestrune, its tests and the debuggees.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KESTRUNE_BUILD_DIR:-$root/build}
if [ ! -f "$build_dir/CMakeCache.txt" ] || [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja >/dev/null
fi
# Progress lines are noise in test logs; errors and warnings still show.
set +e
cmake --build "$build_dir" -- -k 0 > "$build_dir/build.log" 2>&1
status=$?
set -e
grep -v -e '^\[[0-9]*/[0-9]*\] ' -e '^ninja: no work to do' "$build_dir/build.log" || true
exit $status

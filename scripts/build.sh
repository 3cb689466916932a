#!/usr/bin/env bash
# Configures (once) and builds Kestrune, its tests and the debuggees.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KESTRUNE_BUILD_DIR:-$root/build}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja >/dev/null
fi
cmake --build "$build_dir" -- -k 0 | grep -v '^\[' || true
test "${PIPESTATUS[0]}" = 0

#!/usr/bin/env bash
# Configures (once) and builds Kestrune. With no target named it builds everything (the program, its tools,
# the tests and the debuggees); with targets (bash scripts/build.sh kestrune kpipe) only those and what they
# need. --progress shows the build's progress lines as they come (else only errors and warnings show, for
# quiet test logs); the whole output is in build/build.log either way.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KESTRUNE_BUILD_DIR:-$root/build}
progress=0
targets=()
for arg in "$@"; do
  case $arg in
    --progress) progress=1 ;;
    *) targets+=(--target "$arg") ;;
  esac
done
start=$SECONDS
if [ ! -f "$build_dir/CMakeCache.txt" ] || [ ! -f "$build_dir/build.ninja" ]; then
  if [ $progress = 1 ]; then
    # CMake's own lines, each as it comes (line-buffered), so that a long check shows which one it is.
    echo "build: configuring $build_dir: CMake checks the compilers and reads the project"
    stdbuf -oL cmake -S "$root" -B "$build_dir" -G Ninja 2>&1 | sed -u 's/^-- /build: configure: /'
    echo "build: configured in $((SECONDS - start)) s"
  else
    cmake -S "$root" -B "$build_dir" -G Ninja >/dev/null
  fi
fi
set +e
if [ $progress = 1 ]; then
  echo "build: compiling (the lines count the steps; the whole output is in $build_dir/build.log)"
  cmake --build "$build_dir" ${targets[@]+"${targets[@]}"} -- -k 0 2>&1 | tee "$build_dir/build.log"
  status=${PIPESTATUS[0]}
  if [ "$status" = 0 ]; then echo "build: done in $((SECONDS - start)) s"; else echo "build: failed (see the errors above)"; fi
else
  cmake --build "$build_dir" ${targets[@]+"${targets[@]}"} -- -k 0 > "$build_dir/build.log" 2>&1
  status=$?
  # Progress lines are noise in test logs; errors and warnings still show.
  grep -v -e '^\[[0-9]*/[0-9]*\] ' -e '^ninja: no work to do' "$build_dir/build.log" || true
fi
set -e
exit "$status"

#!/usr/bin/env bash
# Fetches Lua and SQLite from Debian's sources, builds a Windows x64 lua.exe and sqlite3.exe with the
# project's clang/lld toolchain (CodeView and a PDB each), then times the launch to the stop at
# `main` through the bare loop, the engine and kestrune.exe over its pipes, round after round.
#   run_bench.sh <build dir> [rounds]
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=${2:-5}
src=$build/bench-src
out=$build/bench/launch
mkdir -p "$src" "$out"

# The sources (deb-src entries come from scripts/setup.sh).
cd "$src"
if [ ! -d lua-5.4.7 ] || [ ! -d sqlite3-3.46.1 ]; then
  apt-get source --download-only lua5.4=5.4.7-1 sqlite3 >/dev/null
  tar xzf lua5.4_5.4.7.orig.tar.gz
  tar xJf sqlite3_3.46.1.orig.tar.xz
fi
# SQLite's amalgamation and shell are generated on the build machine (tclsh).
if [ ! -f sqlite-gen/sqlite3.c ] || [ ! -f sqlite-gen/shell.c ]; then
  mkdir -p sqlite-gen
  (cd sqlite-gen && ../sqlite3-3.46.1/configure --disable-tcl >/dev/null && make sqlite3.c shell.c >/dev/null)
fi

gcc_dir=$(dirname "$(x86_64-w64-mingw32-gcc-posix -print-libgcc-file-name)")
cflags=(--target=x86_64-w64-mingw32 -O1 -g -gcodeview -fdebug-prefix-map=/=Z:/)
ldflags=(-fuse-ld=lld "-L$gcc_dir" -static)
if [ ! -f "$out/lua.exe" ]; then
  objs=()
  for c in "$src"/lua-5.4.7/src/*.c; do
    case $(basename "$c") in luac.c) continue ;; esac
    o=$out/lua-$(basename "$c" .c).o
    clang "${cflags[@]}" -DLUA_COMPAT_5_3 -c "$c" -o "$o"
    objs+=("$o")
  done
  clang "${cflags[@]}" "${ldflags[@]}" "${objs[@]}" -o "$out/lua.exe" -Wl,--pdb="$out/lua.pdb"
fi
if [ ! -f "$out/sqlite3.exe" ]; then
  clang "${cflags[@]}" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c "$src/sqlite-gen/sqlite3.c" -o "$out/sqlite3.o"
  clang "${cflags[@]}" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -I"$src/sqlite-gen" -c "$src/sqlite-gen/shell.c" -o "$out/shell.o"
  clang "${cflags[@]}" "${ldflags[@]}" "$out/sqlite3.o" "$out/shell.o" -o "$out/sqlite3.exe" -Wl,--pdb="$out/sqlite3.pdb"
fi

# main's address relative to the image, from an independent reader (the bare loop has no symbols).
main_rva() {
  local exe=$1 pdb=$2
  local base sect off va
  base=$(llvm-readobj-14 --file-headers "$exe" | awk '/ImageBase:/{print $2}')
  read -r sect off < <(llvm-pdbutil-14 dump -publics "$pdb" | grep -A1 'S_PUB32.*`main`' | \
    sed -n 's/.*addr = \([0-9]*\):\([0-9]*\).*/\1 \2/p' | head -1)
  va=$(llvm-pdbutil-14 dump -section-headers "$pdb" | awk '/virtual address/{print $1}' | sed -n "$((10#$sect))p")
  printf '0x%x\n' $((0x$va + 10#$off))
}

# Every program runs in the display prefix (the pipes live in its server), on a display of its own.
wine_run=$build/wine-run-display
display=:$((50 + RANDOM % 200))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
unset KESTRUNE_TEST_DISPLAY
server=launchbench$$
"$wine_run" "$build/app/kestrune.exe" --servername "$server" >"$out/kestrune.log" 2>&1 &
kestrune=$!
trap 'kill $kestrune $xvfb 2>/dev/null || true' EXIT
sleep 3
for name in lua sqlite3; do
  exe=$out/$name.exe
  rva=$(main_rva "$exe" "$out/$name.pdb")
  win="Z:${exe//\//\\}"
  echo "== $name ($(du -h "$out/$name.pdb" | cut -f1) PDB, main at +$rva)"
  # The three ways one after the other in each round: the machine's state drifts between rounds, and a ratio
  # is only as good as the rounds it compares being taken at the same time. Each starts after a pause: the
  # Wine server is still taking down the program that the way before ended, which slowed whatever came next.
  for r in $(seq "$rounds"); do
    sleep 0.3
    "$wine_run" "$build/bench/launch_bench.exe" bare "$win" "$rva" 1
    sleep 0.3
    "$wine_run" "$build/bench/launch_bench.exe" engine "$win" 1
    sleep 0.3
    "$wine_run" "$build/bench/launch_bench.exe" pipe "$server" "$win" 1
  done
done
"$wine_run" "$build/tools/kpipe.exe" "$server" EXIT_DEBUGGER 1 2 >/dev/null 2>&1 || true
# The next run's first program would otherwise meet this prefix's Wine server while it ends.
WINEPREFIX="${KESTRUNE_DISPLAY_WINEPREFIX:-$build/wineprefix-display}" wineserver -w 2>/dev/null || true

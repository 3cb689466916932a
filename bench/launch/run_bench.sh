#!/usr/bin/env bash
# Fetches Lua and SQLite from Debian's sources, builds a Windows x64 lua.exe and sqlite3.exe with the
# project's clang/lld toolchain (CodeView and a PDB each), then times the launch to the stop at
# `main` through the bare loop, the engine and kestrune.exe over its pipes, round after round.
#   run_bench.sh <build dir> [rounds]
set -euo pipefail
# The script's own folder, found before the sources' folder becomes the current one.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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

# main's address (the bare loop has no symbols), and the window.
. "$here/../common/bench_window.sh"
server=launchbench$$
bench_start_window "$build" "$server" "$out/kestrune.log"
for name in lua sqlite3; do
  exe=$out/$name.exe
  rva=$(bench_function_rva "$out/$name.pdb" main)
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
bench_end_window "$build" "$server"

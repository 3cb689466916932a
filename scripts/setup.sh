#!/usr/bin/env bash
# Prepares a machine to build and test Kestrune: Debian packages, the pinned dependency
# sources and the Wine prefixes inside the build tree. Safe to run again: every step checks
# whether it is already done before doing anything slow. The terminal gets one line per step
# with the time it took; what the package tools print goes to build/setup.log.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KESTRUNE_BUILD_DIR:-$root/build}
deps_dir=$root/external
mkdir -p "$build_dir"
log=$build_dir/setup.log
: > "$log"
said_log=0

# Runs a step with its output in the log: one line saying what it does and how long it took; on failure
# the end of the log and where the rest is.
step() { # text command...
  local text=$1 start=$SECONDS
  shift
  if [ $said_log = 0 ]; then echo "setup: the package tools' output goes to $log"; said_log=1; fi
  printf 'setup: %s ... ' "$text"
  if "$@" >>"$log" 2>&1; then
    echo "done ($((SECONDS - start)) s)"
  else
    echo "failed"
    tail -n 20 "$log" >&2
    echo "setup: '$text' failed; the whole output is in $log" >&2
    exit 1
  fi
}

packages=(clang lld llvm cmake ninja-build mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686
          wine wine64 xvfb xauth x11-apps x11-utils xdotool imagemagick googletest dpkg-dev xz-utils
          python3 python3-fonttools patch fonts-dejavu-core time gnuplot-nox)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source packages come from bookworm and trixie: add a deb-src entry built from the
# machine's own Debian source list, so no mirror is named here.
src_list=/etc/apt/sources.list.d/kestrune-deb-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  own=/etc/apt/sources.list.d/debian.sources
  uris=$(sed -n 's/^URIs:[[:space:]]*//p' "$own" 2>/dev/null | head -n 1)
  signed=$(sed -n 's/^Signed-By:[[:space:]]*//p' "$own" 2>/dev/null | head -n 1)
  if [ -z "$uris" ] && [ -f /etc/apt/sources.list ]; then
    uris=$(awk '$1=="deb"{for(i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' /etc/apt/sources.list)
  fi
  [ -n "$uris" ] || { echo "setup: cannot find the machine's Debian package source" >&2; exit 1; }
  [ -n "$signed" ] || signed=/usr/share/keyrings/debian-archive-keyring.gpg
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm trixie\nComponents: main\nSigned-By: %s\n' \
    "$uris" "$signed" | as_root tee "$src_list" >/dev/null
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ]; then
  step "reading the package lists" as_root apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}" \
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Pinned dependency sources, unpacked into a git-ignored folder.
mkdir -p "$deps_dir/downloads"
unpack() { # name version tarball-glob unpacked-dir
  local name=$1 version=$2 glob=$3 dir=$4
  if ! ls "$deps_dir"/downloads/$glob >/dev/null 2>&1; then
    (cd "$deps_dir/downloads" && apt-get source --download-only --tar-only "$name=$version") || return 1
  fi
  rm -rf "${deps_dir:?}/$dir" && mkdir -p "$deps_dir/$dir" || return 1
  tar -xf "$(ls "$deps_dir"/downloads/$glob | head -n 1)" -C "$deps_dir/$dir" --strip-components=1 || return 1
  touch "$deps_dir/$dir/.unpacked"
}
fetch_and_unpack() { # name version tarball-glob unpacked-dir
  [ -f "$deps_dir/$4/.unpacked" ] && return 0
  step "fetching the sources of $1 $2 into external/$4" unpack "$@"
}
fetch_and_unpack imgui 1.86+ds-1 'imgui_1.86+ds.orig.tar.*' imgui
fetch_and_unpack zydis 4.1.1-1 'zydis_4.1.1.orig.tar.*' zydis
fetch_and_unpack zycore-c 1.5.2-1 'zycore-c_1.5.2.orig.tar.*' zycore

# Wine prefixes of the build's own: one for most programs, one for those that need a display (its desktop
# process must be started with the display, which a program without one would otherwise do first); each pair twice,
# the user's (build/wine-run, ctest run by hand) and the scripts' own (the test command's tests, the scripted window
# session: scripts/wine-session.sh), so that no script ever ends a program of the user's.
make_prefix() { # folder
  WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i || true
  WINEPREFIX="$1" wineserver -w || true
}
make_prefixes() { # folders: made side by side, each with a server of its own
  local prefix
  for prefix in "$@"; do make_prefix "$prefix" & done
  wait
}
new_prefixes=()
for prefix in wineprefix wineprefix-display wineprefix-scripts wineprefix-scripts-display; do
  if [ ! -f "$build_dir/$prefix/system.reg" ]; then new_prefixes+=("$build_dir/$prefix"); fi
done
if [ ${#new_prefixes[@]} -gt 0 ]; then
  step "creating the Wine prefixes in build/ (${new_prefixes[*]##*/})" make_prefixes "${new_prefixes[@]}"
fi
echo "setup: ready"

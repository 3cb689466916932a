#!/usr/bin/env bash
# Sets up the machine, builds everything and runs Kestrune under Wine. Arguments go to Kestrune.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KESTRUNE_BUILD_DIR:-$root/build}
export KESTRUNE_BUILD_DIR=$build_dir

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

source "$root/scripts/wine-session.sh"
wine_session_start
trap wine_session_stop EXIT
"$build_dir/wine-run" "$build_dir/app/kestrune.exe" "$@"

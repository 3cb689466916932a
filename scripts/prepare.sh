# Sourced by run.sh, test.sh and screenshot.sh: set-up, build, and the Wine session functions (wine-session.sh),
# whose servers and display end with the caller. The caller may set build_args (build.sh's arguments: targets,
# --progress) first; without them everything is built.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KESTRUNE_BUILD_DIR:-$root/build}
export KESTRUNE_BUILD_DIR=$build_dir

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" ${build_args[@]+"${build_args[@]}"}

source "$root/scripts/wine-session.sh"
trap wine_session_stop EXIT

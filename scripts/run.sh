#!/usr/bin/env bash
# Sets up the machine, builds everything and runs Kestrune under Wine. Arguments go to Kestrune.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"
"$build_dir/wine-run" "$build_dir/app/kestrune.exe" "$@"

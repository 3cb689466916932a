#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test under Wine. Extra arguments go to ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"

needs_display=$(cd "$build_dir" && ctest -N -L display 2>/dev/null | sed -n 's/^Total Tests: //p')
if [ "${needs_display:-0}" != 0 ]; then display_start; fi

cd "$build_dir"
status=0
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@" || status=$?
exit $status

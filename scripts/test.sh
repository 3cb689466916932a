#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test under Wine. Extra arguments go to ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"

needs_display=$(cd "$build_dir" && ctest -N -L display 2>/dev/null | sed -n 's/^Total Tests: //p')
if [ "${needs_display:-0}" != 0 ]; then display_start; fi

cd "$build_dir"
status=0
# A Windows process whose start Wine loses under heavy parallel load fails at once with no
# output; such a test gets one more run. A test that really fails fails both times.
# Without DISPLAY the debuggees' consoles open no windows; display tests take KESTRUNE_TEST_DISPLAY.
env -u DISPLAY ctest --output-on-failure --timeout 600 -j "$(nproc)" --repeat until-pass:2 "$@" || status=$?
exit $status

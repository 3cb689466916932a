#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test under Wine. Extra arguments go to ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"
# The tests run in the scripts' own Wine prefixes, never beside a window or program of the user's.
wine_session_start

needs_display=$(cd "$build_dir" && ctest -N -L display 2>/dev/null | sed -n 's/^Total Tests: //p')
if [ "${needs_display:-0}" != 0 ]; then display_start; fi

cd "$build_dir"
temporary=Testing/Temporary
# Without DISPLAY the debuggees' consoles open no windows; display tests take KESTRUNE_TEST_DISPLAY.
run_tests() { env -u DISPLAY ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"; }

status=0
rm -f $temporary/LastTestsFailed.log $temporary/FirstRun.log $temporary/FirstRunFailed.log
run_tests "$@" || status=$?
[ $status -eq 0 ] || [ -f $temporary/LastTestsFailed.log ] || exit $status

# A Windows process whose start Wine loses under heavy parallel load ends at once and writes nothing:
# only such a failed test runs once more. Every other failure stays a failure.
lost=""
if [ $status -ne 0 ]; then
  cp $temporary/LastTest.log $temporary/FirstRun.log
  cp $temporary/LastTestsFailed.log $temporary/FirstRunFailed.log
  lost=$(python3 "$root/scripts/lost_starts.py" $temporary/FirstRun.log $temporary/FirstRunFailed.log)
fi
failed_count=0
[ $status -eq 0 ] || failed_count=$(grep -c . $temporary/FirstRunFailed.log || true)
lost_count=$(printf '%s' "$lost" | grep -c . || true)

rerun_status=0
if [ -n "$lost" ]; then
  numbers=$(printf '%s\n' "$lost" | awk '{print $1}' | paste -sd, -)
  echo
  echo "Running again the tests whose start Wine lost:"
  rm -f $temporary/LastTestsFailed.log
  run_tests -I "0,0,0,$numbers" || rerun_status=$?
fi

echo
if [ -z "$lost" ]; then
  echo "No test needed a rerun."
else
  echo "Tests that needed a rerun (ended at once without any output, as when Wine loses a process start):"
  printf '%s\n' "$lost" | while read -r number seconds name; do
    again="passed on the rerun"
    if grep -qx "$number:$name" $temporary/LastTestsFailed.log 2>/dev/null; then
      again="FAILED again"
    fi
    echo "  $name: no output, ended after $seconds s; $again"
  done
fi

# Red when a failure was not a lost start, or a rerun failed too.
if [ $status -ne 0 ] && [ "$failed_count" != "$lost_count" ]; then exit $status; fi
exit $rerun_status

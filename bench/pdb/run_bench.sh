#!/bin/sh
# Runs pdb_bench under Wine: run_bench.sh WINE_RUN PDB_BENCH PDB...
# Wine's helper processes, started by the first program of a session, keep that program's output
# open; they are started here by a program whose output goes nowhere, so that nothing waits for
# them after the benchmark's output ends.
wine_run=$1
shift
"$wine_run" cmd /c exit >/dev/null 2>&1 </dev/null
exec "$wine_run" "$@"

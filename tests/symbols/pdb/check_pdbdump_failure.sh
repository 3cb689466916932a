#!/bin/sh
# Runs pdbdump on a file that is not a readable PDB: it must exit non-zero and print exactly the
# expected "ERROR <code> <meaning>" line.
# usage: check_pdbdump_failure.sh WINE_RUN PDBDUMP FILE EXPECTED
out=$("$1" "$2" "$3" procs)
status=$?
out=$(printf '%s' "$out" | tr -d '\r')
echo "exit $status: $out"
[ "$status" -ne 0 ] && [ "$out" = "$4" ]

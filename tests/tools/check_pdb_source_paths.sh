#!/bin/sh
# Checks with llvm-pdbutil that a PDB's line tables name their sources as Windows Z:\ paths,
# including the debuggee's own source file.
set -eu
pdbutil=$1
pdb=$2
[ -f "$pdb" ] || { echo "missing $pdb"; exit 1; }
out=$("$pdbutil" dump -l "$pdb")
paths=$(printf '%s\n' "$out" | sed -n 's/^ *\(.*\) (\(MD5\|SHA1\|SHA256\|None\): .*/\1/p' | sort -u)
[ -n "$paths" ] || { echo "no line tables in $pdb"; exit 1; }
bad=$(printf '%s\n' "$paths" | grep -v '^Z:\\' || true)
if [ -n "$bad" ]; then
  echo "source paths that are not Z:\\ paths:"; printf '%s\n' "$bad"; exit 1
fi
name=$(basename "$pdb" .pdb)
printf '%s\n' "$paths" | grep -q "tests\\\\targets\\\\$name\.c" || { echo "no line table for $name's own source"; printf '%s\n' "$paths"; exit 1; }
echo "$(printf '%s\n' "$paths" | wc -l) source paths, all under Z:\\"

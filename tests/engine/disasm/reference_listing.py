#!/usr/bin/env python3
"""Writes what independent tools say about a test program, for the disassembly tests to check against:
instruction starts and direct call targets of .text from llvm-objdump, procedure ranges from llvm-pdbutil."""
import argparse
import re
import subprocess
import sys


LONE_PREFIXES = {"lock", "rep", "repe", "repne", "repz", "repnz", "data16", "data32", "addr32", "rex", "rex64",
                 "cs", "ds", "es", "fs", "gs", "ss", "notrack", "xacquire", "xrelease", "bnd"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--pdbutil", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--pdb", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--prefix", required=True, help="start of the names of the files written")
    args = parser.parse_args()

    headers = subprocess.run([args.objdump, "-p", args.exe], check=True, capture_output=True, text=True, encoding="utf-8", errors="replace").stdout
    image_base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", headers, re.M).group(1), 16)

    line_re = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)(?:\s+(\S.*))?$")
    call_re = re.compile(r"^0x([0-9a-f]+)\b")

    def disassemble(*extra):
        listing = subprocess.run([args.objdump, "-d", "--no-show-raw-insn", "-M", "intel", "--section=.text", *extra,
                                  args.exe], check=True, capture_output=True, text=True, encoding="utf-8", errors="replace").stdout
        starts, calls = [], {}
        prefix_at = None
        for line in listing.splitlines():
            m = line_re.match(line)
            if not m:
                continue
            rva = int(m.group(1), 16) - image_base
            # A prefix that llvm-objdump prints on a line of its own belongs to the next line's
            # instruction, which begins at the prefix.
            if prefix_at is not None:
                rva, prefix_at = prefix_at, None
            elif m.group(2) in LONE_PREFIXES and not m.group(3):
                prefix_at = rva
                starts.append(rva)
                continue
            else:
                starts.append(rva)
            if m.group(2) == "call" and m.group(3):
                target = call_re.match(m.group(3))
                if target:
                    calls[rva] = int(target.group(1), 16) - image_base
        return starts, calls

    section_vas = {}
    table = subprocess.run([args.objdump, "-h", args.exe], check=True, capture_output=True, text=True, encoding="utf-8", errors="replace").stdout
    for line in table.splitlines():
        m = re.match(r"^\s*(\d+)\s+\S+\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            section_vas[int(m.group(1)) + 1] = int(m.group(2), 16) - image_base

    symbols = subprocess.run([args.pdbutil, "dump", "-symbols", args.pdb], check=True, capture_output=True,
                             text=True, encoding="utf-8", errors="replace").stdout.splitlines()
    procedures = []
    for i, line in enumerate(symbols):
        if "S_GPROC32" not in line and "S_LPROC32" not in line:
            continue
        name = line[line.index("`") + 1:line.rindex("`")]
        detail = symbols[i + 1] if i + 1 < len(symbols) else ""
        m = re.search(r"addr = (\d+):(\d+), code size = (\d+)", detail)
        if m:
            procedures.append((int(m.group(1)), int(m.group(2)), int(m.group(3)), name))

    # One linear pass over .text; a procedure that it enters out of step (after a jump table)
    # is listed again on its own, from its first byte.
    starts, calls = disassemble()
    start_set = set(starts)
    for section, offset, size, _ in procedures:
        if section not in section_vas or size == 0:
            continue
        begin = section_vas[section] + offset
        if begin in start_set:
            continue
        end = begin + size
        start_set = {rva for rva in start_set if not begin <= rva < end}
        calls = {rva: t for rva, t in calls.items() if not begin <= rva < end}
        again, again_calls = disassemble(f"--start-address={begin + image_base:#x}",
                                         f"--stop-address={end + image_base:#x}")
        start_set.update(again)
        calls.update(again_calls)
    starts = sorted(start_set)
    calls = sorted(calls.items())

    with open(f"{args.out}/{args.prefix}objdump_starts.txt", "w") as f:
        f.write("".join(f"{rva:x}\n" for rva in starts))
    with open(f"{args.out}/{args.prefix}objdump_calls.txt", "w") as f:
        f.write("".join(f"{rva:x} {target:x}\n" for rva, target in calls))
    with open(f"{args.out}/{args.prefix}pdb_procedures.txt", "w", encoding="utf-8") as f:
        f.write("".join(f"{s} {o} {n} {name}\n" for s, o, n, name in procedures))
    if len(starts) < 1000 or not calls or not procedures:
        print("reference listing looks empty", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

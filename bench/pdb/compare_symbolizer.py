#!/usr/bin/env python3
"""Load plus one address lookup: llvm-symbolizer-14 (native on Linux, its PDB reader loads lazily)
against pdb_bench --lookup (under Wine; a lazy open that reads only the module holding the address)
and --lookup-full (every table built first), on the same generated program and PDB, in interleaved
rounds. Usage: compare_symbolizer.py WINE_RUN PDB_BENCH_EXE PROGRAM_EXE PROGRAM_PDB [ROUNDS]

For ours it reports the whole process under Wine and the time inside the process (the load and the
lookup without Wine's start-up), so that the figures compare on both footings."""
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

FUNCTION = 'bench_080_200'  # a function in the middle of the generated program


def public_place(pdb, name):
    """The function's section and offset from llvm-pdbutil's public symbols."""
    out = subprocess.run(['llvm-pdbutil-14', 'dump', '--publics', pdb], capture_output=True, text=True,
                         errors='replace', check=True).stdout
    at = out.find('`%s`' % name)
    if at < 0:
        sys.exit('no public symbol %s in %s' % (name, pdb))
    m = re.search(r'addr = ([0-9A-Fa-f]+):(\d+)', out[at:])
    return int(m.group(1), 16), int(m.group(2))


def section_rva(exe, section):
    """The image base and the 1-based section's address, from the PE headers."""
    with open(exe, 'rb') as f:
        data = f.read(4096)
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    sections = struct.unpack_from('<H', data, pe + 6)[0]
    optional = struct.unpack_from('<H', data, pe + 20)[0]
    base = struct.unpack_from('<Q', data, pe + 24 + 24)[0]
    table = pe + 24 + optional
    if not 1 <= section <= sections:
        sys.exit('no section %d in %s' % (section, exe))
    return base, struct.unpack_from('<I', data, table + 40 * (section - 1) + 12)[0]


def timed(command):
    t0 = time.perf_counter()
    out = subprocess.run(command, capture_output=True, text=True, errors='replace').stdout
    return time.perf_counter() - t0, out


def summary(values):
    return '%.1f ms median (%.1f-%.1f)' % (statistics.median(values) * 1e3, min(values) * 1e3, max(values) * 1e3)


def main():
    wine_run, bench, exe, pdb = sys.argv[1:5]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 9
    section, offset = public_place(pdb, FUNCTION)
    offset += 8  # inside the body, past the prologue
    base, rva = section_rva(exe, section)
    address = base + rva + offset
    # llvm-symbolizer finds the PDB beside the program (the program names it by a Wine path).
    work = tempfile.mkdtemp(prefix='kestrune-symbolizer-')
    try:
        local_exe = os.path.join(work, os.path.basename(exe))
        shutil.copy(exe, local_exe)
        shutil.copy(pdb, os.path.join(work, os.path.basename(pdb)))
        symbolizer = ['llvm-symbolizer-14', '--obj=' + local_exe, '0x%x' % address]
        ours = [wine_run, bench, '--lookup', '%x:%x' % (section, offset), 'Z:' + os.path.abspath(pdb)]
        ours_full = ours[:2] + ['--lookup-full'] + ours[3:]
        timed(ours)  # Wine's helper processes start once, outside the rounds
        theirs_times, ours_times, inside, inside_full = [], [], [], []
        theirs_answer = ours_answer = full_answer = ''
        for _ in range(rounds):
            t, out = timed(symbolizer)
            theirs_times.append(t)
            theirs_answer = ' '.join(out.split())
            t, out = timed(ours)
            ours_times.append(t)
            m = re.search(r'load and one lookup ([0-9.]+) ms: (.*)', out)
            if not m:
                sys.exit('pdb_bench gave: ' + out)
            inside.append(float(m.group(1)) / 1e3)
            ours_answer = m.group(2).strip()
            _, out = timed(ours_full)
            m = re.search(r'load and one lookup ([0-9.]+) ms: (.*)', out)
            if not m:
                sys.exit('pdb_bench gave: ' + out)
            inside_full.append(float(m.group(1)) / 1e3)
            full_answer = m.group(2).strip()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    size = os.path.getsize(pdb) / 1048576.0
    print('load plus one lookup of %s+8 (0x%x, section %d offset 0x%x) in %s (%.1f MB), %d interleaved rounds'
          % (FUNCTION, address, section, offset, os.path.basename(pdb), size, rounds))
    print('  llvm-symbolizer-14, native, whole process:   %s; answer: %s' % (summary(theirs_times), theirs_answer))
    print('  pdb_bench --lookup under Wine, whole process: %s' % summary(ours_times))
    print('  pdb_bench --lookup, inside the process:       %s; answer: %s' % (summary(inside), ours_answer))
    print('  pdb_bench --lookup-full (every table first), inside the process: %s; answer: %s'
          % (summary(inside_full), full_answer))
    print('  ratio inside / llvm-symbolizer: %.2fx (median over median)'
          % (statistics.median(inside) / statistics.median(theirs_times)))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Load plus one address lookup: llvm-symbolizer-14 (native on Linux, its PDB reader loads lazily)
against pdb_bench --lookup (under Wine; a lazy open that reads only the module holding the address)
and --lookup-full (every table built first), on the same generated program and PDB, in interleaved
rounds. Usage: compare_symbolizer.py WINE_RUN PDB_BENCH_EXE PROGRAM_EXE PROGRAM_PDB [ROUNDS]

compare_symbolizer.py --growth OUT WINE_RUN PDB_BENCH_EXE PROGRAM... [--rounds N] does the same for
programs of growing size (each PROGRAM without its .exe/.pdb suffix), and also takes each one's peak
memory (llvm-symbolizer's whole process, its own maximum resident size as GNU time reports it; ours the
growth of the Wine process's peak working set over the load in pdb_bench, which is the lazy open's, not
what the debugger's process holds); it writes OUT.tsv and plots it with gnuplot into OUT.png
(plot_growth.gp).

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
    """The function's section and offset from llvm-pdbutil's public symbols, read as they come (the dump of a
    large PDB runs to hundreds of megabytes)."""
    dump = subprocess.Popen(['llvm-pdbutil-14', 'dump', '--publics', pdb], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    place, after_name = None, False
    for raw in dump.stdout:
        line = raw.decode(errors='replace')
        if '`%s`' % name in line:
            after_name = True
        if after_name:
            m = re.search(r'addr = ([0-9A-Fa-f]+):(\d+)', line)
            if m:
                place = int(m.group(1), 16), int(m.group(2))
                break
    dump.kill()
    dump.wait()
    if not place:
        sys.exit('no public symbol %s in %s' % (name, pdb))
    return place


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


GNU_TIME = '/usr/bin/time'  # Debian's `time` package (scripts/setup.sh installs it)


def timed_with_peak(command):
    """The run's time, output and peak resident memory in bytes. The peak is the program's own maximum resident
    size as GNU time reports it: time forks the program from its own small process. The child's ru_maxrss
    seen from here would count this process's memory as well, which a child forked from it holds until its
    exec (and the kernel keeps that peak across the exec)."""
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit('%s is missing: run scripts/setup.sh (it installs Debian\'s time package)' % GNU_TIME)
    with tempfile.NamedTemporaryFile(mode='r', prefix='kestrune-peak-') as report:
        t0 = time.perf_counter()
        out = subprocess.run([GNU_TIME, '-f', '%M', '-o', report.name] + command, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout.decode(errors='replace')
        took = time.perf_counter() - t0
        kilobytes = report.read().split()
    if not kilobytes or not kilobytes[-1].isdigit():
        sys.exit('GNU time gave no maximum resident size for %s' % ' '.join(command))
    return took, out, int(kilobytes[-1]) * 1024


def ours_once(command):
    """The load-and-lookup time inside the process, the answer and the peak's growth (bytes)."""
    _, out = timed(command)
    m = re.search(r'load and one lookup ([0-9.]+) ms: (.*)', out)
    g = re.search(r'peak working set grew ([0-9.]+) MB', out)
    if not m or not g:
        sys.exit('pdb_bench gave: ' + out)
    return float(m.group(1)) / 1e3, m.group(2).strip(), float(g.group(1)) * 1048576


def symbolizer_command(exe, pdb, function=FUNCTION):
    """A folder with the program and its PDB side by side (llvm-symbolizer finds the PDB beside the program,
    which names it by a Wine path), the place looked up (8 bytes into the function, past its prologue: section,
    offset, address) and llvm-symbolizer's command."""
    section, offset = public_place(pdb, function)
    offset += 8  # inside the body, past the prologue
    base, rva = section_rva(exe, section)
    address = base + rva + offset
    work = tempfile.mkdtemp(prefix='kestrune-symbolizer-')
    local_exe = os.path.join(work, os.path.basename(exe))
    shutil.copy(exe, local_exe)
    shutil.copy(pdb, os.path.join(work, os.path.basename(pdb)))
    return work, (section, offset, address), ['llvm-symbolizer-14', '--obj=' + local_exe, '0x%x' % address]


def commands(wine_run, bench, exe, pdb):
    """The folder and place of symbolizer_command, and the three commands: llvm-symbolizer's, ours (the
    debugger's lazy load) and ours with every table built first."""
    work, (section, offset, address), symbolizer = symbolizer_command(exe, pdb)
    ours = [wine_run, bench, '--lookup', '%x:%x' % (section, offset), 'Z:' + os.path.abspath(pdb)]
    ours_full = ours[:2] + ['--lookup-full'] + ours[3:]
    return work, (section, offset, address), symbolizer, ours, ours_full


def growth(argv):
    """Load plus one lookup and peak memory for programs of growing size; writes OUT.tsv, OUT.png."""
    rounds = 5
    if '--rounds' in argv:
        at = argv.index('--rounds')
        rounds = int(argv[at + 1])
        del argv[at:at + 2]
    out, wine_run, bench = argv[:3]
    programs = argv[3:]
    rows = []
    base_size = None
    for program in programs:
        exe, pdb = program + '.exe', program + '.pdb'
        size = os.path.getsize(pdb)
        base_size = base_size or size
        work, _, symbolizer, ours, ours_full = commands(wine_run, bench, exe, pdb)
        try:
            timed(ours)
            theirs_t, theirs_m, ours_t, ours_m, full_t, full_m = [], [], [], [], [], []
            answers = set()
            for _ in range(rounds):
                t, answer, peak = timed_with_peak(symbolizer)
                theirs_t.append(t)
                theirs_m.append(peak)
                t, answer, peak = ours_once(ours)
                ours_t.append(t)
                ours_m.append(peak)
                answers.add(answer)
                t, answer, peak = ours_once(ours_full)
                full_t.append(t)
                full_m.append(peak)
                answers.add(answer)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        med = statistics.median
        row = {'scale': size / base_size, 'mb': size / 1048576.0, 'theirs_ms': med(theirs_t) * 1e3,
               'ours_ms': med(ours_t) * 1e3, 'full_ms': med(full_t) * 1e3,
               'theirs_mb': med(theirs_m) / 1048576.0, 'ours_mb': med(ours_m) / 1048576.0,
               'full_mb': med(full_m) / 1048576.0}
        rows.append(row)
        print('%s: %.1f MB PDB (%.1fx), %d rounds, medians; answers: %s' % (
            os.path.basename(pdb), row['mb'], row['scale'], rounds, ' | '.join(sorted(answers))))
        print('  llvm-symbolizer-14 whole process %.1f ms (%.1f-%.1f), peak memory %.1f MB'
              % (row['theirs_ms'], min(theirs_t) * 1e3, max(theirs_t) * 1e3, row['theirs_mb']))
        print("  ours, lazy (the debugger's load), inside the process %.1f ms (%.1f-%.1f): %.2fx llvm-symbolizer; "
              'peak working set +%.1f MB (%.2fx the file)'
              % (row['ours_ms'], min(ours_t) * 1e3, max(ours_t) * 1e3, row['ours_ms'] / row['theirs_ms'],
                 row['ours_mb'], row['ours_mb'] / row['mb']))
        print('  ours, every table first, inside the process %.1f ms (%.1f-%.1f): %.2fx llvm-symbolizer; '
              'peak working set +%.1f MB (%.2fx the file)'
              % (row['full_ms'], min(full_t) * 1e3, max(full_t) * 1e3, row['full_ms'] / row['theirs_ms'],
                 row['full_mb'], row['full_mb'] / row['mb']))
        sys.stdout.flush()
    with open(out + '.tsv', 'w') as f:
        f.write('# scale\tpdb_mb\tsymbolizer_ms\tlazy_ms\tfull_ms\tsymbolizer_peak_mb\tlazy_peak_mb\tfull_peak_mb\n')
        for r in rows:
            f.write('%.2f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\n' % (
                r['scale'], r['mb'], r['theirs_ms'], r['ours_ms'], r['full_ms'], r['theirs_mb'], r['ours_mb'],
                r['full_mb']))
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'plot_growth.gp')
    subprocess.run(['gnuplot', '-e', "data='%s.tsv'; out='%s.png'" % (out, out), script], check=True)
    print('wrote %s.tsv and %s.png' % (out, out))


def summary(values):
    return '%.1f ms median (%.1f-%.1f)' % (statistics.median(values) * 1e3, min(values) * 1e3, max(values) * 1e3)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == '--growth':
        return growth(sys.argv[2:])
    wine_run, bench, exe, pdb = sys.argv[1:5]
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 9
    work, (section, offset, address), symbolizer, ours, ours_full = commands(wine_run, bench, exe, pdb)
    try:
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

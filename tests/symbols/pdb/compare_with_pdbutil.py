#!/usr/bin/env python3
"""Compares what pdbdump (Kestrune's PDB reader, run under Wine) lists for a PDB with what
llvm-pdbutil reports for the same file: procedures, line records, globals, source files and public
symbols (every public, the address map's order, and the nearest public of addresses around each).
With --queries it also checks the address and file-and-line queries against llvm-pdbutil's
line table: every line of the debuggee's own sources binds where the line table says, and every
line record maps back to its procedure and line."""
import argparse
import collections
import re
import subprocess
import sys

PROC_RE = re.compile(r'^\s*\d+ \| S_[GL]PROC32 \[size = \d+\] `(.*)`$')
PROC_ADDR_RE = re.compile(r'addr = (\d+):(\d+), code size = (\d+)')
DATA_RE = re.compile(r'^\s*\d+ \| S_(GDATA32|LDATA32|GTHREAD32|LTHREAD32|CONSTANT) \[size = \d+\] `(.*)`$')
TYPE_ADDR_RE = re.compile(r'type = 0x([0-9A-Fa-f]+) .*addr = (\d+):(\d+)$')
TYPE_VALUE_RE = re.compile(r'type = 0x([0-9A-Fa-f]+) .*value = (-?\d+)$')
MOD_RE = re.compile(r'^\s*Mod (\d+) \|')
FILE_RE = re.compile(r'^(\S.*) \((?:(MD5|SHA1|SHA256): ([0-9A-F]*)|(no checksum))\)$')
BLOCK_RE = re.compile(r'^\s+(\d+):([0-9A-F]+)-([0-9A-F]+), line/addr entries = (\d+)')
ENTRY_RE = re.compile(r'(\d+) ([0-9A-F]{8}) [! ]')
STREAM_RE = re.compile(r'debug stream: (\d+)')
STRING_RE = re.compile(r"^\s*\d+ \| '(.*)'$")
PUB_RE = re.compile(r'^\s*(\d+) \| S_PUB32 \[size = \d+\] `(.*)`$')
PUB_FLAGS_RE = re.compile(r'flags = (.*), addr = (\d+):(\d+)$')
MAP_RE = re.compile(r'^\s*off = (\d+)$')
PUB_FLAG_BITS = {'none': 0, 'code': 1, 'function': 2, 'managed': 4, 'msil': 8}


def run(cmd, stdin=None):
    r = subprocess.run(cmd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if r.returncode != 0:
        sys.exit('command failed (%d): %s\n%s' % (r.returncode, ' '.join(cmd), r.stderr.decode(errors='replace')))
    return r.stdout.decode('utf-8', errors='replace').replace('\r\n', '\n')


def modules_with_streams(pdbutil, pdb):
    mods, current = set(), None
    for line in run([pdbutil, 'dump', '-modules', pdb]).splitlines():
        m = MOD_RE.match(line)
        if m:
            current = int(m.group(1))
            continue
        m = STREAM_RE.search(line)
        if m and current is not None and int(m.group(1)) != 65535:
            mods.add(current)
    return mods


def split_sections(text):
    """The dump's sections by their banner titles."""
    sections, title, lines = {}, None, []
    rows = text.splitlines()
    i = 0
    while i < len(rows):
        if i + 1 < len(rows) and rows[i + 1].startswith('====') and rows[i].strip():
            if title:
                sections[title] = lines
            title, lines = rows[i].strip(), []
            i += 2
            continue
        lines.append(rows[i])
        i += 1
    if title:
        sections[title] = lines
    return sections


def per_module(lines, mods):
    """Yields the lines that belong to modules with a symbol stream."""
    keep = False
    for line in lines:
        m = MOD_RE.match(line)
        if m:
            keep = int(m.group(1)) in mods
            continue
        if keep:
            yield line


def expected_procs(lines, mods):
    out, pending = [], None
    for line in per_module(lines, mods):
        m = PROC_RE.match(line)
        if m:
            pending = m.group(1)
            continue
        if pending is not None:
            a = PROC_ADDR_RE.search(line)
            if a:
                out.append('PROC %d:%x %x %s' % (int(a.group(1)), int(a.group(2)), int(a.group(3)), pending))
            pending = None
    return out


def line_subsections(lines, mods):
    """Subsections as (section, start, end, [(offset, line, path, kind, checksum)]): consecutive
    blocks of one module with the same range belong to one subsection."""
    subs, path, kind, checksum = [], None, None, None
    module = None
    for line in lines:
        m = MOD_RE.match(line)
        if m:
            module = int(m.group(1))
            path = None
            last_key = None
            continue
        if module not in mods:
            continue
        f = FILE_RE.match(line)
        if f:
            if f.group(4):
                path, kind, checksum = f.group(1), 'None', ''
            else:
                path, kind, checksum = f.group(1), f.group(2), f.group(3).lower()
            continue
        b = BLOCK_RE.match(line)
        if b:
            key = (module, int(b.group(1)), int(b.group(2), 16), int(b.group(3), 16))
            if not subs or last_key != key:
                subs.append([key[1], key[2], key[3], []])
            last_key = key
            continue
        if subs and path is not None and last_key is not None:
            for e in ENTRY_RE.finditer(line):
                subs[-1][3].append((int(e.group(2), 16), int(e.group(1)), path, kind, checksum))
    return subs


def merged_records(subs):
    """Line records as the reader builds them: consecutive entries of one line merge; an entry
    at the same offset replaces the line. Returns (section, offset, line, path, length)."""
    records = []
    for section, start, end, entries in subs:
        current = None
        for offset, line, path, _, _ in entries:
            if current is not None and offset == current[1]:
                current[2] = line
                continue
            if current is not None and current[2] == line:
                continue
            if current is not None:
                current[4] = offset - current[1]
                records.append(tuple(current))
            current = [section, offset, line, path, 0]
        if current is not None:
            current[4] = max(0, end - current[1])
            records.append(tuple(current))
    return records


def expected_globals(lines):
    out, pending = [], None
    for line in lines:
        m = DATA_RE.match(line)
        if m:
            pending = (m.group(1), m.group(2))
            continue
        if pending is None:
            continue
        kind, name = pending
        pending = None
        if kind == 'CONSTANT':
            v = TYPE_VALUE_RE.search(line)
            if v:
                out.append('CONST %x %s %s' % (int(v.group(1), 16), v.group(2), name))
        else:
            a = TYPE_ADDR_RE.search(line)
            if a:
                tag = 'TLS' if 'THREAD' in kind else 'DATA'
                out.append('%s %d:%x %x %s' % (tag, int(a.group(2)), int(a.group(3)), int(a.group(1), 16), name))
    return out


def expected_publics(pdbutil, pdb):
    """The publics llvm-pdbutil reports, by record offset: (section, offset, flags, name); and the
    address map's record offsets in order."""
    publics, order, pending, in_map = {}, [], None, False
    for line in run([pdbutil, 'dump', '-publics', '-public-extras', pdb]).splitlines():
        if line.strip() == 'Address Map':
            in_map = True
            continue
        if in_map:
            m = MAP_RE.match(line)
            if m:
                order.append(int(m.group(1)))
                continue
            in_map = False
        m = PUB_RE.match(line)
        if m:
            pending = (int(m.group(1)), m.group(2))
            continue
        if pending is not None:
            f = PUB_FLAGS_RE.search(line)
            if f:
                flags = 0
                for word in f.group(1).split('|'):
                    flags |= PUB_FLAG_BITS.get(word.strip(), 0x100)
                publics[pending[0]] = (int(f.group(2)), int(f.group(3)), flags, pending[1])
            pending = None
    return publics, order


def check_publics(pdbutil, pdbdump, pdb, failures):
    theirs, order = expected_publics(pdbutil, pdb)
    if not theirs:
        failures.append('publics')
        print('publics: llvm-pdbutil listed none')
        return
    ours = run(pdbdump + [pdb, 'publics']).splitlines()
    compare('publics', ours, ['PUB %d %d:%d %x %s' % (o, s, a, f, n) for o, (s, a, f, n) in theirs.items()], failures)
    ours_order = [int(line.split()[1]) for line in ours if line.startswith('PUB ')]
    # The map lists publics in address order; a map not in that order would be sorted.
    places = [theirs[o][:2] for o in order if o in theirs]
    expect_order = order if places == sorted(places) else [o for _, o in sorted((theirs[o][:2], o) for o in order)]
    if ours_order != expect_order:
        failures.append('publics order')
        print('publics: the table is not in the address map\'s order')
    # The nearest public at or below: at each public's place, one byte before and after it, and
    # before the first public of each section. Ties go to the first the map lists.
    by_section = collections.defaultdict(list)
    for o in expect_order:
        s, a, _, n = theirs[o]
        by_section[s].append((a, o, n))
    queries, expect = [], []
    for s, entries in by_section.items():
        for a, _, _ in entries:
            for q in {max(a - 1, 0), a, a + 1}:
                queries.append((s, q))
        queries.append((s, 0))
    for s, q in queries:
        below = [e for e in by_section[s] if e[0] <= q]
        if not below:
            expect.append('none')
            continue
        top = max(e[0] for e in below)
        first = next(e for e in by_section[s] if e[0] == top)
        expect.append('%d %d:%d %s' % (first[1], s, first[0], first[2]))
    out = run(pdbdump + [pdb, 'pubat', '-'], stdin=('\n'.join('%d:%x' % q for q in queries) + '\n').encode()).splitlines()
    if len(out) != len(expect):
        failures.append('pubat')
        print('pubat: %d answers for %d queries' % (len(out), len(expect)))
        return
    bad = 0
    for (s, q), answer, want in zip(queries, out, expect):
        if answer.split(' -> ', 1)[-1] != want:
            bad += 1
            if bad <= 10:
                print('  pubat %d:%x: got %r, want %r' % (s, q, answer, want))
    print('pubat: %d queries, %d wrong' % (len(queries), bad))
    if bad:
        failures.append('pubat')


def compare(what, ours, theirs, failures):
    a, b = collections.Counter(ours), collections.Counter(theirs)
    if a == b:
        print('%s: %d records agree' % (what, len(ours)))
        return
    missing = sorted((b - a).elements())
    extra = sorted((a - b).elements())
    failures.append(what)
    print('%s: %d ours, %d llvm-pdbutil; %d missing, %d extra' % (what, len(ours), len(theirs), len(missing), len(extra)))
    for line in missing[:15]:
        print('  missing: ' + line)
    for line in extra[:15]:
        print('  extra:   ' + line)


def check_queries(pdbdump, pdb, records, procs, source_filter, failures):
    by_file = collections.defaultdict(lambda: collections.defaultdict(set))
    for section, offset, line, path, length in records:
        by_file[path][line].add((section, offset))
    files = [p for p in by_file if source_filter in p.lower()]
    if not files:
        failures.append('queries')
        print('queries: no source of the debuggee in the line table')
        return
    # File and line: every line 1 .. last + 12 of each source; the answer must be a place of the
    # first line within the window that has code, or none when the window has none.
    queries, expect = [], []
    for path in sorted(files):
        last = max(by_file[path])
        for line in range(1, last + 13):
            window = [l for l in range(line, line + 10) if l in by_file[path]]
            queries.append('%s %d' % (path, line))
            expect.append((path, line, window[0] if window else None, by_file[path].get(window[0]) if window else None))
    # The same file named with other case and forward slashes binds the same way.
    path0 = sorted(files)[0]
    odd = path0.replace('\\', '/').upper()
    first = min(by_file[path0])
    queries.append('%s %d' % (odd, first))
    expect.append((odd, first, first, by_file[path0][first]))
    out = run(pdbdump + [pdb, 'find', '-'], stdin=('\n'.join(queries) + '\n').encode()).splitlines()
    bad = 0
    if len(out) != len(expect):
        failures.append('find')
        print('find: %d answers for %d queries' % (len(out), len(expect)))
        return
    for answer, (path, line, bound, places) in zip(out, expect):
        m = re.search(r' -> LINE (\d+):([0-9a-f]+) (\d+) ', answer)
        if bound is None:
            ok = answer.endswith('-> none')
        else:
            ok = bool(m) and int(m.group(3)) == bound and (int(m.group(1)), int(m.group(2), 16)) in places
        if not ok:
            bad += 1
            if bad <= 10:
                print('  find %s %d: got %r, want line %s at %s' % (path, line, answer, bound, sorted(places or [])))
    print('find: %d queries, %d wrong' % (len(expect), bad))
    if bad:
        failures.append('find')

    # Address: the first and last byte of every record of these files give its line and procedure.
    proc_ranges = []
    for p in procs:
        m = re.match(r'PROC (\d+):([0-9a-f]+) ([0-9a-f]+) (.*)$', p)
        proc_ranges.append((int(m.group(1)), int(m.group(2), 16), int(m.group(2), 16) + int(m.group(3), 16), m.group(4)))
    queries, expect = [], []
    for section, offset, line, path, length in records:
        if path not in files or length == 0:
            continue
        for where in (offset, offset + length - 1):
            owner = [r[3] for r in proc_ranges if r[0] == section and r[1] <= where < r[2]]
            queries.append('%d:%x' % (section, where))
            expect.append((line, path, offset, owner))
    queries.append('99:0')
    expect.append((None, None, None, []))
    out = run(pdbdump + [pdb, 'at', '-'], stdin=('\n'.join(queries) + '\n').encode()).splitlines()
    if len(out) != 2 * len(expect):
        failures.append('at')
        print('at: %d answers for %d queries' % (len(out), len(expect)))
        return
    bad = 0
    for i, (line, path, offset, owner) in enumerate(expect):
        proc_answer, line_answer = out[2 * i], out[2 * i + 1]
        if line is None:
            ok = proc_answer.endswith('PROC none') and line_answer.endswith('LINE none')
        else:
            m = re.search(r'LINE (\d+):([0-9a-f]+) (\d+) (.*)$', line_answer)
            ok = bool(m) and int(m.group(3)) == line and m.group(4) == path and int(m.group(2), 16) == offset
            ok = ok and (any(proc_answer.endswith(' ' + o) for o in owner) if owner else proc_answer.endswith('PROC none'))
        if not ok:
            bad += 1
            if bad <= 10:
                print('  at %s: got %r / %r, want line %s of %s in %s' % (queries[i], proc_answer, line_answer, line, path, owner))
    print('at: %d queries, %d wrong' % (len(expect), bad))
    if bad:
        failures.append('at')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--pdbutil', required=True)
    ap.add_argument('--wine-run', required=True)
    ap.add_argument('--pdbdump', required=True)
    ap.add_argument('--queries', help='check queries for the sources whose path contains this text')
    ap.add_argument('pdb')
    args = ap.parse_args()
    pdbdump = [args.wine_run, args.pdbdump]

    mods = modules_with_streams(args.pdbutil, args.pdb)
    sections = split_sections(run([args.pdbutil, 'dump', '-symbols', '-l', '-globals', '-string-table', args.pdb]))
    for title in ('Symbols', 'Lines', 'Global Symbols', 'String Table'):
        if title not in sections:
            sys.exit('llvm-pdbutil printed no %s section' % title)
    strings = set()
    for line in sections['String Table']:
        m = STRING_RE.match(line)
        if m:
            strings.add(m.group(1))

    procs = expected_procs(sections['Symbols'], mods)
    subs = line_subsections(sections['Lines'], mods)
    records = merged_records(subs)
    lines = ['LINE %d:%x %d %s' % (s, o, l, p) for s, o, l, p, _ in records]
    files = sorted({'FILE %s %s %s' % (k, c or '-', p) for _, _, _, entries in subs for _, _, p, k, c in entries})
    globals_ = expected_globals(sections['Global Symbols'])

    failures = []
    not_in_names = sorted({p for _, _, _, p, _ in records if p not in strings})
    if not_in_names:
        failures.append('names')
        print('line-table paths missing from /names: %s' % not_in_names[:5])
    ours_procs = run(pdbdump + [args.pdb, 'procs']).splitlines()
    compare('procs', ours_procs, procs, failures)
    compare('lines', run(pdbdump + [args.pdb, 'lines']).splitlines(), lines, failures)
    compare('globals', run(pdbdump + [args.pdb, 'globals']).splitlines(), globals_, failures)
    compare('files', run(pdbdump + [args.pdb, 'files']).splitlines(), files, failures)
    check_publics(args.pdbutil, pdbdump, args.pdb, failures)
    if args.queries:
        check_queries(pdbdump, args.pdb, records, procs, args.queries.lower(), failures)
    if failures:
        print('FAILED: ' + ', '.join(failures))
        return 1
    print('all listings agree with llvm-pdbutil')
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Compares pdbdump's type listing (Kestrune's TPI reader, run under Wine) with what llvm-pdbutil
reports for the same PDB: every named class, structure, union and enum with its size, its data
members (base classes' members flattened in at their offsets, bit-fields with position and length)
or its enumerators. Then looks every definition up by name through pdbdump's "type" command and
checks that the lookup finds it, and that names that are not there give "none"."""
import argparse
import re
import subprocess
import sys

HEADER_RE = re.compile(r'^\s+0x([0-9A-F]+) \| (LF_\w+) \[size = \d+\](?: `(.*)`)?$')
UNIQUE_RE = re.compile(r'^\s+unique name: `(.*)`$')
FIELD_LIST_RE = re.compile(r'field list: (0x[0-9A-F]+|<no type>)')
SIZEOF_RE = re.compile(r'sizeof (\d+)$')
OPTIONS_RE = re.compile(r'^\s+options: (.*?)(?:, sizeof \d+)?$')
FORWARD_RE = re.compile(r'forward ref \(-> 0x([0-9A-F]+)\)')
UNDERLYING_RE = re.compile(r'underlying type: 0x([0-9A-F]+)')
MEMBER_RE = re.compile(r'^\s+- LF_MEMBER \[name = `(.*)`, Type = 0x([0-9A-F]+)(?: \(.*\))?, offset = (\d+), attrs = .*\]$')
BCLASS_RE = re.compile(r'^\s+- LF_BCLASS$')
BCLASS_BODY_RE = re.compile(r'^\s+type = 0x([0-9A-F]+)(?: \(.*\))?, offset = (\d+), attrs')
ENUMERATE_RE = re.compile(r'^\s+- LF_ENUMERATE \[(.*) = (\d+)\]$')
INDEX_RE = re.compile(r'^\s+- LF_INDEX continuation = 0x([0-9A-F]+)$')
BITFIELD_RE = re.compile(r'type = 0x([0-9A-F]+)(?: \(.*\))?, bit offset = (\d+), # bits = (\d+)')
MODIFIER_RE = re.compile(r'referent = 0x([0-9A-F]+)(?: \(.*\))?, modifiers')

CLASS_KINDS = {'LF_CLASS': 0x1504, 'LF_STRUCTURE': 0x1505, 'LF_INTERFACE': 0x1519}
NAMED_KINDS = dict(CLASS_KINDS, LF_UNION=0x1506, LF_ENUM=0x1507)
# Size and signedness of the basic types enums are built on, by CodeView's low byte.
ENUM_BASES = {0x10: (1, True), 0x20: (1, False), 0x68: (1, True), 0x69: (1, False), 0x70: (1, True),
              0x11: (2, True), 0x21: (2, False), 0x72: (2, True), 0x73: (2, False), 0x71: (2, True),
              0x12: (4, True), 0x22: (4, False), 0x74: (4, True), 0x75: (4, False),
              0x13: (8, True), 0x23: (8, False), 0x76: (8, True), 0x77: (8, False), 0x30: (1, True)}


# wine-run's note on a program that wrote nothing (a process start Wine lost under load).
LOST_START_RE = re.compile(r'^wine-run: .* ended with status -?\d+ after \d+ ms and wrote nothing$')


def run(cmd, stdin=None):
    r = subprocess.run(cmd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=900)
    notes = [line for line in r.stderr.decode(errors='replace').splitlines() if line.strip()]
    if r.returncode != 0 and not r.stdout and notes and all(LOST_START_RE.match(line) for line in notes):
        # Said as wine-run says it and nothing more, so that the test command sees a lost start and runs the
        # test again (and names it).
        sys.stderr.write('\n'.join(notes) + '\n')
        sys.exit(r.returncode)
    if r.returncode != 0:
        sys.exit('command failed (%d): %s\n%s' % (r.returncode, ' '.join(cmd[:4]), r.stderr.decode(errors='replace')))
    return r.stdout.decode('utf-8', errors='replace').replace('\r\n', '\n')


def parse_types(text):
    records = {}
    current = None
    for line in text.splitlines():
        m = HEADER_RE.match(line)
        if m:
            current = {'kind': m.group(2), 'name': m.group(3), 'lines': [], 'entries': []}
            records[int(m.group(1), 16)] = current
            continue
        if current is None:
            continue
        current['lines'].append(line)
        if current['kind'] != 'LF_FIELDLIST':
            continue
        for regex, tag in ((MEMBER_RE, 'member'), (ENUMERATE_RE, 'enum'), (INDEX_RE, 'index'), (BCLASS_BODY_RE, 'base')):
            m = regex.match(line)
            if m:
                if tag == 'base' and not (current['entries'] and current['entries'][-1] == ('bclass',)):
                    break
                if tag == 'base':
                    current['entries'][-1] = ('base', int(m.group(1), 16), int(m.group(2)))
                else:
                    current['entries'].append((tag,) + m.groups())
                break
        else:
            if BCLASS_RE.match(line):
                current['entries'].append(('bclass',))
    for record in records.values():
        body = '\n'.join(record['lines'])
        record['unique'] = next((m.group(1) for m in map(UNIQUE_RE.match, record['lines']) if m), None)
        m = FIELD_LIST_RE.search(body)
        record['field_list'] = int(m.group(1), 16) if m and m.group(1) != '<no type>' else None
        options = next((m.group(1) for m in map(OPTIONS_RE.match, record['lines']) if m), '')
        record['forward'] = 'forward ref' in options
        record['scoped'] = 'scoped' in options.split(' | ')
        m = FORWARD_RE.search(body)
        record['definition'] = int(m.group(1), 16) if m else None
        m = SIZEOF_RE.search(body)
        record['sizeof'] = int(m.group(1)) if m else 0
        m = UNDERLYING_RE.search(body)
        record['underlying'] = int(m.group(1), 16) if m else None
        m = BITFIELD_RE.search(body)
        if record['kind'] == 'LF_BITFIELD' and m:
            record['bits'] = (int(m.group(2)), int(m.group(3)))
        m = MODIFIER_RE.search(body)
        if record['kind'] == 'LF_MODIFIER' and m:
            record['referent'] = int(m.group(1), 16)
    return records


def lookup_name(record):
    return record['unique'] if record['scoped'] else record['name']


def is_anonymous(record):
    """Anonymous types hash by their record's CRC, so no name finds them."""
    return record['unique'] is not None and re.search(r'(^|::)(<unnamed-tag>|__unnamed)$', record['name'])


def definitions_by_name(records):
    """(kind, name or scoped unique name) -> the last definition, for forward references that
    llvm-pdbutil leaves unresolved (it skips definitions that lack the reference's unique name)."""
    found = {}
    for index in sorted(records):
        record = records[index]
        if record['kind'] in NAMED_KINDS and not record['forward'] and not is_anonymous(record):
            found[(record['kind'], lookup_name(record))] = index
    return found


def unnamed_definitions(records):
    """(kind, unique name) -> the definitions of anonymous types, in index order: llvm-pdbutil
    leaves their forward references unresolved, as no name's hash leads to them."""
    found = {}
    for index in sorted(i for i in records if isinstance(i, int)):
        record = records[index]
        if record['kind'] in NAMED_KINDS and not record['forward'] and is_anonymous(record):
            found.setdefault((record['kind'], record['unique']), []).append(index)
    return found


def unnamed_definition_of(records, index, record):
    """The first definition of the reference's unique name after it, else the first before it."""
    candidates = records['by_unique'].get((record['kind'], record['unique']), [])
    after = [i for i in candidates if i > index]
    return (after or candidates or [None])[0]


def definition_of(records, index):
    """Modifiers stripped, forward references resolved as llvm-pdbutil resolved them, or else by
    name."""
    seen = set()
    while index in records and records[index]['kind'] == 'LF_MODIFIER' and index not in seen:
        seen.add(index)
        index = records[index].get('referent')
    record = records.get(index)
    if not record:
        return None, None
    if record['forward']:
        forward = index
        index = record['definition']
        if index is None and is_anonymous(record):
            index = unnamed_definition_of(records, forward, record)
        elif index is None:
            index = records['by_name'].get((record['kind'], lookup_name(record)))
        record = records.get(index)
    return index, record


def fieldlist_entries(records, list_index):
    seen = set()
    while list_index in records and list_index not in seen:
        seen.add(list_index)
        follow = None
        for entry in records[list_index]['entries']:
            if entry[0] == 'index':
                follow = int(entry[1], 16)
                break
            yield entry
        list_index = follow


def flatten_members(records, list_index, base, out, depth=0):
    for entry in fieldlist_entries(records, list_index):
        if entry[0] == 'member':
            name, type_hex, offset = entry[1], entry[2], int(entry[3])
            line = '  MEMBER %d %X %s' % (base + offset, int(type_hex, 16), name)
            bits = records.get(int(type_hex, 16), {}).get('bits')
            if bits:
                line += ' bits %d:%d' % bits
            out.append(line)
        elif entry[0] == 'base' and depth < 64:
            _, record = definition_of(records, entry[1])
            if record and record['kind'] in CLASS_KINDS and record['field_list'] is not None:
                flatten_members(records, record['field_list'], base + entry[2], out, depth + 1)


def enum_value(raw, underlying):
    size, signed = ENUM_BASES.get(underlying & 0xFF if underlying < 0x1000 else -1, (8, False))
    value = raw & ((1 << (8 * size)) - 1)
    if signed and value >= 1 << (8 * size - 1):
        value -= 1 << (8 * size)
    return value


def expected_listing(records):
    out = []
    for index in sorted(i for i in records if isinstance(i, int)):
        record = records[index]
        if record['kind'] not in NAMED_KINDS:
            continue
        if record['kind'] == 'LF_ENUM':
            underlying = record['underlying']
            size = ENUM_BASES.get(underlying, (0, False))[0] if underlying is not None and underlying < 0x1000 else 0
            out.append('TYPE %X %X %d %s' % (index, NAMED_KINDS['LF_ENUM'], size, record['name']))
            if record['field_list'] is not None:
                for entry in fieldlist_entries(records, record['field_list']):
                    if entry[0] != 'enum':
                        break
                    out.append('  ENUM %d %s' % (enum_value(int(entry[2]), underlying), entry[1]))
            continue
        _, definition = (index, record) if not record['forward'] else definition_of(records, index)
        size = definition['sizeof'] if definition else 0
        out.append('TYPE %X %X %d %s' % (index, NAMED_KINDS[record['kind']], size, record['name']))
        if definition and definition['field_list'] is not None:
            flatten_members(records, definition['field_list'], 0, out)
    return out


def lookup_expectations(records):
    """Name (unique name for scoped types) -> the last definition with that name."""
    expected = {}
    for index in sorted(i for i in records if isinstance(i, int)):
        record = records[index]
        if record['kind'] not in NAMED_KINDS or record['forward']:
            continue
        if is_anonymous(record):
            continue
        key = lookup_name(record)
        if key:
            expected[key] = index
    return expected


def report_difference(kind, expected, actual):
    import difflib
    diff = list(difflib.unified_diff(expected, actual, 'llvm-pdbutil', 'pdbdump', lineterm='', n=2))
    print('%s differ (%d diff lines):' % (kind, len(diff)))
    print('\n'.join(diff[:80]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--pdbutil', required=True)
    parser.add_argument('--wine-run', required=True)
    parser.add_argument('--pdbdump', required=True)
    parser.add_argument('pdb')
    args = parser.parse_args()

    records = parse_types(run([args.pdbutil, 'dump', '-types', args.pdb]))
    by_name = definitions_by_name(records)
    records['by_name'] = by_name
    records['by_unique'] = unnamed_definitions(records)
    expected = expected_listing(records)
    actual = run([args.wine_run, args.pdbdump, args.pdb, 'types']).splitlines()
    failed = False
    if expected != actual:
        report_difference('type listings', expected, actual)
        failed = True

    lookups = lookup_expectations(records)
    names = sorted(lookups)
    missing = ['kestrune_no_such_type', 'Outer::NoSuch', '<unnamed-tag>']
    expected_lookup = ['TYPE %X' % lookups[name] for name in names] + ['none'] * len(missing)
    # The command prints one TYPE line per name followed by its members; keep the TYPE and none lines.
    out = run([args.wine_run, args.pdbdump, args.pdb, 'type', '-'],
              stdin=''.join(name + '\n' for name in names + missing).encode()).splitlines()
    found = [' '.join(line.split()[:2]) if line.startswith('TYPE') else line for line in out
             if line.startswith('TYPE') or line == 'none']
    if found != expected_lookup:
        wrong = [(n, e, f) for n, e, f in zip(names + missing, expected_lookup, found) if e != f]
        print('name lookups differ: %d of %d (%d answers for %d names)' % (len(wrong), len(names) + 3, len(found),
                                                                          len(expected_lookup)))
        for name, e, f in wrong[:40]:
            print('  %s: expected %s, got %s' % (name, e, f))
        failed = True
    print('%d named types, %d listing lines, %d lookups' % (sum(1 for i, r in records.items() if isinstance(i, int)
                                                                and r['kind'] in NAMED_KINDS),
                                                           len(expected), len(names)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

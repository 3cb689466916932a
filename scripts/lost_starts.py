#!/usr/bin/env python3
"""The failed tests of a ctest run that look like a process start Wine lost under load: the test ended
within a few seconds and wrote nothing (wine-run's own note that the program wrote nothing aside).
Prints one line per such test: its number, its time in seconds and its name.

usage: lost_starts.py <LastTest.log> <LastTestsFailed.log>
"""
import re
import sys

# A lost start ends at once; on a loaded machine "at once" was seen to take up to 7 s.
QUICK_SECONDS = 30.0
WROTE_NOTHING = re.compile(r'^wine-run: .* ended with status -?\d+ after \d+ ms and wrote nothing$')


def failed_tests(path):
    """(number, name) of each test that failed, from ctest's LastTestsFailed.log."""
    tests = []
    with open(path, errors='replace') as f:
        for line in f:
            number, _, name = line.strip().partition(':')
            if number.isdigit() and name:
                tests.append((int(number), name))
    return tests


def runs(path):
    """Each test run of ctest's LastTest.log as (name, output, seconds, passed)."""
    with open(path, errors='replace') as f:
        text = f.read()
    pattern = re.compile(r'^\d+/\d+ Test: (?P<name>[^\n]*)\n.*?^Output:\n-+\n(?P<output>.*?)<end of output>\n'
                         r'Test time = *(?P<seconds>[0-9.]+) sec\n-+\n(?P<result>Test (?:Passed|Failed))',
                         re.S | re.M)
    for m in pattern.finditer(text):
        yield m.group('name'), m.group('output'), float(m.group('seconds')), m.group('result') == 'Test Passed'


def looks_lost(output, seconds):
    lines = [line for line in output.splitlines() if line.strip()]
    return seconds < QUICK_SECONDS and all(WROTE_NOTHING.match(line) for line in lines)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    failed = failed_tests(sys.argv[2])
    last = {}
    for name, output, seconds, passed in runs(sys.argv[1]):
        if not passed:
            last[name] = (output, seconds)
    for number, name in failed:
        if name in last and looks_lost(*last[name]):
            print('%d %.2f %s' % (number, last[name][1], name))


if __name__ == '__main__':
    main()

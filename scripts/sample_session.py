#!/usr/bin/env python3
"""Writes a Kestrune session file for the sample program (tests/targets/basic_c.c), as the window's Session >
Save would write it: the program as the configuration, its source file open, a breakpoint on the loop's line and
the watches p and total in Watch 1. Opened on the command line (kestrune.exe basic_c.kstr), the window starts
with the sample's source in front, ready for F5.

Usage: sample_session.py --build BUILD_DIR --out FILE.kstr [--keep]
With --keep an existing file that names this build's sample is left as it is (the user may have saved changes
into it); a file for another build or checkout is written again.
"""
import argparse
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, 'tests', 'targets', 'basic_c.c')
WATCHES = ('p', 'total')
WATCH_WINDOWS = 8


def windows_path(path):
    """Wine's name for a Linux path: Z: is the root."""
    return 'Z:' + path.replace('/', '\\')


def breakpoint_line(source=SOURCE):
    """The sample's loop line, where the session's breakpoint stands."""
    with open(source) as f:
        for number, text in enumerate(f, 1):
            if 'total += add_points' in text:
                return number
    raise SystemExit('no loop line in ' + source)


def path_hash(path):
    """FNV-1a 32 of a path with A to Z folded to lower case and '/' taken as '\\', as sessions keep it."""
    h = 0x811C9DC5
    for byte in path.encode('utf-8'):
        if 0x41 <= byte <= 0x5A:
            byte += 0x20
        elif byte == 0x2F:
            byte = 0x5C
        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    return h


def text(value):
    data = value.encode('utf-8')
    return struct.pack('<I', len(data)) + data


def u32(value):
    return struct.pack('<I', value)


def session_bytes(program, source, line, watches=WATCHES, condition=''):
    """The session file's sections in their order: one configuration, one open file, one breakpoint on a
    source line (with the condition, when one is given), the watches in the first watch window."""
    b = b'KSTR'
    b += text(program) + text('') + text('')                                         # 2 configuration 0
    b += u32(1) + text(source)                                                       # 3 open source files
    b += u32(1) + text('') + u32(1) + text(source) + u32(line)                       # 4 a file-and-line breakpoint
    b += u32(len(watches)) + b''.join(text(w) for w in watches)                      # 5 Watch 1
    b += u32(1) + u32(path_hash(source))                                             # 6 its path hash
    b += u32(1) + text(condition)                                                    # 7 its condition
    b += text('') + b'\x01'                                                          # 8 environment, inherited
    b += u32(1)                                                                      # 9 no further configuration
    b += u32(0)                                                                      # 10 the current one
    b += u32(WATCH_WINDOWS - 1) + u32(0) * (WATCH_WINDOWS - 1)                       # 11 Watch 2 to 8 empty
    b += u32(1)                                                                      # 12 no processor breakpoint
    b += u32(1) + b'\x01'                                                            # 13 enabled
    b += u32(len(watches)) + text('') * len(watches) + u32(0) * (WATCH_WINDOWS - 1)  # 14 no comments
    b += u32(1) + b'\x01'                                                            # 15 break at main
    b += u32(WATCH_WINDOWS) + u32(len(watches)) + (u32(0) + b'\x00') * len(watches)  # 16 value views closed
    b += u32(0) * (WATCH_WINDOWS - 1)
    b += u32(1) + text('')                                                           # 17 no name
    b += u32(0)                                                                      # 18 the source in front
    return b


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--keep', action='store_true')
    args = parser.parse_args()
    program = windows_path(os.path.join(os.path.abspath(args.build), 'targets', 'basic_c.exe'))
    data = session_bytes(program, windows_path(SOURCE), breakpoint_line())
    if args.keep and os.path.exists(args.out):
        with open(args.out, 'rb') as f:
            if f.read(4 + len(text(program))) == b'KSTR' + text(program):
                print('kept')
                return 0
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, 'wb') as f:
        f.write(data)
    print('written')
    return 0


if __name__ == '__main__':
    sys.exit(main())

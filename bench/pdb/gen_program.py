#!/usr/bin/env python3
"""Writes a large C program for the PDB benchmark: FILES source files of FUNCS small functions
each, with a global per file, and a main that calls one function of every file."""
import os
import sys


def main():
    out, files, funcs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    for f in range(files):
        lines = ['/* generated: file %d of the PDB benchmark program */' % f,
                 'int g_bench_%03d = %d;' % (f, f), '']
        for n in range(funcs):
            lines += ['int bench_%03d_%03d(int x) {' % (f, n),
                      '    int y = x * %d + %d;' % (n % 7 + 1, f),
                      '    if (y > %d)' % (n + 100),
                      '        y -= %d;' % (n % 13 + 1),
                      '    return y + g_bench_%03d;' % f,
                      '}', '']
        write(os.path.join(out, 'gen_%04d.c' % f), lines)
    lines = ['/* generated: calls one function of every file */']
    lines += ['int bench_%03d_000(int x);' % f for f in range(files)]
    lines += ['', 'int main(void) {', '    int total = 0;']
    lines += ['    total += bench_%03d_000(total);' % f for f in range(files)]
    lines += ['    return total == 0;', '}']
    write(os.path.join(out, 'gen_main.c'), lines)


def write(path, lines):
    text = '\n'.join(lines) + '\n'
    try:
        with open(path) as f:
            if f.read() == text:
                return  # unchanged: keep the time stamp, so nothing rebuilds
    except OSError:
        pass
    with open(path, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Writes a large C program for the PDB benchmark: FILES source files of FUNCS small functions
each, with a global per file, and a main that calls one function of every file.
Usage: gen_program.py OUT FILES FUNCS [--types]

--types adds to every file two structure types (one holding an array of the other and a pointer to
its own kind), a global of each, and a function with a static local that walks them, which main
calls too: the PDB then has types, globals of several kinds and static locals in every compiland.
Without it the program is the benchmark's, unchanged."""
import os
import sys


def file_lines(f, funcs, types):
    lines = ['/* generated: file %d of the PDB benchmark program */' % f,
             'int g_bench_%03d = %d;' % (f, f), '']
    for n in range(funcs):
        lines += ['int bench_%03d_%03d(int x) {' % (f, n),
                  '    int y = x * %d + %d;' % (n % 7 + 1, f),
                  '    if (y > %d)' % (n + 100),
                  '        y -= %d;' % (n % 13 + 1),
                  '    return y + g_bench_%03d;' % f,
                  '}', '']
    if types:
        lines += ['struct bench_point_%03d {' % f, '    int x;', '    int y;', '    double weight;', '};', '',
                  'struct bench_shape_%03d {' % f,
                  '    struct bench_point_%03d corners[%d];' % (f, f % 4 + 2),
                  '    const char *name;',
                  '    struct bench_shape_%03d *next;' % f,
                  '    unsigned char flags;', '};', '',
                  'struct bench_point_%03d g_bench_origin_%03d = {%d, %d, %d.5};' % (f, f, f, -f, f),
                  'struct bench_shape_%03d g_bench_shape_%03d = {{{1, 2, 0.25}}, "shape %d", 0, %d};'
                  % (f, f, f, f % 256), '',
                  'int bench_%03d_walk(struct bench_shape_%03d *shape) {' % (f, f),
                  '    static int walks;',
                  '    int sum = 0;',
                  '    for (; shape; shape = shape->next)',
                  '        sum += shape->corners[0].x + g_bench_origin_%03d.y;' % f,
                  '    walks++;',
                  '    return sum + walks;',
                  '}', '']
    return lines


def main():
    args = [a for a in sys.argv[1:] if a != '--types']
    types = len(args) != len(sys.argv) - 1
    out, files, funcs = args[0], int(args[1]), int(args[2])
    os.makedirs(out, exist_ok=True)
    for f in range(files):
        write(os.path.join(out, 'gen_%04d.c' % f), file_lines(f, funcs, types))
    lines = ['/* generated: calls one function of every file */']
    lines += ['int bench_%03d_000(int x);' % f for f in range(files)]
    if types:
        lines += ['struct bench_shape_%03d;' % f for f in range(files)]
        lines += ['extern struct bench_shape_%03d g_bench_shape_%03d;' % (f, f) for f in range(files)]
        lines += ['int bench_%03d_walk(struct bench_shape_%03d *shape);' % (f, f) for f in range(files)]
    lines += ['', 'int main(void) {', '    int total = 0;']
    lines += ['    total += bench_%03d_000(total);' % f for f in range(files)]
    if types:
        lines += ['    total += bench_%03d_walk(&g_bench_shape_%03d);' % (f, f) for f in range(files)]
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

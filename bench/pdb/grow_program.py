#!/usr/bin/env python3
"""Makes a program FACTOR times the PDB benchmark's without compiling it again: the objects of its
files are linked FACTOR times, each copy after the first with its names renamed in place
("bench_" becomes "cNNNN_", as long, in the symbol table and the debug records alike), so the PDB
holds FACTOR times the compilands, procedures and line records (the copies keep the source paths
and lines of the file they copy).
Usage: grow_program.py OUT.exe FACTOR MAIN_OBJECT FILE_OBJECT... -- CC [LINK_FLAG...]"""
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor


def main():
    at = sys.argv.index('--')
    out, factor, main_object = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    objects, link = sys.argv[4:at], sys.argv[at + 1:]
    work = tempfile.mkdtemp(prefix='kestrune-grow-', dir=os.path.dirname(os.path.abspath(out)))
    jobs = []
    for copy in range(1, factor):
        for i, obj in enumerate(objects):
            jobs.append((copy, obj, os.path.join(work, 'c%02d_%04d.obj' % (copy, i))))

    def rename(job):
        copy, source, target = job
        with open(source, 'rb') as f:
            data = f.read()
        with open(target, 'wb') as f:
            f.write(data.replace(b'bench_', b'c%04d_' % copy))
        return target

    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        copies = list(pool.map(rename, jobs))
    listing = os.path.join(work, 'objects.rsp')
    with open(listing, 'w') as f:
        f.write('\n'.join([main_object] + objects + copies) + '\n')
    subprocess.run(link + ['-fuse-ld=lld', '-static', '-Wl,--pdb=', '@' + listing, '-o', out], check=True)
    for path in copies + [listing]:
        os.remove(path)
    os.rmdir(work)


if __name__ == '__main__':
    main()

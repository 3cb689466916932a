#!/usr/bin/env python3
"""The working set of an idle kestrune.exe with no program: starts it on a display of its own (the build's
display prefix), waits until its resident size settles, and sums /proc/<pid>/smaps by what backs each
mapping: anonymous memory (the program's own arenas and pools, the C runtime's and Wine's heaps, the renderer's
buffers), Wine's own files, the program's image, Mesa and the other Linux libraries.
  working_set.py <build dir> [seconds]"""
import os
import re
import subprocess
import sys
import time


def kestrune_pid(since):
    out = subprocess.run(['pgrep', '-f', r'kestrune\.exe'], stdout=subprocess.PIPE, text=True).stdout.split()
    pids = [int(p) for p in out if int(p) not in since]
    for pid in pids:
        try:
            with open('/proc/%d/cmdline' % pid, 'rb') as f:
                if b'kestrune.exe' in f.read().split(b'\0')[0]:
                    return pid
        except OSError:
            pass
    return None


def classify(path):
    if not path or path.startswith('['):
        return 'anonymous' if path in ('', '[heap]') or not path else path
    if 'kestrune' in path and path.endswith('.exe'):
        return 'kestrune.exe image'
    if '/wine/' in path or 'wineprefix' in path or path.endswith(('.dll', '.drv', '.exe', '.nls')):
        return 'Wine files (DLLs, .so, .nls)'
    if re.search(r'(LLVM|dri|gallium|swrast|libGL|libgl|glapi|mesa)', path):
        return 'Mesa and LLVM'
    if path.startswith('/memfd') or path.startswith('/dev/'):
        return 'shared memory'
    return 'other Linux libraries'


def smaps(pid):
    totals = {}
    anon = {}
    path = None
    with open('/proc/%d/smaps' % pid) as f:
        for line in f:
            head = re.match(r'^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \d+\s*(.*)$', line)
            if head:
                path = head.group(3).strip()
                start = int(head.group(1), 16)
                size = int(head.group(2), 16) - start
                continue
            m = re.match(r'^Rss:\s+(\d+) kB', line)
            if m:
                kind = classify(path)
                if kind == 'anonymous':
                    # Wine places the Windows side's memory low; the Unix side's mappings lie near the top.
                    kind = 'anonymous, Windows side' if start < 0x100000000000 else 'anonymous, Unix side'

                totals[kind] = totals.get(kind, 0) + int(m.group(1))
                if kind.startswith('anonymous') and int(m.group(1)) >= 1024:
                    anon[(start, size // 1024)] = int(m.group(1))
    return totals, anon


def main():
    build = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 15
    display = ':%d' % (300 + os.getpid() % 300)
    xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display)
    env.pop('KESTRUNE_TEST_DISPLAY', None)
    before = set(int(p) for p in subprocess.run(['pgrep', '-f', r'kestrune\.exe'], stdout=subprocess.PIPE,
                                                  text=True).stdout.split())
    app = subprocess.Popen([os.path.join(build, 'wine-run-display'), os.path.join(build, 'app', 'kestrune.exe')],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        pid = None
        end = time.time() + 60
        while pid is None and time.time() < end:
            time.sleep(0.5)
            pid = kestrune_pid(before)
        if pid is None:
            print('kestrune.exe did not start')
            return 1
        time.sleep(seconds)
        totals, anon = smaps(pid)
        whole = sum(totals.values())
        print('resident: %.1f MB' % (whole / 1024))
        for kind, kb in sorted(totals.items(), key=lambda item: -item[1]):
            print('  %-32s %7.1f MB' % (kind, kb / 1024))
        print('anonymous mappings holding 1 MB or more: address, size MB, resident MB')
        for (start, size), kb in sorted(anon.items(), key=lambda item: -item[1])[:15]:
            print('  %14x %8.1f %7.1f' % (start, size / 1024, kb / 1024))
    finally:
        subprocess.run(['kill', '-TERM', '-%d' % app.pid], stderr=subprocess.DEVNULL)
        try:
            app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            subprocess.run(['kill', '-KILL', '-%d' % app.pid], stderr=subprocess.DEVNULL)
        xvfb.terminate()
    return 0


if __name__ == '__main__':
    sys.exit(main())

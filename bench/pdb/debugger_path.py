#!/usr/bin/env python3
"""What a program's PDB costs the debugger on its own path to the first stop, on the generated programs.

For each program, in interleaved rounds:
  - llvm-symbolizer-14's load plus one address lookup (native, its whole process: time and maximum resident
    size), as compare_symbolizer.py takes it;
  - kdrive: launch, a breakpoint at FUNCTION by name, continue to it, the call stack, quit;
  - kestrune.exe, a fresh window for each run, over its control pipe (launch_bench pipe-break): the breakpoint
    at FUNCTION set by name, START_DEBUGGING, until the breakpoint-hit event;
each of the debugger's runs once with the PDB beside the program and once with it moved away (renamed for the
run and put back at once). Without the PDB the breakpoint is set at the address the PDB gave (the only way to
name that place without symbols), so both runs stop at the same instruction.

Time: from the launch request (kdrive's `launch` line written to it; START_DEBUGGING sent to the window) to
the stop (kdrive's stop line read; the breakpoint-hit event read by the pipe client). Memory: the debugger's
process under Wine is one Linux process (its Windows and Unix sides alike), read in /proc/PID/status: VmHWM,
its peak resident size since it started, and VmRSS, what it holds, once the stop (and for kdrive the call
stack) is there; the window's a second after its stop, while it draws the stop.

Prints per program the medians and ranges, the PDB's extra time and its ratio to llvm-symbolizer's whole run
(target at most 2x), and the PDB's extra peak memory and its ratio to the PDB file's size (target at most
0.5x); writes OUT.tsv and plots it with gnuplot into OUT.png (plot_debugger_path.gp).

Usage: debugger_path.py BUILD_DIR OUT PROGRAM... [--rounds N] [--function NAME]
(each PROGRAM without its .exe/.pdb suffix)."""
import os
import queue
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_symbolizer  # noqa: E402

MB = 1048576.0
WINDOW_SETTLE_S = 1.0  # the window goes on drawing the stop (source, disassembly) after the event
AWAY_SUFFIX = '.away'  # the PDB's name while a run goes without it
# A function in the middle of the generated program that its main calls (bench_080_200, which
# compare_symbolizer.py looks up, is never called).
FUNCTION = 'bench_080_000'


class BenchError(Exception):
    pass


def windows_path(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


class Wine:
    """The display prefix of the build with a persistent server and a private Xvfb, for the whole benchmark."""

    def __init__(self, build):
        self.build = build
        self.env = dict(os.environ)
        self.env['WINEPREFIX'] = os.environ.get('KESTRUNE_DISPLAY_WINEPREFIX') or os.path.join(build,
                                                                                               'wineprefix-display')
        self.env.setdefault('WINEDEBUG', '-all')
        self.env.setdefault('WINEDLLOVERRIDES', 'mscoree,mshtml=')
        self.env.pop('KESTRUNE_TEST_DISPLAY', None)
        self.xvfb = None
        for n in range(150, 250):
            if not os.path.exists('/tmp/.X%d-lock' % n):
                self.xvfb = subprocess.Popen(['Xvfb', ':%d' % n, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.env['DISPLAY'] = ':%d' % n
                break
        if not self.xvfb:
            raise BenchError('no free display for Xvfb')
        subprocess.Popen(['wineserver', '-p'], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        subprocess.run(['wine', 'cmd', '/c', 'exit'], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)

    def program(self, *parts):
        return ['wine', os.path.join(self.build, *parts)]

    def start(self, command, **kwargs):
        return subprocess.Popen(command, env=self.env, start_new_session=True, **kwargs)

    def run(self, command, timeout):
        return subprocess.run(command, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)

    def close(self):
        subprocess.run(['wineserver', '-k'], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.xvfb.terminate()
        self.xvfb.wait()


def memory(process, exe_name):
    """VmHWM (peak resident) and VmRSS (resident) of a Windows program started with `wine`, in bytes. Wine's
    loader execs into the program's own process: the same Linux process, whose first argument Wine has
    rewritten to the program's path by the time it runs the program (checked here)."""
    with open('/proc/%d/cmdline' % process.pid, 'rb') as f:
        first = f.read().split(b'\0')[0]
    if not first.lower().endswith(exe_name.encode().lower()):
        raise BenchError('process %d is not %s yet: %r' % (process.pid, exe_name, first))
    values = {}
    with open('/proc/%d/status' % process.pid) as f:
        for line in f:
            name, _, rest = line.partition(':')
            if name in ('VmHWM', 'VmRSS'):
                values[name] = int(rest.split()[0]) * 1024
    return values['VmHWM'], values['VmRSS']


class Lines:
    """A process's output lines, each with the time it was read."""

    def __init__(self, stream):
        self.items = queue.Queue()
        self.seen = []
        threading.Thread(target=self.read, args=(stream,), daemon=True).start()

    def read(self, stream):
        for raw in stream:
            self.items.put((time.perf_counter(), raw.decode('utf-8', 'replace').rstrip('\r\n')))
        self.items.put((time.perf_counter(), None))

    def until(self, test, seconds):
        """Lines up to the first that passes the test: (its time, the line)."""
        end = time.time() + seconds
        while True:
            try:
                at, line = self.items.get(timeout=max(0.1, end - time.time()))
            except queue.Empty:
                raise BenchError('no answer within %d s; so far: %s' % (seconds, ' | '.join(self.seen[-8:])))
            if line is None:
                raise BenchError('the output ended; so far: %s' % ' | '.join(self.seen[-8:]))
            self.seen.append(line)
            if test(line):
                return at, line


def ended(process, seconds):
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def kdrive_round(wine, exe, where, with_pdb):
    """One kdrive run: launch, breakpoint, continue, call stack. The seconds to the stop line and to the call
    stack's end, the memory, the stop's address and every line kdrive printed."""
    process = wine.start(wine.program('tools', 'kdrive.exe'), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    try:
        lines = Lines(process.stdout)

        def send(*commands):
            process.stdin.write(''.join(c + '\n' for c in commands).encode())
            process.stdin.flush()

        # Wine's start of kdrive is not the debugger's cost: the clock starts once kdrive answers.
        send('stop-wait 600000')
        lines.until(lambda line: line == 'ok', 120)
        begin = time.perf_counter()
        send('launch ' + windows_path(exe), 'break ' + where, 'continue')
        stopped, line = lines.until(lambda line: re.match(r'(stop|exited|detached|error)\b', line), 600)
        if not line.startswith('stop '):
            raise BenchError('kdrive did not stop: ' + ' | '.join(lines.seen))
        send('callstack', 'stop-wait 600000')
        stacked, _ = lines.until(lambda line: line == 'ok', 600)
        peak, resident = memory(process, 'kdrive.exe')
        send('quit')
        lines.until(lambda line: line == 'bye', 120)
    finally:
        ended(process, 60)
    missing = [line for line in lines.seen if re.match(r'module \S+\.exe pdb ', line)]
    if with_pdb == bool(missing):
        raise BenchError('the program\'s PDB was %s: %s' % ('not read' if with_pdb else 'read', ' | '.join(lines.seen)))
    return {'stop': stopped - begin, 'stack': stacked - begin, 'peak': peak, 'resident': resident,
            'address': int(line.split()[-1], 16), 'stop_line': line, 'lines': lines.seen}


def window_round(wine, exe, where, serial):
    """One fresh kestrune.exe: the launch to the breakpoint over the pipe. The seconds, the memory."""
    settings = tempfile.mkdtemp(prefix='kestrune-debugger-path-')
    server = 'kbenchpath%d_%d' % (os.getpid(), serial)
    app = wine.start(wine.program('app', 'kestrune.exe') + ['--settings', windows_path(settings),
                                                            '--servername', server],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        end = time.time() + 120
        while wine.run(wine.program('tools', 'kpipe.exe') + [server, '--timeout', '2000', 'GET_TARGET_STATE'],
                       timeout=60).returncode != 0:
            if time.time() > end or app.poll() is not None:
                raise BenchError('the window\'s pipe did not open')
            time.sleep(0.2)
        out = wine.run(wine.program('bench', 'launch_bench.exe') + ['pipe-break', server, windows_path(exe), where],
                       timeout=600)
        text = out.stdout.decode(errors='replace')
        m = re.search(r'pipe-break ([0-9.]+)', text)
        if not m:
            raise BenchError('launch_bench pipe-break gave: %s %s' % (text, out.stderr.decode(errors='replace')))
        time.sleep(WINDOW_SETTLE_S)
        peak, resident = memory(app, 'kestrune.exe')
        wine.run(wine.program('tools', 'kpipe.exe') + [server, 'EXIT_DEBUGGER', '1', '2'], timeout=60)
    finally:
        ended(app, 60)
        shutil.rmtree(settings, ignore_errors=True)
    return {'stop': float(m.group(1)), 'peak': peak, 'resident': resident}


class PdbAway:
    """The PDB renamed for the length of a run; put back however the run ends."""

    def __init__(self, pdb):
        self.pdb = pdb

    def __enter__(self):
        os.rename(self.pdb, self.pdb + AWAY_SUFFIX)

    def __exit__(self, *exc):
        os.rename(self.pdb + AWAY_SUFFIX, self.pdb)


def restore_left_away(pdb):
    """A PDB left renamed by a benchmark that was killed is put back."""
    if not os.path.exists(pdb) and os.path.exists(pdb + AWAY_SUFFIX):
        os.rename(pdb + AWAY_SUFFIX, pdb)


def med(values):
    return statistics.median(values)


def spread(values, scale=1.0, form='%.0f'):
    return (form + ' (' + form + '-' + form + ')') % (med(values) * scale, min(values) * scale,
                                                        max(values) * scale)


def measure(wine, program, rounds, function, serial):
    exe, pdb = program + '.exe', program + '.pdb'
    restore_left_away(pdb)
    if not os.path.exists(exe) or not os.path.exists(pdb):
        raise BenchError('%s or its PDB is missing: build it first' % exe)
    size = os.path.getsize(pdb)
    work, _, symbolizer = compare_symbolizer.symbolizer_command(exe, pdb, function)
    # A first run with the PDB, outside the rounds: the address of the breakpoint (the runs without the PDB
    # are set there), and the PDB in the page cache for every run alike.
    first = kdrive_round(wine, exe, function, True)
    if function not in first['stop_line']:
        raise BenchError('the stop is not in %s: %s' % (function, first['stop_line']))
    address = first['address']
    where = {True: function, False: '*%x' % address}
    print('%s: %.1f MB PDB; %s bound at 0x%x; %d rounds' % (os.path.basename(pdb), size / MB, function, address,
                                                           rounds))
    r = {key: [] for key in ('symbolizer', 'symbolizer_peak')}
    for tool in ('kdrive', 'window'):
        for pdb_there in (True, False):
            for what in ('stop', 'stack', 'peak', 'resident'):
                r[(tool, pdb_there, what)] = []
    try:
        for n in range(rounds):
            took, answer, peak = compare_symbolizer.timed_with_peak(symbolizer)
            r['symbolizer'].append(took)
            r['symbolizer_peak'].append(peak)
            # Which way goes first alternates, so that a drift of the machine's load does not favour one.
            order = (True, False) if n % 2 == 0 else (False, True)
            for tool in ('kdrive', 'window'):
                for pdb_there in order:
                    serial[0] += 1
                    if pdb_there:
                        got = (kdrive_round(wine, exe, where[True], True) if tool == 'kdrive'
                               else window_round(wine, exe, where[True], serial[0]))
                    else:
                        with PdbAway(pdb):
                            got = (kdrive_round(wine, exe, where[False], False) if tool == 'kdrive'
                                   else window_round(wine, exe, where[False], serial[0]))
                    if tool == 'kdrive' and got['address'] != address:
                        raise BenchError('stopped at 0x%x, not 0x%x: %s' % (got['address'], address, got['stop_line']))
                    for what in ('stop', 'stack', 'peak', 'resident'):
                        if what in got:
                            r[(tool, pdb_there, what)].append(got[what])
            print('  round %d: llvm-symbolizer %.0f ms %.0f MB (%s); kdrive %.0f / %.0f ms, peak %.0f / %.0f MB; '
                  'window %.0f / %.0f ms, peak %.0f / %.0f MB (with / without the PDB)' % (
                      n + 1, took * 1e3, peak / MB, ' '.join(answer.split()),
                      r[('kdrive', True, 'stop')][-1] * 1e3, r[('kdrive', False, 'stop')][-1] * 1e3,
                      r[('kdrive', True, 'peak')][-1] / MB, r[('kdrive', False, 'peak')][-1] / MB,
                      r[('window', True, 'stop')][-1] * 1e3, r[('window', False, 'stop')][-1] * 1e3,
                      r[('window', True, 'peak')][-1] / MB, r[('window', False, 'peak')][-1] / MB))
            sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return summarize(os.path.basename(pdb), size, r, rounds)


def summarize(name, size, r, rounds):
    symbolizer_ms = med(r['symbolizer']) * 1e3
    row = {'pdb_mb': size / MB, 'symbolizer_ms': symbolizer_ms, 'symbolizer_peak_mb': med(r['symbolizer_peak']) / MB}
    print('%s, medians of %d rounds (ranges):' % (name, rounds))
    print('  llvm-symbolizer-14 load + one lookup (native, whole process): %s ms, peak %s MB'
          % (spread(r['symbolizer'], 1e3), spread(r['symbolizer_peak'], 1 / MB)))
    for tool, label in (('kdrive', 'kdrive'), ('window', 'kestrune.exe over the pipe')):
        with_t, without_t = r[(tool, True, 'stop')], r[(tool, False, 'stop')]
        with_p, without_p = r[(tool, True, 'peak')], r[(tool, False, 'peak')]
        with_h, without_h = r[(tool, True, 'resident')], r[(tool, False, 'resident')]
        # Each round's pair was taken side by side: the extra is the median of the rounds' differences.
        extra_t = med([a - b for a, b in zip(with_t, without_t)]) * 1e3
        extra_p = med([a - b for a, b in zip(with_p, without_p)]) / MB
        extra_h = med([a - b for a, b in zip(with_h, without_h)]) / MB
        row.update({tool + '_with_ms': med(with_t) * 1e3, tool + '_without_ms': med(without_t) * 1e3,
                    tool + '_extra_ms': extra_t, tool + '_extra_x': extra_t / symbolizer_ms,
                    tool + '_with_peak_mb': med(with_p) / MB, tool + '_without_peak_mb': med(without_p) / MB,
                    tool + '_extra_peak_mb': extra_p, tool + '_extra_peak_x': extra_p / row['pdb_mb'],
                    tool + '_extra_resident_mb': extra_h})
        print('  %s: first stop %s ms with the PDB, %s ms without: extra %.0f ms, %.2fx llvm-symbolizer '
              '(target at most 2x: %s)' % (label, spread(with_t, 1e3), spread(without_t, 1e3), extra_t,
                                           extra_t / symbolizer_ms, 'met' if extra_t <= 2 * symbolizer_ms else 'not met'))
        print('    peak memory %s MB with, %s MB without: extra %.1f MB, %.2fx the PDB file (target at most 0.5x: %s); '
              'held at the stop %s MB with, %s MB without (extra %.1f MB)'
              % (spread(with_p, 1 / MB), spread(without_p, 1 / MB), extra_p, extra_p / row['pdb_mb'],
                 'met' if extra_p <= 0.5 * row['pdb_mb'] else 'not met', spread(with_h, 1 / MB),
                 spread(without_h, 1 / MB), extra_h))
        if tool == 'kdrive':
            print('    to the end of the call stack %s ms with, %s ms without'
                  % (spread(r[(tool, True, 'stack')], 1e3), spread(r[(tool, False, 'stack')], 1e3)))
    sys.stdout.flush()
    return row


COLUMNS = ['scale', 'pdb_mb', 'symbolizer_ms', 'symbolizer_peak_mb',
           'kdrive_with_ms', 'kdrive_without_ms', 'kdrive_extra_ms', 'kdrive_extra_x',
           'kdrive_with_peak_mb', 'kdrive_without_peak_mb', 'kdrive_extra_peak_mb', 'kdrive_extra_peak_x',
           'window_with_ms', 'window_without_ms', 'window_extra_ms', 'window_extra_x',
           'window_with_peak_mb', 'window_without_peak_mb', 'window_extra_peak_mb', 'window_extra_peak_x']


def write_table(out, rows):
    with open(out + '.tsv', 'w') as f:
        f.write('# ' + '\t'.join(COLUMNS) + '\n')
        for row in rows:
            row['scale'] = row['pdb_mb'] / rows[0]['pdb_mb']
            f.write('\t'.join('%.2f' % row[c] if c.endswith('_x') or c == 'scale' else '%.1f' % row[c]
                              for c in COLUMNS) + '\n')
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'plot_debugger_path.gp')
    settings = "data='%s.tsv'; out='%s.png'" % (out, out)
    # An earlier run kept beside the output (OUT_before.tsv) is drawn with it.
    if os.path.exists(out + '_before.tsv'):
        settings += "; before='%s_before.tsv'" % out
    subprocess.run(['gnuplot', '-e', settings, script], check=True)
    print('wrote %s.tsv and %s.png' % (out, out))


def main():
    argv = sys.argv[1:]
    options = {'--rounds': '3', '--function': FUNCTION}
    for name in options:
        if name in argv:
            at = argv.index(name)
            options[name] = argv[at + 1]
            del argv[at:at + 2]
    if len(argv) < 3:
        sys.exit(__doc__)
    build, out, programs = os.path.abspath(argv[0]), argv[1], argv[2:]
    for tool in ('tools/kdrive.exe', 'tools/kpipe.exe', 'app/kestrune.exe', 'bench/launch_bench.exe'):
        if not os.path.exists(os.path.join(build, tool)):
            sys.exit('%s is not built' % tool)
    if not shutil.which('gnuplot'):
        sys.exit('gnuplot is missing: run scripts/setup.sh')
    # A kill of the benchmark still puts a renamed PDB back (the runs' finally clauses).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit('ended by SIGTERM'))
    wine = Wine(build)
    rows, serial = [], [0]
    try:
        for program in programs:
            rows.append(measure(wine, program, int(options['--rounds']), options['--function'], serial))
    except BenchError as e:
        sys.exit('debugger_path: %s' % e)
    finally:
        wine.close()
    write_table(out, rows)


if __name__ == '__main__':
    main()

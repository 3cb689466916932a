#!/usr/bin/env python3
"""Pipe commands sent the moment a stop is announced, while the engine is still entering it: kestrune.exe with a
debuggee of 200 waiting threads (every stop builds each thread's call stack) and eight watch windows of 64 watches
(every stop evaluates them), a breakpoint in the debuggee's loop, and a client that answers each stop at once,
alternating STEP_OVER_BY_LINE (answered by its stop, event 200) and CONTINUE_EXECUTION (answered by the
breakpoint's, event 600). Prints each command's reply times and how many found the target not yet stopped (9),
and the longest time the window's thread took no message meanwhile (wintool responsive, a WM_NULL every 5 ms).

Usage: stop_wait_bench.py --build BUILD_DIR [--exe app/kestrune.exe] [--rounds N]
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests', 'app', 'window'))

import control_test  # noqa: E402
import stopped_session  # noqa: E402
import window_test  # noqa: E402
from window_test import Failure  # noqa: E402

THREADS = 200
WATCHES_PER_WINDOW = 64
FORMS = ('g_values[%d]', 'g_weights[%d]', 'g_values[%d] * 2 + g_total', '&g_values[%d]')


def wait_event(listener, seen, prefix, seconds=120.0):
    """The index after the next event from seen on that begins with prefix; looked for every 2 ms."""
    end = time.time() + seconds
    while time.time() < end:
        with listener.lock:
            lines = [line for _, line in listener.lines]
        for i in range(seen, len(lines)):
            if lines[i].startswith(prefix):
                return i + 1
        time.sleep(0.002)
    raise Failure('no %s in %.0f s' % (prefix, seconds))


def summary(values):
    ordered = sorted(values)
    return 'median %.0f ms, longest %.0f ms' % (ordered[len(ordered) // 2] * 1000, ordered[-1] * 1000)


def run(s, exe, rounds):
    server = window_test.server_name()
    stopped_session.write_settings(s)
    target = s.windows_build_path('targets', 'proto_target.exe')
    s.start(exe=exe, extra_args=['--servername', server, target, 'threads', str(THREADS)])
    s.find_window()
    listener = s.listen(server)
    pipe = control_test.PipeScript(s, server)
    for window in range(1, 9):
        for i in range(WATCHES_PER_WINDOW):
            form = FORMS[(window + i) % len(FORMS)]
            pipe.fields('ADD_WATCH %d "%s" ""' % (window, form % ((window * 64 + i) % 256)))
    line = stopped_session.source_line(control_test.PROTO_SOURCE, 'step_body')
    pipe.fields('ADD_BREAKPOINT_AT_FILENAME_LINE "%s" %d ""' % (s.windows_path(control_test.PROTO_SOURCE), line))
    pipe.ok('START_DEBUGGING 0')
    seen = wait_event(listener, 0, 'event 600')
    s.wintool('hide-consoles')
    pipe.wait_state(control_test.STOPPED)
    watcher = subprocess.Popen(control_test.wine(s, 'tools', 'wintool.exe') + ['responsive', '5'], env=s.env,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    s.others.append(watcher)
    if watcher.stdout.readline().decode().strip() != 'measuring':
        raise Failure('wintool could not measure the window')
    times = {'STEP_OVER_BY_LINE': [], 'CONTINUE_EXECUTION': []}
    not_yet = {'STEP_OVER_BY_LINE': 0, 'CONTINUE_EXECUTION': 0}
    started = time.time()
    for _ in range(rounds):
        for command, stop in (('STEP_OVER_BY_LINE', 'event 200'), ('CONTINUE_EXECUTION', 'event 600')):
            # Until the command is taken, the stop it answers is the last one: sent again when refused.
            while True:
                before = time.time()
                status = pipe.status(command)
                times[command].append(time.time() - before)
                if status == 1:
                    break
                if status != 9:
                    raise Failure('%s answered %d' % (command, status))
                not_yet[command] += 1
                time.sleep(0.002)
            seen = wait_event(listener, seen, 'event 104')
            seen = wait_event(listener, seen, stop)
    took = time.time() - started
    watcher.stdin.close()
    result = watcher.stdout.read().decode().strip()
    print('%s: %d rounds of a step and a continue in %.1f s, %d threads, %d watches' % (
        exe, rounds, took, THREADS, 8 * WATCHES_PER_WINDOW))
    for command in times:
        print('  %s: %s; answered 9 (not yet stopped) %d times' % (command, summary(times[command]), not_yet[command]))
    print('  the window\'s thread, WM_NULL every 5 ms: %s' % result)
    pipe.ok('STOP_DEBUGGING')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--exe', default=os.environ.get('KESTRUNE_STOP_WAIT_EXE', 'app/kestrune.exe'))
    parser.add_argument('--rounds', type=int, default=int(os.environ.get('KESTRUNE_STOP_WAIT_ROUNDS', '30')))
    args = parser.parse_args()
    window_test.CHECK_NAME = 'stop-wait-bench'
    s = window_test.Session(os.path.abspath(args.build))
    try:
        run(s, args.exe, args.rounds)
    except Failure as e:
        print('FAILED: %s' % e)
        return 1
    finally:
        s.end()
    return 0


if __name__ == '__main__':
    sys.exit(main())

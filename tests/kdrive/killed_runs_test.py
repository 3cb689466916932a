#!/usr/bin/env python3
"""kdrive on a debuggee whose Wine process is killed from Linux (SIGKILL), as a user's kill of the program would:
every run ends with its exit, told by the request that meets it, and a break that meets the kill answers as soon
as the end is seen. kdrive is driven a line at a time (its answers read as they come), under the build's Wine
prefix; the debuggee's process is found by a word of its command line that no other process has.

Usage: killed_runs_test.py --build BUILD_DIR CHECK
"""
import argparse
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time


class Failure(Exception):
    pass


class Kdrive:
    """One kdrive.exe fed through standard input; each answer line with the time it came."""

    def __init__(self, build):
        self.build = build
        env = dict(os.environ)
        env['WINEPREFIX'] = os.environ.get('KESTRUNE_WINEPREFIX') or os.path.join(build, 'wineprefix')
        env.setdefault('WINEDEBUG', '-all')
        env.setdefault('WINEDLLOVERRIDES', 'mscoree,mshtml=')
        env.pop('DISPLAY', None)
        self.proc = subprocess.Popen(['wine', os.path.join(build, 'tools', 'kdrive.exe')], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.lines = queue.Queue()
        self.transcript = []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for raw in self.proc.stdout:
            self.lines.put((time.time(), raw.decode('utf-8', 'replace').rstrip('\r\n')))
        self.lines.put((time.time(), None))

    def send(self, line):
        self.transcript.append('> ' + line)
        self.proc.stdin.write((line + '\n').encode('utf-8'))
        self.proc.stdin.flush()

    def answer(self, seconds=60.0):
        """The next line kdrive prints and when it came."""
        try:
            when, line = self.lines.get(timeout=seconds)
        except queue.Empty:
            raise Failure('no answer within %.0f s; so far:\n%s' % (seconds, '\n'.join(self.transcript)))
        if line is None:
            raise Failure('kdrive ended; so far:\n%s' % '\n'.join(self.transcript))
        self.transcript.append(line)
        return line, when

    def ask(self, line, seconds=60.0):
        self.send(line)
        return self.answer(seconds)[0]

    def close(self):
        try:
            self.send('quit')
            self.proc.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            pass
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)


def expect(got, pattern, what):
    if not re.fullmatch(pattern, got):
        raise Failure('%s: %r, expected %r' % (what, got, pattern))


def unix_processes(word):
    """The Linux processes whose command line holds the word (the debuggee's Wine process)."""
    out = subprocess.run(['pgrep', '-f', word], capture_output=True, text=True).stdout.split()
    return [int(pid) for pid in out if int(pid) != os.getpid()]


def launch_sleeper(k, build):
    """A debuggee that runs for a minute, with a word of its own on its command line; its Linux processes."""
    word = 'killed-run-%d-%d' % (os.getpid(), int(time.time() * 1000) % 1000000)
    target = 'Z:' + os.path.join(build, 'targets', 'engine_sleeper.exe').replace('/', '\\')
    expect(k.ask('launch "%s" 60000 %s' % (target, word)), r'started pid=\d+', 'launch')
    end = time.time() + 30
    while time.time() < end:
        found = unix_processes(word)
        if found:
            return found
        time.sleep(0.05)
    raise Failure('the debuggee\'s Wine process was not found')


def signal_all(pids, number):
    for pid in pids:
        try:
            os.kill(pid, number)
        except ProcessLookupError:
            pass


def check_killed_at_a_stop(build):
    """Killed while stopped at a breakpoint: the continue that follows answers with the run's end (the stop was
    left for the kill, and the run ends with the exit), never "target running" or "no process" without it."""
    k = Kdrive(build)
    try:
        pids = launch_sleeper(k, build)
        expect(k.ask('break tick'), r'bp 1 bound [0-9a-f]+', 'break tick')
        expect(k.ask('continue'), r'stop breakpoint tick .*', 'the first hit')
        signal_all(pids, signal.SIGKILL)
        # The run ends on its own now; the next request tells the end, whenever it comes.
        time.sleep(0.5)
        expect(k.ask('continue'), r'exited \d+', 'the continue after the kill')
        expect(k.ask('continue'), r'error 3 no process', 'a continue after the end was told')
    finally:
        k.close()


def check_break_meets_a_kill(build):
    """A break-in asked of a program that is killed before it can stop (its Wine process held by SIGSTOP, then
    killed by SIGKILL): the break-in answers with the run's end as soon as the end is seen. Before, the break
    waited out its whole 2.5 s wait first."""
    k = Kdrive(build)
    try:
        pids = launch_sleeper(k, build)
        expect(k.ask('stop-wait 200'), 'ok', 'stop-wait')
        expect(k.ask('continue'), r'error 37 no stop within 200 ms', 'the continue')
        expect(k.ask('stop-wait 30000'), 'ok', 'stop-wait')
        signal_all(pids, signal.SIGSTOP)
        asked = time.time()
        k.send('break-in')
        time.sleep(0.3)
        signal_all(pids, signal.SIGKILL)
        line, came = k.answer()
        expect(line, r'exited \d+', 'the break-in')
        took = came - asked
        print('the break-in answered %.2f s after it was asked (the kill came after 0.3 s)' % took)
        if took >= 2.0:
            raise Failure('the break-in answered %.2f s after it was asked, long after the kill' % took)
        expect(k.ask('continue'), r'error 3 no process', 'a continue after the end')
    finally:
        k.close()


def check_killed_as_the_break_in_starts(build):
    """A break-in asked of a program held by SIGSTOP (the system cannot start the break-in thread in it yet), then
    let go and killed at once (SIGCONT, SIGKILL): the kill lands as the program starts the break-in thread, and
    under Wine the debugger's DebugBreakProcess can then wait for good. Every round's break-in answers with the
    run's end. Before, in some rounds the run never ended (no stop, no exit, "target running" to every
    request until kdrive gave up)."""
    k = Kdrive(build)
    try:
        for round_number in range(6):
            pids = launch_sleeper(k, build)
            expect(k.ask('stop-wait 200'), 'ok', 'stop-wait')
            expect(k.ask('continue'), r'error 37 no stop within 200 ms', 'round %d: the continue' % round_number)
            expect(k.ask('stop-wait 8000'), 'ok', 'stop-wait')
            signal_all(pids, signal.SIGSTOP)
            k.send('break-in')
            time.sleep(0.3)
            signal_all(pids, signal.SIGCONT)
            # The kill comes at once, or a tenth or two of a millisecond later.
            if round_number % 3:
                time.sleep(0.0001 * (round_number % 3))
            signal_all(pids, signal.SIGKILL)
            line, _ = k.answer()
            # A break-in thread started just before the kill may stop the program first: then the next request
            # tells the end.
            if line.startswith('stop breakin '):
                line = k.ask('continue')
            expect(line, r'exited \d+', 'round %d: the break-in' % round_number)
    finally:
        k.close()


CHECKS = {
    'killed_at_a_stop': check_killed_at_a_stop,
    'break_meets_a_kill': check_break_meets_a_kill,
    'killed_as_the_break_in_starts': check_killed_as_the_break_in_starts,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('check', choices=sorted(CHECKS))
    args = parser.parse_args()
    try:
        CHECKS[args.check](os.path.abspath(args.build))
    except Failure as failure:
        print('FAILED: %s' % failure)
        return 1
    print('passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())

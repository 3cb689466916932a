#!/usr/bin/env python3
"""The Wine sessions of the run, test and screenshot scripts (scripts/wine-session.sh) beside programs of the user's.

user_programs: a kdrive run that the user started by hand in each of the build's prefixes, stopped at a breakpoint
half-way through its script, goes on running while a script starts and stops its session (its own prefixes, their
servers and a private display), and then finishes its script; what the script ran in its own prefixes is gone at
its end, servers included, and the prefixes are free again.
claims: one script at a time holds the scripts' prefixes: a second one, while the first runs, stops at once and
ends nothing of the first's; what a script killed before its end left running there is ended by the next one.

Each check runs on a build folder of its own whose four prefixes are copies of the build's (hard links to its files,
the registry and the user folders copied), so that it touches nothing the other tests run in.

Usage: wine_session_test.py --build BUILD_DIR --source SOURCE_DIR CHECK
"""
import argparse
import os
import queue
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

PREFIXES = ('wineprefix', 'wineprefix-display', 'wineprefix-scripts', 'wineprefix-scripts-display')


class Failure(Exception):
    pass


def copy_prefix(source, target):
    """A prefix of its own (a server of its own) that shares the build prefix's files: hard links for the files
    Wine only reads, copies of the registry and the user folders, which Wine and programs write."""
    subprocess.run(['cp', '-al', source, target], check=True)
    for name in os.listdir(target):
        if name.endswith('.reg'):
            os.remove(os.path.join(target, name))
            shutil.copy2(os.path.join(source, name), os.path.join(target, name))
    users = os.path.join(target, 'drive_c', 'users')
    shutil.rmtree(users)
    shutil.copytree(os.path.join(source, 'drive_c', 'users'), users, symlinks=True)


class Check:
    def __init__(self, build, source):
        self.build = build
        self.source = source
        self.tmp = tempfile.mkdtemp(prefix='kestrune-wine-session-')
        self.own_build = os.path.join(self.tmp, 'build')
        os.makedirs(self.own_build)
        for name in PREFIXES:
            copy_prefix(os.path.join(build, 'wineprefix'), self.prefix(name))
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ('DISPLAY', 'WINEPREFIX', 'KESTRUNE_WINEPREFIX', 'KESTRUNE_DISPLAY_WINEPREFIX',
                                 'KESTRUNE_TEST_DISPLAY')}
        self.env.update(WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=', KESTRUNE_BUILD_DIR=self.own_build)
        self.processes = []

    def prefix(self, name):
        return os.path.join(self.own_build, name)

    def windows_path(self, *parts):
        return 'Z:' + os.path.join(*parts).replace('/', '\\')

    def server_runs(self, name):
        """Whether a Wine server runs for the prefix: wineserver -w returns at once when none does (within 3 s on
        a loaded machine)."""
        try:
            subprocess.run(['wineserver', '-w'], env=dict(self.env, WINEPREFIX=self.prefix(name)), timeout=3,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return False
        except subprocess.TimeoutExpired:
            return True

    def session_script(self, body, **kwargs):
        """Bash with the scripts' session functions sourced, as the scripts source them, running body."""
        script = 'set -euo pipefail\nsource %s\n%s\n' % (shlex.quote(os.path.join(self.source, 'scripts', 'wine-session.sh')),
                                                         body)
        return subprocess.Popen(['bash', '-c', script], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, start_new_session=True, **kwargs)

    def sleeper_line(self, prefix_variable, seconds):
        """Bash lines that start a program of the script's own in the prefix the variable names, for seconds, wait
        until it runs there and print its process id as "own <pid>"."""
        sleeper = os.path.join(self.build, 'targets', 'engine_sleeper.exe')
        wintool = os.path.join(self.build, 'tools', 'wintool.exe')
        return ('own_prefix=${%s:-$WINEPREFIX}\n'
                'WINEPREFIX=$own_prefix wine %s %d >/dev/null 2>&1 &\n'
                'own=$!\n'
                'until [[ $(WINEPREFIX=$own_prefix wine %s processes engine_sleeper.exe) == *pid=* ]]; do sleep 0.2; done\n'
                'echo "own $own"' % (prefix_variable, shlex.quote(sleeper), seconds * 1000, shlex.quote(wintool)))

    def end(self):
        # Each process the check started leads a process group of its own, with what it started in turn.
        for proc in self.processes:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
        for name in PREFIXES:
            subprocess.run(['wineserver', '-k'], env=dict(self.env, WINEPREFIX=self.prefix(name)),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.tmp, ignore_errors=True)


class Kdrive:
    """A kdrive run of the user's, its script fed a line at a time, its answers read as they come."""

    def __init__(self, check, prefix_name):
        self.name = prefix_name
        self.proc = subprocess.Popen(['wine', os.path.join(check.build, 'tools', 'kdrive.exe')],
                                     env=dict(check.env, WINEPREFIX=check.prefix(prefix_name)),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        check.processes.append(self.proc)
        self.lines = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode('utf-8', 'replace').strip())
        self.lines.put(None)

    def send(self, *lines):
        self.proc.stdin.write(''.join(line + '\n' for line in lines).encode())
        self.proc.stdin.flush()

    def expect(self, prefix, seconds=60):
        """Reads answers until one begins with prefix; all of them."""
        seen = []
        end = time.time() + seconds
        while time.time() < end:
            try:
                line = self.lines.get(timeout=max(0.1, end - time.time()))
            except queue.Empty:
                break
            if line is None:
                raise Failure('kdrive in %s ended (status %s) before it answered %r: %s'
                              % (self.name, self.proc.wait(), prefix, seen))
            seen.append(line)
            if line.startswith(prefix):
                return seen
        raise Failure('kdrive in %s did not answer %r within %d s: %s' % (self.name, prefix, seconds, seen))


def pids_gone(pids, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        if not any(os.path.exists('/proc/%d' % pid) for pid in pids):
            return True
        time.sleep(0.2)
    return False


def own_pids(text):
    return [int(line.split()[1]) for line in text.splitlines() if line.startswith('own ')]


def check_user_programs(c):
    program = c.windows_path(c.build, 'targets', 'basic_c.exe')
    runs = [Kdrive(c, 'wineprefix'), Kdrive(c, 'wineprefix-display')]
    for run in runs:
        run.send('launch "%s"' % program, 'break add_points', 'continue')
        run.expect('stop breakpoint add_points')

    # The session of the test command (programs without and with a display) and of run.sh without a display,
    # each running a program of its own.
    session = c.session_script('wine_session_start\ndisplay_start\n%s\n%s\nwine_session_stop'
                               % (c.sleeper_line('KESTRUNE_WINEPREFIX', 120),
                                  c.sleeper_line('KESTRUNE_DISPLAY_WINEPREFIX', 120)))
    c.processes.append(session)
    try:
        out = session.communicate(timeout=120)[0].decode('utf-8', 'replace')
    except subprocess.TimeoutExpired:
        raise Failure('the session did not end within 120 s')
    if session.returncode != 0:
        raise Failure('the session ended with %d: %s' % (session.returncode, out))

    for run in runs:
        if run.proc.poll() is not None:
            raise Failure('the user\'s kdrive in %s was ended by the script\'s session (status %d)'
                          % (run.name, run.proc.returncode))
        run.send('next', 'kill', 'quit')
        run.expect('stop stepover')
        run.expect('exited')
        try:
            status = run.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure('the user\'s kdrive in %s did not end after quit' % run.name)
        if status != 0:
            raise Failure('the user\'s kdrive in %s ended with %d' % (run.name, status))

    own = own_pids(out)
    if len(own) != 2 or not pids_gone(own):
        raise Failure('the programs the script ran in its own prefixes (%s) outlived its end: %s' % (own, out))
    for name in ('wineprefix-scripts', 'wineprefix-scripts-display'):
        if c.server_runs(name):
            raise Failure('the server the script started for %s still runs after its end' % name)
    if os.path.exists(os.path.join(c.own_build, 'wineprefix-scripts.owner')):
        raise Failure('the script did not let its prefixes go at its end')


def check_claims(c):
    # A script that holds the prefixes, with a program of its own in them, until its input ends.
    first = c.session_script('wine_session_start\n%s\nread -r _ || true\nwine_session_stop'
                             % c.sleeper_line('KESTRUNE_WINEPREFIX', 120), stdin=subprocess.PIPE)
    c.processes.append(first)
    line = first.stdout.readline().decode().strip()
    if not line.startswith('own '):
        raise Failure('the first script did not start its program: %r' % line)
    mine = int(line.split()[1])

    second = c.session_script('wine_session_start\necho "took them"\nwine_session_stop')
    c.processes.append(second)
    out = second.communicate(timeout=60)[0].decode('utf-8', 'replace')
    if second.returncode == 0 or 'took them' in out or 'another script of this build' not in out:
        raise Failure('a second script took the prefixes another one holds (%d): %s' % (second.returncode, out))
    if not os.path.exists('/proc/%d' % mine) or not c.server_runs('wineprefix-scripts'):
        raise Failure('the second script ended what the first runs: %s' % out)
    first.stdin.close()
    first.wait(timeout=60)
    if not pids_gone([mine]):
        raise Failure('the first script\'s program outlived its end')

    # A script killed before its end leaves its server and program: the next script ends them.
    killed = c.session_script('wine_session_start\n%s\nsleep 600' % c.sleeper_line('KESTRUNE_WINEPREFIX', 120))
    c.processes.append(killed)
    line = killed.stdout.readline().decode().strip()
    if not line.startswith('own '):
        raise Failure('the killed script did not start its program: %r' % line)
    left = int(line.split()[1])
    # Killed alone, as kill -9 of the script's process does: its children run on.
    os.kill(killed.pid, signal.SIGKILL)
    killed.wait()
    if not os.path.exists('/proc/%d' % left):
        raise Failure('the program of the killed script ended with it: the check shows nothing')
    next_one = c.session_script('wine_session_start\necho "took them"\nwine_session_stop')
    c.processes.append(next_one)
    out = next_one.communicate(timeout=60)[0].decode('utf-8', 'replace')
    if next_one.returncode != 0 or 'took them' not in out or 'ending what a script' not in out:
        raise Failure('the next script did not take the prefixes a killed one held (%d): %s'
                      % (next_one.returncode, out))
    if not pids_gone([left]):
        raise Failure('what the killed script left running was not ended by the next one')


CHECKS = {'user_programs': check_user_programs, 'claims': check_claims}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('check', choices=sorted(CHECKS))
    args = parser.parse_args()
    c = Check(os.path.abspath(args.build), os.path.abspath(args.source))
    try:
        CHECKS[args.check](c)
    except Failure as e:
        print('FAILED %s: %s' % (args.check, e))
        return 1
    finally:
        c.end()
    print('passed %s' % args.check)
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Runs that clients of the control pipe start in kestrune.exe, under Wine and Xvfb: a start that fails, at once or
later on the engine's debug thread, is answered and told (the log, event 105) without a message box, and the pipe
goes on serving every client; so is the relaunch of a restart, which fails a frame after its command; an attach to
Kestrune itself is refused at once, by id as by name; the same failures of a start or restart that a person began (a
forwarded command line, Ctrl+Shift+F5) keep their message box; every stop of a loop of exceptions sends its event
200 before the event 104 that ends it, however soon the client continues.

Usage: pipe_runs_test.py --build BUILD_DIR CHECK
"""
import os
import re
import shutil
import subprocess
import sys
import time

import control_test
import stopped_session
import window_test
from control_test import NO_TARGET, PROTO_SOURCE, forward, start_with_pipes, wine
from pipe_hostile_test import no_modal_window
from window_test import Failure, eventually

# Exceptions of the loop; each is one stop.
FAULTS = 100


def quoted(text):
    """A text as kpipe prints a string field."""
    return '"%s"' % text.replace('\\', '\\\\')


def serving(s, server):
    """A new client is let in and answered: no message box holds the window's thread."""
    status, text, _ = s.kpipe(server, '--no-wait', '--timeout', '20000', 'GET_TARGET_STATE', timeout=60)
    if status != 0 or 'status 1 success' not in text:
        raise Failure('a new client was not served (kpipe %d): %s' % (status, text))
    return text


def no_program_files(s):
    """Files that exist and are no x64 program, and the reason each is refused with."""
    folder = os.path.join(s.tmp, 'no_programs')
    os.makedirs(folder, exist_ok=True)
    made = []
    for name, content, reason in (
            ('empty.exe', b'', 'the file is empty'),
            ('mz.exe', b'MZ', 'the file is too short for a program: 2 bytes'),
            ('random.exe', bytes((i * 73 + 11) & 0xFF for i in range(4096)), 'it does not begin with an MZ header'),
            ('renamed_dll.exe', None, 'it is a DLL, not a program')):
        path = os.path.join(folder, name)
        if content is None:
            shutil.copyfile(os.path.join(s.build, 'targets', 'exports_dll.dll'), path)
        else:
            with open(path, 'wb') as f:
                f.write(content)
        made.append((path, 'not a valid Win32 application (%s)' % reason))
    return made


class HeldProcess:
    """The protocol debuggee launched by kdrive, whose debugger holds it stopped at its start: no other debugger
    can attach to it, and only the engine's debug thread finds that out."""

    def __init__(self, s):
        self.proc = subprocess.Popen(wine(s, 'tools', 'kdrive.exe'), env=s.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        s.others.append(self.proc)
        target = s.windows_build_path('targets', 'proto_target.exe')
        self.proc.stdin.write(('launch "%s" sleeper\n' % target).encode('utf-8'))
        self.proc.stdin.flush()
        line = self.proc.stdout.readline().decode('utf-8', 'replace').strip()
        found = re.match(r'started pid=(\d+)', line)
        if not found:
            raise Failure('kdrive did not launch the program to hold: %r' % line)
        self.pid = int(found.group(1))

    def end(self):
        self.proc.stdin.write(b'kill\nquit\n')
        self.proc.stdin.flush()
        control_test.wait_ended(self.proc, 'kdrive')


def start_failed(events, pid, reason=None):
    """The next event 105 of that process (with that reason, when given)."""
    parts = ['pid=%d ' % pid] + (['reason=' + quoted(reason)] if reason is not None else [])
    line, _ = events.next('event 105', *parts)
    return line


def keep_shot_and_exit(s, pipe):
    """A screenshot of the window as the check leaves it, then EXIT_DEBUGGER, which must end Kestrune with 0."""
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot()
    pipe.ok('EXIT_DEBUGGER 1 2')
    if s.wait_exit() != 0:
        raise Failure('Kestrune ended with %d' % s.app.returncode)


def check_start_failures(s):
    server, events, pipe = start_with_pipes(s)
    kestrune_pid = int(re.search(r'pid=(\d+)', s.wintool('find', '15000')[1]).group(1))

    # Launches of files that are no program: 2 at once with the reason, in the log and in event 105.
    configs = []
    for path, reason in no_program_files(s):
        config_id = pipe.fields('ADD_SESSION_CONFIG "%s" "" "" "" 0 0' % s.windows_path(path))['config_id']
        configs.append((config_id, reason))
        pipe.fields('SET_ACTIVE_SESSION_CONFIG ' + config_id)
        status = pipe.status('START_DEBUGGING 0')
        if status != 2:
            raise Failure('START_DEBUGGING of %s answered %d, not 2 at once' % (os.path.basename(path), status))
        start_failed(events, 0, reason)
        window_test.wait_for_log(s, '[FAIL] Unable to debug process: ' + reason, 20)
        no_modal_window(s)
        serving(s, server)
    if pipe.state() != NO_TARGET:
        raise Failure('a refused launch left a target')

    # An attach that only the engine's debug thread can find impossible: begun (1), then told by event 105 and in
    # the log, no message box, no target; the pipe serves its own client and new ones.
    held = HeldProcess(s)
    if pipe.status('ATTACH_TO_PROCESS_BY_PID %d 0 1' % held.pid) != 1:
        raise Failure('the attach to a held process was not begun')
    late = start_failed(events, held.pid)
    reason = re.search(r'reason="(.*)"', late).group(1)
    window_test.wait_for_log(s, '[FAIL] Unable to debug process: ' + reason, 20)
    pipe.wait_state(NO_TARGET)
    if any(line.startswith('event 102') for line in events.lines()):
        raise Failure('the failed attach sent event 102')
    no_modal_window(s)
    serving(s, server)
    print('the attach to a held process failed late with "%s"' % reason)

    # Kestrune itself: refused at once, by id and by name, with a target or without.
    refused = 'Kestrune cannot attach to itself'
    if pipe.status('ATTACH_TO_PROCESS_BY_PID %d 0 1' % kestrune_pid) != 2:
        raise Failure('the attach to Kestrune\'s own id was not refused at once')
    start_failed(events, kestrune_pid, refused)
    window_test.wait_for_log(s, '[FAIL] Unable to debug process: ' + refused, 20)
    for name in ('kestrune.exe', 'KESTRUNE.EXE'):
        if pipe.status('ATTACH_TO_PROCESS_BY_NAME %s 0 1' % name) != 2:
            raise Failure('the attach to Kestrune by the name %s was not refused' % name)
    no_modal_window(s)
    serving(s, server)
    if pipe.state() != NO_TARGET:
        raise Failure('a refused attach left a target')

    # A person's starts (a forwarded command line) keep their message boxes: at once for a file that is no
    # program, later for the held process.
    config_id, reason = configs[-1]
    pipe.fields('SET_ACTIVE_SESSION_CONFIG ' + config_id)
    forward(s, 'start-debugging')
    status, text = s.wintool('dismiss', '30000')
    if status != 0 or 'Unable to debug process: ' + reason not in text:
        raise Failure('no message box for the launch a person began: %s' % text)
    forward(s, 'attach-to-process-by-id', str(held.pid))
    status, text = s.wintool('dismiss', '30000')
    if status != 0 or 'Unable to debug process: ' not in text:
        raise Failure('no message box for the attach a person began: %s' % text)
    serving(s, server)
    held.end()
    keep_shot_and_exit(s, pipe)


def check_restart_failures(s):
    """RESTART_DEBUGGING whose relaunch fails, a frame after the command, once the old target has exited: the
    program deleted, replaced by a half-written file, or the current configuration changed to a file that is no
    program. Each failure is told by event 105 and in the log, no message box opens, and the pipe serves its own
    client and new ones. The same relaunch a person asked for (Ctrl+Shift+F5) keeps its message box."""
    server, events, pipe = start_with_pipes(s)
    program = os.path.join(s.tmp, 'restarted.exe')
    built = os.path.join(s.build, 'targets', 'proto_target.exe')
    config_id = pipe.fields('ADD_SESSION_CONFIG "%s" sleeper "" "" 0 0' % s.windows_path(program))['config_id']
    bad_path, bad_reason = no_program_files(s)[0]
    bad_id = pipe.fields('ADD_SESSION_CONFIG "%s" "" "" "" 0 0' % s.windows_path(bad_path))['config_id']

    def half_written():
        with open(built, 'rb') as f:
            data = f.read()
        with open(program, 'wb') as f:
            f.write(data[:len(data) // 2])

    cases = (('deleted', lambda: os.remove(program), config_id),
             ('half-written', half_written, config_id),
             ('another configuration', lambda: pipe.ok('SET_ACTIVE_SESSION_CONFIG ' + bad_id), bad_id))
    for what, spoil, relaunched in cases:
        shutil.copyfile(built, program)
        pipe.ok('SET_ACTIVE_SESSION_CONFIG ' + config_id)
        pipe.ok('START_DEBUGGING 0')
        events.next('event 101')
        spoil()
        if pipe.status('RESTART_DEBUGGING') != 1:
            raise Failure('RESTART_DEBUGGING (%s) was not begun' % what)
        events.next('event 100')
        late = start_failed(events, 0)
        reason = re.search(r'reason="(.*)"', late).group(1)
        if relaunched == bad_id and reason != bad_reason:
            raise Failure('the relaunch of the other configuration failed with "%s", not "%s"' % (reason, bad_reason))
        try:
            window_test.wait_for_log(s, '[FAIL] Unable to debug process: ' + reason, 20)
        except Failure as e:
            no_modal_window(s)
            raise e
        no_modal_window(s)
        serving(s, server)
        pipe.wait_state(NO_TARGET)
        if any(line.startswith('event 101') for line in events.since()):
            raise Failure('the failed relaunch (%s) sent event 101' % what)
        print('the relaunch (%s) failed with "%s"' % (what, reason))

    # A person's restart keeps its message box.
    shutil.copyfile(built, program)
    pipe.ok('SET_ACTIVE_SESSION_CONFIG ' + config_id)
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    os.remove(program)
    s.wintool('hide-consoles')
    s.wintool('keys', 'ctrl+shift+f5')
    status, text = s.wintool('dismiss', '30000')
    if status != 0 or 'Unable to debug process: executable not found' not in text:
        raise Failure('no message box for the restart a person asked for: %s' % text)
    serving(s, server)
    keep_shot_and_exit(s, pipe)


def check_exception_stops(s):
    """A program that faults FAULTS times, continued by a client as soon as it reads as stopped: each exception's
    stop sends event 200 (its source line, reason 7) before the 104 of the continue that ends it."""
    target = s.windows_build_path('targets', 'proto_target.exe')
    server, events, pipe = start_with_pipes(s, target, 'faults', str(FAULTS))
    fault_line = stopped_session.source_line(PROTO_SOURCE, 'fault_site')
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    first = events.seen
    s.wintool('hide-consoles')
    continued, refused = 0, 0
    end = time.time() + 600
    while continued < FAULTS:
        if time.time() > end:
            raise Failure('%d stops continued in 10 minutes; events: %s' % (continued, events.lines()[-6:]))
        status = pipe.status('CONTINUE_EXECUTION')
        if status == 1:
            continued += 1
        elif status == 9:
            refused += 1
        else:
            raise Failure('CONTINUE_EXECUTION answered %d' % status)
    events.next('event 100', 'exit_code=0')
    shown, resumed, problems = 0, 0, []
    since_resume = 0
    for line in events.lines()[first:events.seen - 1]:
        if line.startswith('event 200'):
            if 'line=%d ' % fault_line not in line or not line.endswith('reason=7'):
                problems.append('stop %d shown as %s' % (resumed + 1, line))
            shown += 1
            since_resume += 1
        elif line.startswith('event 104'):
            resumed += 1
            if since_resume != 1:
                problems.append('resume %d came after %d events 200 of its stop' % (resumed, since_resume))
            since_resume = 0
    print('%d exception stops, %d events 200, %d resumes (%d continues found the target running)'
          % (FAULTS, shown, resumed, refused))
    if problems or shown != FAULTS or resumed != FAULTS:
        raise Failure('%d events 200 and %d of 104 for %d stops: %s' % (shown, resumed, FAULTS, problems[:6]))
    no_modal_window(s)


CHECKS = {
    'start_failures': check_start_failures,
    'restart_failures': check_restart_failures,
    'exception_stops': check_exception_stops,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'pipe-runs-'))

#!/usr/bin/env python3
"""Runs that clients of the control pipe start in kestrune.exe, under Wine and Xvfb: a start that fails, at once or
later on the engine's debug thread, is answered and told (the log, event 105) without a message box, and the pipe
goes on serving every client; so is the relaunch of a restart, which fails a frame after its command; an attach to
Kestrune itself is refused at once, by id as by name, and one to an id that names no process says that no such
process exists; the same failures of a start or restart that a person began (a forwarded command line,
Ctrl+Shift+F5) keep their message box; every stop of a loop of exceptions sends its event 200 before the event 104
that ends it, however soon the client continues; a session file's breakpoint whose condition is a chain of 1,600
operators stops where the condition says, and the run ends; a program whose PDB has a damaged type stream is
debugged as far as its symbols allow, with one Output line about the damage.

Usage: pipe_runs_test.py --build BUILD_DIR CHECK
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'scripts'))
import control_test  # noqa: E402
import sample_session  # noqa: E402
import stopped_session  # noqa: E402
import window_test  # noqa: E402
from control_test import NO_TARGET, PROTO_SOURCE, STOPPED, forward, start_with_pipes, wine  # noqa: E402
from first_start_test import output_text  # noqa: E402
from pipe_hostile_test import no_modal_window  # noqa: E402
from window_test import Failure, eventually  # noqa: E402

sys.path.insert(0, os.path.join(stopped_session.ROOT, 'tests', 'symbols', 'pdb'))
from damaged_copy import damaged_copy  # noqa: E402

# Exceptions of the loop; each is one stop.
FAULTS = 100
# How long the window may take to answer a request at a stop with a damaged PDB (a hang spins for good).
ANSWER_SECONDS = 20.0
# An id no process has under Wine (whose ids are small), and why an attach to it fails.
NO_PROCESS_ID = 0xFFFFFFF0
NO_PROCESS = 'no such process exists'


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

    # An id that names no process: refused at once, and said to be so in event 105, the log and the Output.
    if pipe.status('ATTACH_TO_PROCESS_BY_PID %d 0 1' % NO_PROCESS_ID) != 2:
        raise Failure('the attach to an id that names no process was not refused at once')
    start_failed(events, NO_PROCESS_ID, NO_PROCESS)
    window_test.wait_for_log(s, '[FAIL] Unable to debug process: ' + NO_PROCESS, 20)
    output_text(s, '[FAIL] %s' % NO_PROCESS)
    no_modal_window(s)
    if pipe.state() != NO_TARGET:
        raise Failure('the attach to an id that names no process left a target')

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
    forward(s, 'attach-to-process-by-id', str(NO_PROCESS_ID))
    status, text = s.wintool('dismiss', '30000')
    if status != 0 or 'Unable to debug process: ' + NO_PROCESS not in text:
        raise Failure('no message box that says no such process exists: %s' % text)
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


def damaged_debuggee(s, name, *damages):
    """A copy of the evaluator's debuggee, in a folder of the check's own, whose PDB has the damages."""
    targets = os.path.join(s.build, 'targets')
    return damaged_copy(os.path.join(targets, 'eval_values.exe'), os.path.join(targets, 'eval_values.pdb'), damages,
                        os.path.join(s.tmp, name))


def alive_and_stopped(s, pipe, what):
    """Kestrune still runs and answers, each request within a bound, that the program is stopped."""
    if s.app.poll() is not None:
        raise Failure('%s: Kestrune ended (%d)' % (what, s.app.returncode))
    end = time.time() + ANSWER_SECONDS
    seen = []
    while time.time() < end:
        reply = pipe.send('GET_TARGET_STATE', ANSWER_SECONDS)
        seen.append(reply[-1] if reply else '')
        if seen[-2:] == ['state %d' % STOPPED] * 2:
            return
    raise Failure('%s: the target state reads %s' % (what, seen[-6:]))


def run_to_hit(s, pipe, events, breakpoint, continue_first):
    """Continues from stop to stop (the program has stops of its own) until the breakpoint's hit, each stop answered
    within a bound."""
    for stop in range(4):
        if continue_first or stop > 0:
            events.since()
            pipe.ok('CONTINUE_EXECUTION')
        events.next('event 200', seconds=ANSWER_SECONDS * 3)
        alive_and_stopped(s, pipe, 'stop %d' % (stop + 1))
        if any(line.startswith('event 600') and 'breakpoint_id=%s ' % breakpoint in line + ' '
               for line in events.lines()):
            return
    raise Failure('the program did not stop at its breakpoint %s: %s' % (breakpoint, events.lines()[-8:]))


def damage_lines(events):
    """The Output lines (event 800) about the debuggee's damaged types."""
    return [line for line in events.lines()
            if line.startswith('event 800') and 'eval_values.exe pdb damaged (types)' in line]


def check_damaged_types_watch(s):
    """A type stream whose end index names types it does not hold: a name that is no variable is looked for as an
    enumerator of every enum, by a watch (on the engine's thread, when added and at each stop) and by a breakpoint's
    condition (at its hit). Kestrune stays and answers, a condition that cannot be evaluated stops the program, and
    the program runs on. Before, the look read a type that has no record and the window ended."""
    program = damaged_debuggee(s, 'end_index', 'u32:2:12:0xffffffff')
    server, events, pipe = start_with_pipes(s, s.windows_path(program))
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    s.wintool('hide-consoles')
    pipe.wait_stopped_alive('the program\'s first stop')
    pipe.fields('ADD_WATCH 1 no_such_name ""')
    pipe.fields('ADD_WATCH 1 "g_u8 + g_u8b" ""')
    breakpoint = pipe.fields('ADD_BREAKPOINT_AT_FUNCTION by_value 0 "no_such_name == 2"')['breakpoint_id']
    # The watches are evaluated on the engine's thread as soon as they are added.
    time.sleep(1.0)
    alive_and_stopped(s, pipe, 'the watch of a name that is no variable')
    run_to_hit(s, pipe, events, breakpoint, True)
    watches = pipe.send('GET_WATCHES 1', ANSWER_SECONDS)
    if not any('no_such_name' in line for line in watches):
        raise Failure('the watch is not kept: %s' % watches)
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot('stopped')
    control_test.stop_debugging(pipe, events)
    pipe.ok('EXIT_DEBUGGER 1 2')
    if s.wait_exit() != 0:
        raise Failure('Kestrune ended with %d' % s.app.returncode)


def check_damaged_types_overloads(s):
    """A type stream shorter than its own header: the function breakpoint of a session binds at the start, where the
    overload query is the first to read the types, and stops the program at the function; the overload query of a
    client and a second function breakpoint are answered at the stop, and the Output has one line about the damage.
    Before, that first read waited on a lock its own thread held, and the window spun for good."""
    program = damaged_debuggee(s, 'short_types', 'size:2:40')
    server, events, pipe = start_with_pipes(s, s.windows_path(program))
    breakpoint = pipe.fields('ADD_BREAKPOINT_AT_FUNCTION by_value 0 ""')['breakpoint_id']
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    s.wintool('hide-consoles')
    run_to_hit(s, pipe, events, breakpoint, False)
    began = time.time()
    reply = pipe.send('GET_FUNCTION_OVERLOADS by_value', ANSWER_SECONDS)
    print('GET_FUNCTION_OVERLOADS answered in %.2f s: %s' % (time.time() - began, reply))
    if pipe.status_of(reply) != 1:
        raise Failure('GET_FUNCTION_OVERLOADS answered %s' % reply)
    second = pipe.fields('ADD_BREAKPOINT_AT_FUNCTION EvalDerived::check 0 ""')['breakpoint_id']
    run_to_hit(s, pipe, events, second, True)

    def said_once():
        said = damage_lines(events)
        if len(said) != 1:
            raise Failure('the damage was said %d times: %s' % (len(said), said))
        return said[0]
    print('said: %s' % eventually(said_once, 20))
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot('stopped')
    control_test.stop_debugging(pipe, events)
    if len(damage_lines(events)) != 1:
        raise Failure('the damage was said again: %s' % damage_lines(events))


def check_long_condition(s):
    """The sample's session with a breakpoint condition of 1,600 terms, i+1+...+1==1601, on its loop of three
    passes (i from 0 to 2): a session file carries a condition of any length. Started from the pipe, the run stops
    once, at i == 2, and runs on to the program's end; started again it stops there and STOP_DEBUGGING ends it."""
    terms = 1600
    condition = 'i' + '+1' * (terms - 1) + '==%d' % (2 + terms - 1)
    session = os.path.join(s.tmp, 'long_condition.kstr')
    program = s.windows_build_path('targets', 'basic_c.exe')
    with open(session, 'wb') as f:
        f.write(sample_session.session_bytes(program, s.windows_path(sample_session.SOURCE),
                                             sample_session.breakpoint_line(), condition=condition))
    server, events, pipe = start_with_pipes(s, s.windows_path(session))
    breakpoints = pipe.send('GET_BREAKPOINTS')
    if not any(condition in line for line in breakpoints):
        raise Failure('the session\'s breakpoint lost its condition: %s' % [line[:80] for line in breakpoints])
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    s.wintool('hide-consoles')
    events.next('event 600', seconds=90)
    pipe.wait_stopped_alive('the stop where the condition holds')
    pipe.ok('CONTINUE_EXECUTION')
    events.next('event 100', 'exit_code=0', seconds=90)
    hits = [line for line in events.lines() if line.startswith('event 600')]
    if len(hits) != 1:
        raise Failure('%d stops in three passes of the loop, not one: %s' % (len(hits), hits))
    pipe.wait_state(NO_TARGET)

    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    s.wintool('hide-consoles')
    events.next('event 600', seconds=90)
    pipe.wait_stopped_alive('the second run\'s stop')
    pipe.ok('STOP_DEBUGGING')
    events.next('event 100', seconds=60)
    pipe.wait_state(NO_TARGET)
    no_modal_window(s)
    pipe.ok('EXIT_DEBUGGER 1 2')
    if s.wait_exit() != 0:
        raise Failure('Kestrune ended with %d' % s.app.returncode)


CHECKS = {
    'start_failures': check_start_failures,
    'restart_failures': check_restart_failures,
    'exception_stops': check_exception_stops,
    'damaged_types_watch': check_damaged_types_watch,
    'damaged_types_overloads': check_damaged_types_overloads,
    'long_condition': check_long_condition,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'pipe-runs-'))

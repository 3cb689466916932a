#!/usr/bin/env python3
"""End-to-end checks of how kestrune.exe tells the stops of a program that meets it at awkward moments, through
its control pipe under Wine and Xvfb: a program ended from outside while it is stopped, a Break that comes as a
breakpoint hits, a Break during a step over a line that runs for seconds, a Break that meets the program's end
(its own, or a kill of its Wine process from Linux), and a step from the program's own breakpoint instruction.
One Kestrune session per check.

Usage: stops_test.py --build BUILD_DIR CHECK
"""
import os
import re
import signal
import subprocess
import sys
import threading
import time

import stopped_session
import window_test
from control_test import NO_TARGET, PROTO_SOURCE, RUNNING, STOPPED, start_with_pipes, stop_debugging
from window_test import Failure


def program_id(line):
    found = re.search(r'pid=(\d+)', line)
    if not found:
        raise Failure('no process id in %r' % line)
    return int(found.group(1))


def check_killed_while_stopped(s):
    """A program ended from outside while it is stopped (wintool end-process: another program's TerminateProcess,
    exit code 9) ends the run at once: event 100 with the code, no target left, a step answered with "no target"
    (9); the next start works as ever."""
    src = s.windows_path(PROTO_SOURCE)
    body = stopped_session.source_line(PROTO_SOURCE, 'step_body')
    target = s.windows_build_path('targets', 'proto_target.exe')
    server, events, pipe = start_with_pipes(s, target, 'stepper')
    pipe.ok('RUN_TO_FILE_AT_LINE "%s" %d' % (src, body))
    line, _ = events.next('event 101')
    program = program_id(line)
    events.next('event 200', 'line=%d ' % body, 'reason=6')
    s.wintool('hide-consoles')
    pipe.wait_state(STOPPED)
    status, text = s.wintool('end-process', str(program))
    if status != 0:
        raise Failure('wintool could not end the program %d: %s' % (program, text))
    events.next('event 100', 'exit_code=9', seconds=30)
    pipe.wait_state(NO_TARGET)
    step = pipe.status('STEP_OVER_BY_LINE')
    if step != 9:
        raise Failure('a step after the program was ended answered %d, not 9 (no target)' % step)
    s.wintool('hide-consoles')
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot('ended')
    pipe.ok('START_DEBUGGING 1')
    events.next('event 101')
    s.wintool('hide-consoles')
    pipe.wait_state(STOPPED)
    stop_debugging(pipe, events)


def check_break_at_a_hit(s):
    """BREAK_EXECUTION sent four times with the CONTINUE_EXECUTION that runs the program into its next hit of a
    breakpoint (step_body, called in a loop): the breaks come as the hit's stop is entered, or once it is entered
    but before the window has taken it from the engine's events, or after. That stop is the break's: no break is
    refused (1, or 9 once the window reads the target as stopped), the stop is the breakpoint's, and with the
    breakpoint disabled the program runs on without the stop a break-in still owed would make. Before, a break
    that met the entered stop failed (2) in about one attempt of three, though the program had stopped."""
    target = s.windows_build_path('targets', 'proto_target.exe')
    server, events, pipe = start_with_pipes(s, target, 'stepper')
    bp = pipe.fields('ADD_BREAKPOINT_AT_FUNCTION step_body 0 ""')['breakpoint_id']
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    s.wintool('hide-consoles')
    pipe.wait_stopped_alive('the first hit of step_body')
    for attempt in range(10):
        events.since()
        replies = pipe.send_together(['CONTINUE_EXECUTION'] + ['BREAK_EXECUTION'] * 4)
        statuses = [pipe.status_of(reply) for reply in replies]
        print('attempt %d: continue and breaks answered %s' % (attempt, statuses))
        if statuses[0] != 1 or any(status not in (1, 9) for status in statuses[1:]):
            raise Failure('attempt %d: continue and breaks together answered %s' % (attempt, statuses))
        pipe.wait_stopped_alive('attempt %d: the hit' % attempt)
        events.next('event 600', 'breakpoint_id=' + bp)
        pipe.fields('SET_BREAKPOINT_ENABLED %s 0' % bp)
        pipe.ok('CONTINUE_EXECUTION')
        pipe.wait_state(RUNNING)
        # A break-in owed through the stop would stop the program within about 100 ms of the continue.
        end = time.time() + 1.5
        while time.time() < end:
            state = pipe.state()
            if state != RUNNING:
                raise Failure('attempt %d: with the breakpoint disabled the program stopped again (state %d): %s'
                              % (attempt, state, events.since()))
        if attempt == 0:
            s.wintool('hide-consoles')
            client = s.find_window()
            s.screenshot(client)
            s.keep_shot('running')
        pipe.ok('BREAK_EXECUTION')
        pipe.wait_stopped_alive('attempt %d: the break' % attempt)
        pipe.fields('SET_BREAKPOINT_ENABLED %s 1' % bp)
        pipe.ok('CONTINUE_EXECUTION')
        pipe.wait_stopped_alive('attempt %d: the next hit' % attempt)
    stop_debugging(pipe, events)


LINE_RUNS_SOURCE = stopped_session.ROOT + '/tests/targets/breakpoints/bp_line_runs.c'
# The status bar's colours (as the window fills them) of a running and of a stopped target.
EXECUTING_COLOUR, SUSPENDED_COLOUR = (202, 81, 0), (202, 131, 0)


def status_colour(s):
    """Which of the two status colours fills the top of the window (the status sits in the menu bar)."""
    s.wintool('hide-consoles')
    client = s.find_window()
    image = s.screenshot(client)
    bar = (0, 0, len(image[0]), 40)
    executing = window_test.count_near(image, EXECUTING_COLOUR, 12, bar)
    suspended = window_test.count_near(image, SUSPENDED_COLOUR, 12, bar)
    if max(executing, suspended) < 500:
        return None
    return EXECUTING_COLOUR if executing > suspended else SUSPENDED_COLOUR


def wait_status_colour(s, colour, what, seconds=30.0):
    def shown():
        got = status_colour(s)
        if got != colour:
            raise Failure('%s: the status shows %s, not %s' % (what, got, colour))
    window_test.eventually(shown, seconds)


def check_long_step(s):
    """A step over a line that runs for seconds of its own (a one-line loop of twenty billion passes, about ten seconds): while it
    runs, the pipe's target state is running and the window's status shows it in the running colour; Break ends
    the step with the thread inside the loop, and the step over the same line from there ends at the next line
    in about the loop's own time. Before, each instruction of the line was single-stepped: the step ran for
    days at Wine's pace, and a step after the break did not end either."""
    src = s.windows_path(LINE_RUNS_SOURCE)
    spin = stopped_session.source_line(LINE_RUNS_SOURCE, 'spin_line')
    after = stopped_session.source_line(LINE_RUNS_SOURCE, 'spin_after')
    target = s.windows_build_path('targets', 'bp_line_runs.exe')
    server, events, pipe = start_with_pipes(s, target, 'spin', '20000000000')
    pipe.ok('RUN_TO_FILE_AT_LINE "%s" %d' % (src, spin))
    events.next('event 101')
    events.next('event 200', 'line=%d ' % spin, 'reason=6')
    s.wintool('hide-consoles')
    pipe.wait_stopped_alive('the run to the loop')
    wait_status_colour(s, SUSPENDED_COLOUR, 'stopped at the loop')
    pipe.ok('STEP_OVER_BY_LINE')
    pipe.wait_state(RUNNING)
    # The window says so too: the running colour stays while the step runs.
    wait_status_colour(s, EXECUTING_COLOUR, 'stepping over the loop')
    s.keep_shot('stepping')
    if pipe.state() != RUNNING:
        raise Failure('the step over the loop ended within moments: %s' % events.since())
    pipe.ok('BREAK_EXECUTION')
    pipe.wait_stopped_alive('the break during the step')
    events.next('event 200', 'line=%d ' % spin, 'reason=12')
    wait_status_colour(s, SUSPENDED_COLOUR, 'after the break')
    s.keep_shot('broken')
    began = time.time()
    pipe.ok('STEP_OVER_BY_LINE')
    events.next('event 200', 'line=%d ' % after, 'reason=8', seconds=180)
    print('the step from the break to the next line took %.1f s' % (time.time() - began))
    pipe.wait_stopped_alive('the step to the next line')
    stop_debugging(pipe, events)


def timed_reply(pipe, line):
    """Sends the request at once and returns a function that gives its reply and the seconds it took."""
    result = {}
    began = time.time()

    def send():
        try:
            result['reply'] = pipe.send(line)
        except Failure as failure:
            result['failure'] = failure
        result['took'] = time.time() - began

    thread = threading.Thread(target=send, daemon=True)
    thread.start()

    def reply():
        thread.join(120)
        if 'failure' in result:
            raise result['failure']
        if 'reply' not in result:
            raise Failure('no reply to %s' % line)
        return result['reply'], result['took']
    return reply


def check_break_meets_the_end(s):
    """BREAK_EXECUTION sent with the CONTINUE_EXECUTION that lets the program go on from a breakpoint to its end
    (end_now ends its process by its own hand 50 ms later, before a break-in may be made after the continue of a
    breakpoint's event): the break fails (2) as soon as the end is seen, and the run ends with event 100 and the
    program's exit code. Before, the break held the window and the pipe for its whole 2.5 s wait and answered
    success, though nothing stopped. A round in which the window saw the end before the break (9), or in which a
    loaded machine let the break-in stop the program first (a true stop, answered 1), is made again."""
    target = s.windows_build_path('targets', 'proto_target.exe')
    server, events, pipe = start_with_pipes(s, target, 'ends', '23', '50')
    pipe.fields('ADD_BREAKPOINT_AT_FUNCTION end_now 0 ""')
    for attempt in range(6):
        pipe.ok('START_DEBUGGING 0')
        events.next('event 101')
        s.wintool('hide-consoles')
        pipe.wait_stopped_alive('attempt %d: the hit of end_now' % attempt)
        events.since()
        began = time.time()
        replies = pipe.send_together(['CONTINUE_EXECUTION', 'BREAK_EXECUTION'])
        took = time.time() - began
        statuses = [pipe.status_of(reply) for reply in replies]
        print('attempt %d: continue and break answered %s in %.2f s' % (attempt, statuses, took))
        if statuses[0] != 1 or statuses[1] not in (1, 2, 9):
            raise Failure('attempt %d: continue and break answered %s' % (attempt, statuses))
        if statuses[1] == 1:
            # Success is a stop: the program must be stopped now, not ended.
            pipe.wait_stopped_alive('attempt %d: the stop of a break answered with success' % attempt)
            stop_debugging(pipe, events)
            continue
        events.next('event 100', 'exit_code=23', seconds=30)
        pipe.wait_state(NO_TARGET)
        if statuses[1] == 2:
            if took >= 2.0:
                raise Failure('attempt %d: the break that met the end was answered after %.2f s' % (attempt, took))
            return
    raise Failure('in 6 attempts no break reached the program before its end')


def unix_processes(program, word):
    """The Linux processes of the program whose command line holds the word (a debuggee's Wine process; Kestrune's
    own command line, which names the program and the word too, starts with Kestrune)."""
    found = []
    for pid in subprocess.run(['pgrep', '-f', word], capture_output=True, text=True).stdout.split():
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                words = f.read().decode('utf-8', 'replace').split('\0')
        except OSError:
            continue
        if words and words[0].lower().endswith(program) and word in words:
            found.append(int(pid))
    return found


def signal_all(pids, number):
    for pid in pids:
        try:
            os.kill(pid, number)
        except ProcessLookupError:
            pass


def debuggee_processes(program, word):
    """The debuggee's Wine processes, once they are there."""
    end = time.time() + 30
    while time.time() < end:
        pids = unix_processes(program, word)
        if pids:
            return pids
        time.sleep(0.05)
    raise Failure('the debuggee\'s Wine process was not found')


def break_as_killed(s, pipe, events, word, let_go_first=None):
    """Starts the program (its Wine process known by the word on its command line), holds it (SIGSTOP) and sends
    BREAK_EXECUTION; 0.3 s later kills it (SIGKILL), with let_go_first let go (SIGCONT) that many seconds before.
    The break's status and the seconds it took to answer."""
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    s.wintool('hide-consoles')
    pipe.wait_state(RUNNING)
    pids = debuggee_processes('proto_target.exe', word)
    signal_all(pids, signal.SIGSTOP)
    reply = timed_reply(pipe, 'BREAK_EXECUTION')
    time.sleep(0.3)
    if let_go_first is not None:
        signal_all(pids, signal.SIGCONT)
        if let_go_first:
            time.sleep(let_go_first)
    signal_all(pids, signal.SIGKILL)
    answer, took = reply()
    return pipe.status_of(answer), took


def check_break_meets_a_kill(s):
    """BREAK_EXECUTION of a running program whose Wine process is held (SIGSTOP) and then killed from Linux
    (SIGKILL) before it can stop: the break fails as soon as the end is seen, event 100 ends the run, no target is
    left, and the next start works. Before, the break answered success after its whole 2.5 s wait."""
    word = 'stops-killed-%d' % os.getpid()
    server, events, pipe = start_with_pipes(s, s.windows_build_path('targets', 'proto_target.exe'), 'stepper', word)
    status, took = break_as_killed(s, pipe, events, word)
    print('the break answered %d after %.2f s (the kill came after 0.3 s)' % (status, took))
    if status not in (2, 9):
        raise Failure('a break that met the kill answered %d, expected a failure' % status)
    if took >= 2.0:
        raise Failure('a break that met the kill was answered after %.2f s' % took)
    events.next('event 100', seconds=30)
    pipe.wait_state(NO_TARGET)
    pipe.ok('START_DEBUGGING 1')
    events.next('event 101')
    s.wintool('hide-consoles')
    pipe.wait_state(STOPPED)
    stop_debugging(pipe, events)


def check_killed_as_the_break_in_starts(s):
    """BREAK_EXECUTION of a program held by SIGSTOP (the system cannot start the break-in thread in it yet), then
    let go and killed at once (SIGCONT, SIGKILL), round after round: the kill lands as the program starts the
    break-in thread, where under Wine DebugBreakProcess can wait for good. Every round's run ends with event 100
    and no target. Before, in some rounds the break answered success after 2.5 s and the state stayed "executing"
    for good, without event 100."""
    word = 'stops-killed-%d' % os.getpid()
    server, events, pipe = start_with_pipes(s, s.windows_build_path('targets', 'proto_target.exe'), 'stepper', word)
    for round_number in range(6):
        # The kill comes at once, or a tenth or two of a millisecond later.
        status, took = break_as_killed(s, pipe, events, word, 0.0001 * (round_number % 3))
        print('round %d: the break answered %d after %.2f s' % (round_number, status, took))
        if status not in (1, 2, 9):
            raise Failure('round %d: the break answered %d' % (round_number, status))
        events.next('event 100', seconds=30)
        pipe.wait_state(NO_TARGET)


def call_stack_rows(s):
    """The Call Stack's rows as the window copies them (Ctrl+L, Ctrl+C gives it the keyboard, Ctrl+A selects every
    row and Ctrl+C copies them), each row as its cells."""
    s.wintool('keys', 'ctrl+l', 'ctrl+c')
    s.wintool('keys', 'ctrl+a')
    s.wintool('keys', 'ctrl+c')
    text = s.clipboard('the Call Stack')
    return [row.split(';') for row in text.splitlines()]


def frame_address(row):
    """The frame's address cell: the largest hexadecimal cell (the relative address is the smaller one)."""
    numbers = [int(cell, 16) for cell in row if re.fullmatch(r'[0-9A-F]{5,16}', cell)]
    if not numbers:
        raise Failure('no address in the frame %r' % row)
    return max(numbers)


def innermost_frame(s, line):
    """The Call Stack's innermost frame once it shows the line (again until then): its cells."""
    def shown():
        rows = call_stack_rows(s)
        if not rows or not any(cell.endswith('Ln %d' % line) for cell in rows[0]):
            raise Failure('the Call Stack\'s first frame is not at line %d: %r' % (line, rows[:2]))
        return rows[0]
    return window_test.eventually(shown, 20.0)


def check_step_from_program_break(s):
    """A step over from the program's own breakpoint instruction (kdrive_session.c: __debugbreak() on line 28, line 29 on
    the next byte): the stop at line 29 shows in the Call Stack as well, its first frame one byte further on.
    Before, the step's stop was told at line 29 while the Call Stack still showed the int3's place."""
    target = s.windows_build_path('targets', 'kdrive_session.exe')
    server, events, pipe = start_with_pipes(s, target)
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    events.next('event 200', 'line=28 ')
    s.wintool('hide-consoles')
    pipe.wait_stopped_alive('the program break')
    at_int3 = innermost_frame(s, 28)
    pipe.ok('STEP_OVER_BY_LINE')
    events.next('event 200', 'line=29 ')
    pipe.wait_state(STOPPED)
    after = innermost_frame(s, 29)
    print('innermost frame at the int3 %s, after the step %s' % (at_int3, after))
    if frame_address(after) != frame_address(at_int3) + 1:
        raise Failure('after the step the first frame is at %X, expected %X' % (frame_address(after),
                                                                                frame_address(at_int3) + 1))
    s.wintool('hide-consoles')
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot('stepped')
    stop_debugging(pipe, events)


CHECKS = {
    'killed_while_stopped': check_killed_while_stopped,
    'break_at_a_hit': check_break_at_a_hit,
    'long_step': check_long_step,
    'break_meets_the_end': check_break_meets_the_end,
    'break_meets_a_kill': check_break_meets_a_kill,
    'killed_as_the_break_in_starts': check_killed_as_the_break_in_starts,
    'step_from_program_break': check_step_from_program_break,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'stops-'))

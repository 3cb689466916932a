#!/usr/bin/env python3
"""End-to-end checks of how kestrune.exe tells the stops of a program that meets it at awkward moments, through
its control pipe under Wine and Xvfb: a program ended from outside while it is stopped, a Break that comes
as a breakpoint hits, and a Break during a step over a line that runs for seconds. One Kestrune session per
check.

Usage: stops_test.py --build BUILD_DIR CHECK
"""
import re
import sys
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


CHECKS = {
    'killed_while_stopped': check_killed_while_stopped,
    'break_at_a_hit': check_break_at_a_hit,
    'long_step': check_long_step,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'stops-'))

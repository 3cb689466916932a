#!/usr/bin/env python3
"""End-to-end checks of how kestrune.exe tells the stops of a program that meets it at awkward moments, through
its control pipe under Wine and Xvfb: a program ended from outside while it is stopped, and a Break that comes
as a breakpoint hits. One Kestrune session per check.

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


CHECKS = {
    'killed_while_stopped': check_killed_while_stopped,
    'break_at_a_hit': check_break_at_a_hit,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'stops-'))

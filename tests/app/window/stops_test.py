#!/usr/bin/env python3
"""End-to-end checks of how kestrune.exe tells the stops of a program that meets it at awkward moments, through
its control pipe under Wine and Xvfb: a program ended from outside while it is stopped, a Break that comes as a
breakpoint hits, a Break during a step over a line that runs for seconds, a Break that meets the program's end
(its own, or a kill of its Wine process from Linux), a step from the program's own breakpoint instruction, stops
that the window meets before the engine has entered them (Memory 1 on rsp), and the keyboard at a stop in a Wine
virtual desktop. One Kestrune session per check.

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
from control_test import (NO_TARGET, PROTO_SOURCE, RUNNING, STOPPED, Events, PipeScript, start_with_pipes,
                          stop_debugging)
from screen_at_rest import CONVERT, grab_screen, keep_file, pixels_differing, settled_screen
from shortcuts_test import WinTool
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


# Memory 1 alone in the lower right half of the window (the lower part takes 60 % of the height), the other tool
# windows in the lower left half; Threads, Modules and Registers hidden.
MEMORY_LAYOUT = (''.join('[Kestrune][%s]\nShowWnd=0\n\n' % name for name in (
    'ThreadsWindow', 'ModulesWindow', 'RegistersWindow', 'CallstackWindow', 'BreakpointsWindow', 'OutputWindow'))
    + '[Kestrune][Memory-0]\nShowWnd=1\n\n[Kestrune][Watch-0]\nShowWnd=1\n\n'
    '[Kestrune][Areas]\nSplits=0.6000,0.5000,0.5000\nWindow=2,Watch 1\nWindow=3,Memory 1\n\n')
# How long the engine's debug thread waits as it enters each stop (app_window_faults.exe's hold-stop): far
# longer than the window takes to meet the stop's event.
STOP_HOLD_MS = 400
MEMORY_STOPS = 16
# A watch whose columns the window evaluates for each element when the engine's result comes.
COLUMNS_WATCH = 'g_values, 4 {@i __index; @twice __index * 2}'


def check_memory_at_stops(s):
    """Memory 1 on rsp, re-evaluated at each of 16 stops of line steps, line steps into a call and instruction
    steps through a call and its prologue, with every stop held as the engine enters it (the window meets each
    stop's event first). Once the engine has entered the stop, the window shows what evaluating rsp again there
    shows (F2 and Enter in Memory 1): the page and the highlighted bytes of the new rsp and its address after
    the expression, never the error of a target that is not yet stopped nor the last stop's address. So does
    Watch 1 for a watch with columns, whose cells the window evaluates as the engine's result comes: the same
    cells as after its expression is set again, never "Target not suspended"."""
    source = s.windows_path(PROTO_SOURCE)
    body = stopped_session.source_line(PROTO_SOURCE, 'step_body')
    call = stopped_session.source_line(PROTO_SOURCE, 'stepper_call')
    event_log = os.path.join(s.tmp, 'events.log')
    s.env['KESTRUNE_EVENT_LOG'] = s.windows_path(event_log)
    server = window_test.server_name()
    stopped_session.write_settings(s, MEMORY_LAYOUT)
    s.start('app_window_faults.exe', fault='hold-stop=%d' % STOP_HOLD_MS,
            extra_args=['--servername', server, s.windows_build_path('targets', 'proto_target.exe'), 'stepper'])
    client = s.find_window()
    events = Events(s, server)
    pipe = PipeScript(s, server)
    tool = WinTool(s)

    def entered_stops():
        with open(event_log, errors='replace') as f:
            return sum(1 for line in f if 'stop entered' in line)

    # Watch 1 and Memory 1 side by side in the lower part, each inside its frame and below its tab bar.
    top = 20 + int((client['h'] - 20) * 0.4)
    half = client['w'] // 2
    regions = {'watch': (client['x'] + 8, client['y'] + top + 30, half - 16, client['h'] - top - 36),
               'memory': (client['x'] + half + 8, client['y'] + top + 30, half - 16, client['h'] - top - 36)}

    def at_rest(name):
        """The two windows' pictures at rest, by their names."""
        tool.run('move', str(client['w'] - 4), '30')  # away from every item: no tool-tip, no hovered row
        whole = settled_screen(s, name, 0.6)
        parts = {}
        for part, (x, y, w, h) in regions.items():
            parts[part] = os.path.join(s.tmp, '%s-%s.png' % (name, part))
            subprocess.run([CONVERT, whole, '-crop', '%dx%d+%d+%d' % (w, h, x, y), '+repage', parts[part]],
                           check=True)
        return parts

    def memory_keys(*keys):
        # The chord's window takes the focus in a frame after the chord: the keys for it wait a moment.
        tool.keys('ctrl+l', 'ctrl+m')
        time.sleep(0.4)
        tool.keys(*keys)
        time.sleep(0.2)
        tool.keys('escape')

    pipe.ok('RUN_TO_FILE_AT_LINE "%s" %d' % (source, body))
    events.next('event 101')
    events.next('event 200', 'line=%d ' % body)
    stopped_session.hide_consoles(s)
    pipe.wait_state(STOPPED)
    watch_id = pipe.fields('ADD_WATCH 1 "%s" ""' % COLUMNS_WATCH)['watch_id']
    empty = at_rest('empty')
    memory_keys('r', 's', 'p', 'enter')
    if pixels_differing(empty['memory'], at_rest('typed')['memory']) < 500:
        raise Failure('Memory 1 shows no page after rsp was typed into it')

    line, stops, instruction_rounds = body, 0, 0
    while stops < MEMORY_STOPS:
        # From the call's line, by turns: a line step into the call, or instruction steps through the call and
        # the callee's prologue (each moves rsp). Elsewhere line steps, which leave the callee again.
        if line == call and instruction_rounds <= stops // 6:
            plan = [('ctrl+l', 'ctrl+d'), ('f11',), ('f11',), ('f11',), ('f11',), ('escape',)]
            instruction_rounds += 1
        else:
            plan = [('f11',) if line == call else ('f10',)]
        for keys in plan:
            before = entered_stops()
            tool.keys(*keys)
            if keys[0] not in ('f10', 'f11'):
                continue
            shown = events.next('event 200')[0]
            line = int(re.search(r'line=(\d+)', shown).group(1))
            end = time.time() + 30
            while entered_stops() <= before:
                if time.time() > end:
                    raise Failure('stop %d: the engine did not enter the stop within 30 s' % (stops + 1))
                time.sleep(0.05)
            pipe.wait_state(STOPPED)
            stops += 1
            kept = at_rest('stop')
            memory_keys('f2', 'enter')
            pipe.ok('UPDATE_WATCH_EXPRESSION %s "%s"' % (watch_id, COLUMNS_WATCH))
            again = at_rest('again')
            for part, what in (('watch', 'Watch 1 showed the columns of %s' % COLUMNS_WATCH),
                               ('memory', 'Memory 1 showed rsp')):
                differing = pixels_differing(kept[part], again[part])
                if differing > 12:
                    keep_file(kept[part], 'stop-%d-%s' % (stops, part))
                    keep_file(again[part], 'stop-%d-%s-again' % (stops, part))
                    raise Failure('stop %d (%s, line %d): %s as they were not once the stop was entered: %d pixels '
                                  'differ from evaluating it again' % (stops, keys[-1], line, what, differing))
            if stops == 1:
                for part in kept:
                    keep_file(kept[part], 'first-stop-%s' % part)
    print('%d stops, %d of them in rounds of instruction steps: Memory 1 showed the stop\'s rsp at each'
          % (stops, instruction_rounds))
    grab_screen(s, os.path.join(s.tmp, 'last.png'))
    keep_file(os.path.join(s.tmp, 'last.png'), 'last')
    stop_debugging(pipe, events)


CONSOLE_SOURCE = os.path.join(stopped_session.ROOT, 'tests', 'targets', 'window', 'window_console_target.c')
DESKTOP_SIZE = '1280x800'
DESKTOP_LAUNCHES = 4


def xdotool(s, *args):
    """xdotool on the check's display: its keys are the display's own, as a person types them, going to the
    window that has the display's keyboard focus. Its output."""
    out = subprocess.run(['xdotool'] + list(args), env=s.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=30)
    if out.returncode != 0:
        raise Failure('xdotool %s failed: %s' % (' '.join(args), out.stderr.decode('utf-8', 'replace')))
    return out.stdout.decode('utf-8', 'replace').strip()


def check_keys_at_stop_in_desktop(s):
    """Kestrune in a Wine virtual desktop (explorer /desktop=...), launching a console program that prints a line
    and stops at once: its console opens and takes the display's keyboard as the program stops, and Kestrune
    comes to the front at the stop. At each of several launches the display's keys (xdotool: no window brought to
    the front first) reach Kestrune: F10 steps, and a watch typed into Watch 1 is added. Then the console is given
    the display's keyboard while Kestrune stays the active window, as a console that prints can take it: a click
    in Kestrune brings the keys back."""
    first = stopped_session.source_line(CONSOLE_SOURCE, 'console_first')
    second = stopped_session.source_line(CONSOLE_SOURCE, 'console_second')
    third = stopped_session.source_line(CONSOLE_SOURCE, 'console_third')
    desktop = 'kestrune%d' % os.getpid()
    server = window_test.server_name()
    stopped_session.write_settings(s)
    s.app = subprocess.Popen(['wine', 'explorer', '/desktop=%s,%s' % (desktop, DESKTOP_SIZE),
                              s.windows_build_path('app', 'kestrune.exe'), '--settings', s.windows_path(s.settings),
                              '--servername', server, s.windows_build_path('targets', 'window_console_target.exe'),
                              '1', '0'],
                             env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    # The desktop exists once its explorer has made it: until then wintool cannot work on it.
    end = time.time() + 60
    while s.wintool('--desktop', desktop, 'find', '5000')[0] != 0:
        if time.time() > end:
            raise Failure('no Kestrune window on the virtual desktop %s within 60 s' % desktop)
        time.sleep(0.5)
    events = Events(s, server)
    pipe = PipeScript(s, server)
    pipe.fields('ADD_BREAKPOINT_AT_FILENAME_LINE "%s" %d ""' % (s.windows_path(CONSOLE_SOURCE), first))

    def keyboard():
        return 'the display\'s keyboard focus is on "%s"; %s' % (
            xdotool(s, 'getwindowfocus', 'getwindowname'), s.wintool('--desktop', desktop, 'keyboard')[1].strip())

    def stepped_to(line, what):
        try:
            events.next('event 200', 'line=%d ' % line, seconds=15)
        except Failure:
            raise Failure('%s: F10 did not reach Kestrune (%s)' % (what, keyboard()))
        pipe.wait_state(STOPPED)

    for launch in range(1, DESKTOP_LAUNCHES + 1):
        what = 'launch %d' % launch
        pipe.ok('START_DEBUGGING 0')
        events.next('event 101')
        events.next('event 200', 'line=%d ' % first)
        pipe.wait_state(STOPPED)
        window_test.settle(1.0)  # the console's window, opened as the program stopped, has taken what it takes
        xdotool(s, 'key', 'F10')
        stepped_to(second, what)
        # A watch typed into Watch 1 (Ctrl+L, K with Ctrl held, as a person types it).
        expression = 'g_step + %d' % launch
        xdotool(s, 'keydown', 'ctrl', 'sleep', '0.1', 'key', 'l', 'sleep', '0.2', 'key', 'k', 'sleep', '0.1',
                'keyup', 'ctrl', 'sleep', '0.6')
        xdotool(s, 'type', '--delay', '60', expression)
        xdotool(s, 'key', 'Return', 'sleep', '0.5', 'key', 'Escape')

        def typed():
            if 'expression "%s"' % expression not in '\n'.join(pipe.send('GET_WATCHES 1')):
                raise Failure('%s: the watch typed into Watch 1 did not arrive (%s)' % (what, keyboard()))
        window_test.eventually(typed, 10)
        if launch == 1:
            grab_screen(s, os.path.join(s.tmp, 'desktop.png'))
            keep_file(os.path.join(s.tmp, 'desktop.png'), 'first-launch')
        if launch < DESKTOP_LAUNCHES:
            stop_debugging(pipe, events)
    print('%d launches: F10 and a typed watch reached Kestrune at each stop' % DESKTOP_LAUNCHES)

    # The console takes the display's keyboard while the system still counts Kestrune as the active window: a
    # click in Kestrune brings the keys back.
    console = xdotool(s, 'search', '--name', 'window_console_target.exe$').split()
    if not console:
        raise Failure('no console window of the program on the display')
    window_test.settle(6.0)  # past the seconds after the stop in which Kestrune takes the keyboard on its own
    xdotool(s, 'windowfocus', '--sync', console[0], 'sleep', '0.5')
    if xdotool(s, 'getwindowfocus') != console[0]:
        raise Failure('the console did not keep the display\'s keyboard: what a click brings cannot be told')
    xdotool(s, 'mousemove', '300', '300', 'click', '1', 'sleep', '0.5')
    xdotool(s, 'key', 'F10')
    stepped_to(third, 'after a click in Kestrune')
    window_test.settle(1.0)  # the step's frame on the display, for the picture kept
    grab_screen(s, os.path.join(s.tmp, 'desktop.png'))
    keep_file(os.path.join(s.tmp, 'desktop.png'), 'clicked')
    stop_debugging(pipe, events)
    pipe.ok('EXIT_DEBUGGER 1 2')
    if s.wait_exit() != 0:
        raise Failure('the virtual desktop\'s explorer ended with %d' % s.app.returncode)


CHECKS = {
    'killed_while_stopped': check_killed_while_stopped,
    'break_at_a_hit': check_break_at_a_hit,
    'long_step': check_long_step,
    'break_meets_the_end': check_break_meets_the_end,
    'break_meets_a_kill': check_break_meets_a_kill,
    'killed_as_the_break_in_starts': check_killed_as_the_break_in_starts,
    'step_from_program_break': check_step_from_program_break,
    'memory_at_stops': check_memory_at_stops,
    'keys_at_stop_in_desktop': check_keys_at_stop_in_desktop,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'stops-'))

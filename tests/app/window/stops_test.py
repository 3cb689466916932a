#!/usr/bin/env python3
"""End-to-end checks of how kestrune.exe tells the stops of a program that meets it at awkward moments, through
its control pipe under Wine and Xvfb: a program ended from outside while it is stopped, a Break that comes as a
breakpoint hits, and stops that the window meets before the engine has entered them (Memory 1 on rsp). One
Kestrune session per check.

Usage: stops_test.py --build BUILD_DIR CHECK
"""
import os
import re
import subprocess
import sys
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
    'memory_at_stops': check_memory_at_stops,
    'keys_at_stop_in_desktop': check_keys_at_stop_in_desktop,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'stops-'))

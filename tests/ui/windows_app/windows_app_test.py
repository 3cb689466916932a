#!/usr/bin/env python3
"""End-to-end checks of the debugger windows inside Kestrune's own window under Wine and Xvfb: the windows
are tabs of the main window's areas over a real stop, driven by the keys a user presses, and what they do
is read from the events pipe (the source shown for a frame or a breakpoint) and from the screen (the
registers' changed values in their colour). Screenshots are kept when KESTRUNE_SCREENSHOT_DIR is set.

Usage: windows_app_test.py --build BUILD_DIR CHECK
"""
import os
import re
import sys
import time

sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'app', 'window'))
import window_test as wt  # noqa: E402
from window_test import Failure, eventually, near, server_name, settle  # noqa: E402
from stopped_session import Stopped  # noqa: E402

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'targets', 'windows')
# The dark style's PlotLines colour: the Registers window's changed values.
CHANGED_VALUE = (247, 161, 161)


def marker_line(source, text):
    """The 1-based line of the debuggee's source that holds text (exactly one)."""
    with open(os.path.join(SOURCE_DIR, source), 'rb') as f:
        lines = f.read().decode('utf-8').splitlines()
    found = [i + 1 for i, line in enumerate(lines) if text in line]
    if len(found) != 1:
        raise Failure('%r is on lines %s of %s' % (text, found, source))
    return found[0]


def keep_screenshot(s, client, name):
    """A screenshot of the window, kept under the check's name and name when screenshots are asked for;
    its pixels."""
    image = s.screenshot(client)
    s.keep_shot(name)
    return image


def source_events(listener, after):
    """The events 200 that came after the first `after` lines: (line, reason) in order."""
    with listener.lock:
        lines = [line for _, line in listener.lines[after:]]
    shown = []
    for line in lines:
        if not line.startswith('event 200'):
            continue
        m = re.search(r'line=(\d+)', line)
        r = re.search(r'reason=(\d+)', line)
        shown.append((int(m.group(1)) if m else -1, int(r.group(1)) if r else -1, line))
    return shown


def line_count(listener):
    with listener.lock:
        return len(listener.lines)


def start_stopped(s, *program):
    """Kestrune started on the program and run with F5 up to the program's own breakpoint; its client
    rectangle and the events listener (listening before the run, so that no stop goes unseen)."""
    server = server_name()
    s.start(extra_args=['--servername', server, s.windows_build_path('targets', program[0])] + list(program[1:]))
    client = s.find_window()
    events = s.listen(server)
    settle(1.0)
    s.wintool('keys', 'f5')
    when, line = events.wait_for('event 200', 90)
    if 'reason=11' not in line:
        raise Failure('the first stop was shown as %s' % line)
    # The debuggee's console would cover the window in the screenshots.
    s.wintool('hide-consoles')
    settle(1.5)
    return client, events


def check_call_stack_frames(s):
    """Ctrl+Down in the focused Call Stack walks down the frames: the source window follows each frame
    that has source, from on_relay through the DLL's relay into the recursion's calls."""
    stop_line = marker_line('win_callstack.c', '__debugbreak(); /* stop: the whole stack')
    relay_line = marker_line('win_callstack.c', 'if (depth == 0) return dll_relay(')
    recurse_line = marker_line('win_callstack.c', 'return recurse(depth - 1,')
    client, events = start_stopped(s, 'win_callstack.exe', 'recurse')
    first = source_events(events, 0)
    if not first or first[0][0] != stop_line:
        raise Failure('the stop was shown at %s, not at line %d' % (first, stop_line))
    s.wintool('keys', 'ctrl+l', 'ctrl+c')
    settle(1.0)
    keep_screenshot(s, client, 'stopped')
    seen = []
    for _ in range(6):
        before = line_count(events)
        s.wintool('keys', 'ctrl+down')
        end = time.time() + 8
        while time.time() < end and not source_events(events, before):
            time.sleep(0.1)
        seen += [(line, reason) for line, reason, _ in source_events(events, before)]
        if [line for line, _ in seen].count(recurse_line) >= 2:
            break
    lines = [line for line, _ in seen]
    if relay_line not in lines or recurse_line not in lines:
        raise Failure('frames shown while walking down: %s (expected line %d, then %d)' % (seen, relay_line, recurse_line))
    if lines.index(relay_line) > lines.index(recurse_line):
        raise Failure('the frames were shown out of order: %s' % seen)
    # Deeper frames are the same call of recurse, one recursion level up each.
    after_relay = lines[lines.index(relay_line) + 1:]
    if any(line != recurse_line for line in after_relay):
        raise Failure('a frame below the first recursion showed another line: %s' % seen)
    keep_screenshot(s, client, 'frame-selected')
    # Ctrl+Up goes back up: the frame above shows its line again.
    before = line_count(events)
    s.wintool('keys', 'ctrl+up')
    end = time.time() + 8
    while time.time() < end and not source_events(events, before):
        time.sleep(0.1)
    back = source_events(events, before)
    if not back:
        raise Failure('Ctrl+Up showed no frame')
    expected_up = recurse_line if len(after_relay) >= 1 else relay_line
    if back[0][0] != expected_up:
        raise Failure('Ctrl+Up showed line %d, not %d' % (back[0][0], expected_up))


def check_breakpoints_go_to_source(s):
    """A breakpoint added from the command line is a row of the Breakpoints window; with the window
    focused, Down selects it and Enter shows its line in a source window."""
    line = marker_line('win_callstack.c', 'return recurse(depth - 1,')
    server = server_name()
    s.start(extra_args=['--servername', server, s.windows_build_path('targets', 'win_callstack.exe'), 'recurse'])
    client = s.find_window()
    events = s.listen(server)
    source = os.path.abspath(os.path.join(SOURCE_DIR, 'win_callstack.c'))
    # A second kestrune.exe hands the command to the running one.
    s.forward('add-breakpoint-at-file', s.windows_path(source), str(line))
    events.wait_for('event 602', 30)  # the breakpoint was added
    s.wintool('keys', 'ctrl+l', 'ctrl+b')
    settle(1.0)
    before = line_count(events)
    s.wintool('keys', 'down', 'enter')
    end = time.time() + 15
    while time.time() < end and not source_events(events, before):
        time.sleep(0.1)
    shown = source_events(events, before)
    if not shown:
        raise Failure('Enter on the breakpoint showed no source; events: %s' % events.lines[before:])
    if shown[0][0] != line or 'win_callstack.c' not in shown[0][2]:
        raise Failure('the breakpoint was shown as %s, not line %d of win_callstack.c' % (shown[0][2], line))
    keep_screenshot(s, client, 'breakpoint-source')


def count_colour(image, colour, tolerance=6):
    return sum(1 for row in image for p in row if near(p, colour, tolerance))


def text_clusters(row, x0, x1, gap):
    """The runs of lit pixels along a row of pixels in [x0, x1) that lie more than gap pixels apart: one per cell
    of text, as (first x, last x)."""
    lit = [x for x in range(x0, x1) if sum(row[x]) > 3 * 150]
    clusters = []
    for x in lit:
        if clusters and x - clusters[-1][1] <= gap:
            clusters[-1][1] = x
        else:
            clusters.append([x, x])
    return [tuple(c) for c in clusters]


def general_purpose_rows(image, client):
    """The lines of pixels in the lower right area (right of the lower left quarter, where Threads and Modules
    are) that cross four cells of text as wide as a register's cell ("RAX: " and sixteen digits): the
    general-purpose registers' rows when their four columns show."""
    glyph = 6  # the narrowest advance of the fonts the window may use, in pixels
    found = 0
    for y in range(int(client['h'] * 0.6), client['h']):
        cells = [c for c in text_clusters(image[y], int(client['w'] * 0.26), client['w'], 2 * glyph)
                 if c[1] - c[0] + 1 >= 18 * glyph]
        if len(cells) == 4:
            found += 1
    return found


def check_registers_changed(s):
    """The Registers window draws the values that changed since the previous stop in their own colour:
    none of that colour before the window is shown, some after a step. At the default layout and window
    size, the four columns of the general-purpose registers show side by side."""
    client, events = start_stopped(s, 'win_callstack.exe', 'recurse')
    before_window = count_colour(keep_screenshot(s, client, 'no-registers'), CHANGED_VALUE)
    if before_window != 0:
        raise Failure('%d pixels of the changed colour before the Registers window was shown' % before_window)
    s.wintool('keys', 'ctrl+l', 'ctrl+r')
    settle(1.0)
    # Two steps: the first only leaves the breakpoint instruction, the second runs code of the line.
    for step in range(2):
        before = line_count(events)
        s.wintool('keys', 'f10')
        end = time.time() + 30
        while time.time() < end and not source_events(events, before):
            time.sleep(0.1)
        if not source_events(events, before):
            raise Failure('step %d showed no new stop' % (step + 1))
    settle(1.5)

    def changed_shown():
        image = keep_screenshot(s, client, 'registers-after-step')
        changed = count_colour(image, CHANGED_VALUE)
        if changed < 20:
            raise Failure('%d pixels of the changed colour after a step' % changed)
        # Each of the four rows of text is some pixels high: a dozen lines of pixels at least.
        rows = general_purpose_rows(image, client)
        if rows < 12:
            raise Failure('the Registers window shows four register columns on %d lines of pixels' % rows)
    eventually(changed_shown, 20)
    # The memory window at the stack pointer beside them, for the screenshot: typing starts its address.
    s.wintool('keys', 'ctrl+l', 'ctrl+m')
    settle(0.8)
    s.wintool('keys', 'r', 's', 'p', 'enter')
    settle(1.5)
    keep_screenshot(s, client, 'memory-at-rsp')


def check_output_and_lists(s):
    """The Output window holds the debuggee's text and the session's messages; the Threads and Modules
    tabs list the stopped program's threads and modules (screenshots of each), and closing the window
    after all of it still ends Kestrune cleanly."""
    client, events = start_stopped(s, 'win_callstack.exe', 'threads')
    for keys, name in ((('ctrl+l', 'ctrl+t'), 'threads'), (('ctrl+l', 'ctrl+u'), 'modules'),
                       (('ctrl+l', 'ctrl+o'), 'output'), (('ctrl+l', 'ctrl+b'), 'breakpoints')):
        s.wintool('keys', *keys)
        settle(1.0)
        keep_screenshot(s, client, name)
    s.wintool('close-all')
    s.wintool('dismiss', '10000', 'no')
    code = s.wait_exit(60)
    if code != 0:
        raise Failure('exit code %d' % code)


# Watch 1 alone in the lower left area, half of the lower width; the Call Stack in the lower right beside it.
PARAMETERS_LAYOUT = ('[Kestrune][ThreadsWindow]\nShowWnd=0\n\n[Kestrune][ModulesWindow]\nShowWnd=0\n\n'
                     '[Kestrune][RegistersWindow]\nShowWnd=0\n\n[Kestrune][Watch-0]\nShowWnd=1\nShowType=1\n\n'
                     '[Kestrune][CallstackWindow]\nShowWnd=1\nVerbosity=2\n\n'
                     '[Kestrune][Areas]\nSplits=0.4500,0.5000,0.5000\nWindow=2,Watch 1\n\n')
# What four_registers and its caller outer get in tests/targets/params/entry_params.c.
PARAMETER_VALUES = (('count', '42'), ('wide', '7000000'), ('ratio', '2.5'))
CALLER_DEPTH = '21'


def clipboard_text(output):
    """The clipboard's text from wintool's one-line "clipboard=" output, its escapes undone."""
    line = next((l for l in output.splitlines() if l.startswith('clipboard=')), '')[len('clipboard='):]
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 'r': '\r'}.get(m.group(1), m.group(1)), line)


def copied_text(s, st, focus):
    """The text a window's Ctrl+A, Ctrl+C puts on the clipboard, after focus() has given it the focus."""
    def copied():
        focus()
        st.keys('ctrl+a')
        st.keys('ctrl+c')
        status, text = s.wintool('clipboard')
        text = clipboard_text(text)
        if status != 0 or not text.strip():
            raise Failure('nothing was copied')
        return text
    return eventually(copied, 30)


def stopped_at_function(s, exe, function, expressions):
    """Kestrune stopped at a function breakpoint in exe with the expressions in Watch 1: the Stopped session,
    the Call Stack's copied text and the watch values by expression."""
    st = Stopped(s, exe, PARAMETERS_LAYOUT)
    for expression in expressions:
        status, text, _ = s.kpipe(st.server, 'ADD_WATCH', '1', expression, '')
        if status != 0 or 'status 1 ' not in text:
            raise Failure('the watch %s was not added: %s' % (expression, text))
    status, text, _ = s.kpipe(st.server, 'ADD_BREAKPOINT_AT_FUNCTION', function, '0', '')
    if status != 0 or 'status 1 ' not in text:
        raise Failure('the function breakpoint was not added: %s' % text)
    st.run_to_stop('reason=6')
    c = st.client
    top = 20 + int((c['h'] - 20) * 0.55)
    # The Call Stack in front of its area; the watch window's first row clicked to give it the focus.
    st.keys('ctrl+l', 'ctrl+c')
    settle(1.0)
    keep_screenshot(s, c, 'stopped')
    call_stack = copied_text(s, st, lambda: st.keys('ctrl+l', 'ctrl+c'))
    watches = copied_text(s, st, lambda: st.click(40, top + 34))
    # The watch rows copy as "name;value;type;comment"; the call stack's function cell holds each parameter
    # on a line of its own, "type name = value".
    watch_values = {}
    for line in watches.splitlines():
        fields = line.strip().split(';')
        if len(fields) >= 2:
            watch_values[fields[0]] = fields[1]
    return st, call_stack, watch_values


def check_call_stack_parameters(s):
    """At a function breakpoint (the function's first instruction, before its prologue has stored its
    register parameters), the Call Stack's parameters are the values the call passed, the same as the Watch
    window beside it shows for them, in the function's frame and in its caller's."""
    st, call_stack, watch_values = stopped_at_function(s, 'entry_params.exe', 'four_registers',
                                                       [name for name, _ in PARAMETER_VALUES] + ['{1}depth'])
    shown = {}
    for name, value in re.findall(r'\b(\w+) = ([^,)\r\n]+)', call_stack):
        shown.setdefault(name, value.strip())
    for name, expected in PARAMETER_VALUES + (('depth', CALLER_DEPTH),):
        watched = watch_values.get('{1}depth' if name == 'depth' else name)
        if shown.get(name) != expected or watched != expected:
            raise Failure('%s: the Call Stack shows %r and the Watch window %r, the call passed %s\n'
                          'call stack copy: %r\nwatch values: %r' % (name, shown.get(name), watched, expected,
                                                                      call_stack, watch_values))
    keep_screenshot(s, st.client, 'compared')
    if st.close() != 0:
        raise Failure('bad exit code')


def check_call_stack_optimised_away(s):
    """In optimised code a parameter the compiler kept no place for at all (first_only's b in
    tests/targets/optlocals/optlocals.c, unused) keeps its name in the Call Stack and reads "<optimized out>",
    as the Watch window beside it says for the name; the parameter beside it (a, 4) shows its value."""
    st, call_stack, watch_values = stopped_at_function(s, 'optlocals.exe', 'first_only', ['a', 'b'])
    frame = call_stack.split('first_only(', 1)[-1].split(')', 1)[0] if 'first_only(' in call_stack else ''
    if 'b = <optimized out>' not in frame or 'int a = 4' not in frame or 'unknown' in frame:
        raise Failure('first_only\'s parameters in the Call Stack: %r\ncall stack copy: %r' % (frame, call_stack))
    if watch_values.get('b') != '<optimized out>' or watch_values.get('a') != '4':
        raise Failure('the Watch window shows a = %r and b = %r' % (watch_values.get('a'), watch_values.get('b')))
    if st.close() != 0:
        raise Failure('bad exit code')

CHECKS = {
    'call_stack_parameters': check_call_stack_parameters,
    'call_stack_optimised_away': check_call_stack_optimised_away,
    'call_stack_frames': check_call_stack_frames,
    'breakpoints_go_to_source': check_breakpoints_go_to_source,
    'registers_changed': check_registers_changed,
    'output_and_lists': check_output_and_lists,
}


if __name__ == '__main__':
    sys.exit(wt.run_checks(CHECKS, 'windows_app_'))

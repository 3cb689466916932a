#!/usr/bin/env python3
"""End-to-end checks of the source and disassembly windows in Kestrune's real window under Wine and Xvfb, on
a stopped debuggee (tests/targets/ui/ui_target.c): the stop arrow and the breakpoint discs in their colours
(tolerant pixel checks on screenshots), F9, Ctrl+F9, a gutter click and the context menu changing the
session's breakpoints with their events, run to cursor and set next statement moving the stop, Add Watch
putting the expression under the cursor into watch 1, Go To Line clamping, Find reporting a missing pattern
in red, and in the disassembly F9 on a row, run to a row and set next statement. The session's state is read
through the command pipe with kpipe, its events through the events pipe.

Usage: code_windows_test.py --build BUILD_DIR CHECK
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402
from window_test import Failure, Session, eventually, near  # noqa: E402
from stopped_session import (ROOT, DISC_RED, Stopped, blobs, discs, field, fields, line_count, menu_item_y,  # noqa: E402
                             save_shot, source_line, stop_arrows)

SOURCE = os.path.join(ROOT, 'tests', 'targets', 'ui', 'ui_target.c')
EXE = 'ui_target.exe'
NO_DISASSEMBLY = '[Kestrune][DisassemblyWindow]\nShowWnd=0\n\n'


def line(marker):
    return source_line(SOURCE, marker)


def start(s, marker, settings=NO_DISASSEMBLY):
    st = Stopped(s, EXE, settings)
    st.stop_at_breakpoint(SOURCE, line(marker))
    return st


def goto_line(st, number):
    """Ctrl+G, the number, Enter: the source view's cursor goes to that line."""
    st.keys('ctrl+g')
    time.sleep(0.4)
    st.type_text(str(number))
    st.keys('enter')
    time.sleep(0.6)


def cursor_line(st):
    return int(field(st.request('GET_CURRENT_FILE'), 'line'))


def the_arrow(image, region=None):
    arrows = stop_arrows(image, region)
    if len(arrows) != 1:
        raise Failure('expected one stop arrow, found %s' % arrows)
    return arrows[0]


def disc_at(found, y, tolerance=4):
    """The disc whose middle is within tolerance of y, with its look; None when there is none."""
    for blob, look in found:
        if abs(blob.cy - y) <= tolerance:
            return blob, look
    return None


def geometry(st, stop_marker, other_marker):
    """The stop line's arrow, and the source view's line height measured between the stop line's disc and
    a second breakpoint added by F9 (taken back afterwards by F9 again)."""
    stop, other = line(stop_marker), line(other_marker)
    goto_line(st, other)
    st.keys('f9')
    added = st.wait_event('event 602')

    def measured():
        image = st.shot()
        arrow = the_arrow(image)
        found = discs(image)
        near_stop = disc_at(found, arrow.cy, 6)
        if not near_stop:
            raise Failure('no disc on the stop line (arrow %s, discs %s)' % (arrow, found))
        others = [d for d in found if d is not near_stop]
        if len(others) != 1:
            raise Failure('expected one more disc, found %s' % found)
        height = (others[0][0].cy - near_stop[0].cy) / float(other - stop)
        if not 10.0 <= height <= 40.0:
            raise Failure('line height %.1f from discs %s' % (height, found))
        return arrow, near_stop[0], height
    arrow, disc, height = eventually(measured)
    st.keys('f9')
    st.wait_event('event 604', added.split()[-1])
    return arrow, disc, height


# --- checks ---------------------------------------------------------------------------------------------

def check_source_marks(s):
    """The stop arrow in its yellow over the stop line's red disc; F9 adds a red disc, Ctrl+F9 turns it into a
    white disc with a red rim, F9 on a disabled one enables it and on an enabled one removes it, each with
    its event and the session's breakpoint list following."""
    st = start(s, 'loop')
    stop, after, ret = line('loop'), line('after'), line('return')
    arrow, stop_disc, height = geometry(st, 'loop', 'return')
    if not (arrow.x0 > stop_disc.x0 - 2 and abs(arrow.cy - stop_disc.cy) <= 4):
        raise Failure('the arrow %s does not lie over the stop line\'s disc %s' % (arrow, stop_disc))

    goto_line(st, after)
    st.keys('f9')
    added = st.wait_event('event 602').split()[-1]
    st.keys('ctrl+f9')
    st.wait_event('event 603', added)

    def disabled_look():
        found = discs(st.shot())
        d = disc_at(found, stop_disc.cy + (after - stop) * height)
        if not d or d[1] != 'disabled':
            raise Failure('no white disc with a red rim on line %d: %s' % (after, found))
        if disc_at(found, stop_disc.cy)[1] != 'enabled':
            raise Failure('the stop line\'s disc is not red: %s' % found)
    eventually(disabled_look)
    save_shot(s, 'disabled')
    records = st.request('GET_BREAKPOINTS')
    if fields(records, 'enabled') != ['1', '0'] or str(after) not in fields(records, 'line'):
        raise Failure('the session\'s breakpoints after Ctrl+F9: %s' % records)

    st.keys('f9')  # on a disabled breakpoint: enabled again
    st.wait_event('event 603', added)

    def enabled_look():
        found = discs(st.shot())
        d = disc_at(found, stop_disc.cy + (after - stop) * height)
        if not d or d[1] != 'enabled':
            raise Failure('the breakpoint on line %d is not red again: %s' % (after, found))
    eventually(enabled_look)

    st.keys('f9')  # on an enabled one: removed
    st.wait_event('event 604', added)

    def removed():
        found = discs(st.shot())
        if disc_at(found, stop_disc.cy + (after - stop) * height) or len(found) != 1:
            raise Failure('discs after the removal: %s' % found)
    eventually(removed)
    if len(fields(st.request('GET_BREAKPOINTS'), 'id')) != 1:
        raise Failure('the removed breakpoint is still in the session')
    del ret


def check_source_gutter_menu(s):
    """A click in the gutter adds a breakpoint on that line; the context menu on its disc disables it."""
    st = start(s, 'loop')
    stop, total = line('loop'), line('total')
    arrow, stop_disc, height = geometry(st, 'loop', 'return')
    y = stop_disc.cy + (total - stop) * height
    time.sleep(0.6)  # apart from earlier clicks, which would make this one a double click
    st.click(stop_disc.cx, y)
    added = st.wait_event('event 602').split()[-1]
    records = st.request('GET_BREAKPOINTS')
    if str(total) not in fields(records, 'line'):
        raise Failure('a gutter click on line %d gave %s' % (total, records))

    def red_disc():
        d = disc_at(discs(st.shot()), y)
        if not d or d[1] != 'enabled':
            raise Failure('no red disc where the gutter was clicked')
        return d[0]
    disc = eventually(red_disc)

    time.sleep(0.6)
    st.click(disc.cx, disc.cy, 'right')
    time.sleep(0.8)
    save_shot(s, 'menu')
    # Run to Cursor, Set Next Statement, Disable Breakpoint, Edit Breakpoint.
    st.click(disc.cx + 40, menu_item_y(disc.cy, 2))
    st.wait_event('event 603', added)

    def white_disc():
        d = disc_at(discs(st.shot()), y)
        if not d or d[1] != 'disabled':
            raise Failure('the menu\'s Disable Breakpoint left %s' % (d,))
    eventually(white_disc)
    records = st.request('GET_BREAKPOINTS')
    if sorted(fields(records, 'enabled')) != ['0', '1']:
        raise Failure('the session\'s breakpoints after the menu: %s' % records)


def check_source_run_set_next(s):
    """Ctrl+F10 runs to the cursor's line; Ctrl+Shift+F10 moves the next statement back to an earlier line,
    where the arrow then stands, and the next step goes on from there."""
    st = start(s, 'total')
    total, ret, loop = line('total'), line('return'), line('loop')
    arrow, stop_disc, height = geometry(st, 'total', 'loop')
    goto_line(st, ret)
    st.keys('ctrl+f10')
    st.wait_event('event 200', 'line=%d' % ret, 'reason=6')

    def arrow_on(number):
        def check():
            a = the_arrow(st.shot())
            expected = stop_disc.cy + (number - total) * height
            if abs(a.cy - expected) > 4:
                raise Failure('the arrow stands at y %.0f, line %d is at %.0f' % (a.cy, number, expected))
        eventually(check)
    arrow_on(ret)
    save_shot(s, 'run-to-cursor')

    goto_line(st, loop)
    st.keys('ctrl+shift+f10')
    arrow_on(loop)
    save_shot(s, 'set-next')
    st.keys('f10')
    st.wait_event('event 200', 'line=%d' % line('after'), 'reason=8')


def check_source_add_watch(s):
    """The context menu's Add Watch on an identifier puts the whole expression under the cursor (the member
    with its object) into watch 1."""
    st = start(s, 'loop')
    st.keys('ctrl+f')
    time.sleep(0.4)
    st.type_text('first *')
    st.keys('enter')
    time.sleep(0.8)
    if cursor_line(st) != line('loop'):
        raise Failure('Find did not go to the loop line')
    # The selection over "first *": a blue band on the loop line. Its left end lies on "first".
    def selection():
        image = st.shot()
        bands = [b for b in blobs(image, (32, 96, 160), 70, 40) if b.x1 - b.x0 > 20]
        if not bands:
            raise Failure('no selection band')
        return bands[0]
    band = eventually(selection)
    x, y = band.x0 + 6, band.cy
    time.sleep(0.6)
    st.click(x, y)  # the cursor into "first", the selection gone
    time.sleep(0.6)
    st.click(x, y, 'right')
    time.sleep(0.8)
    save_shot(s, 'menu')
    # Run to Cursor, Set Next Statement, a separator, Add Watch.
    st.click(x + 40, menu_item_y(y, 2, 1))

    def in_watch_1():
        expressions = fields(st.request('GET_WATCHES', 1), 'expression')
        if expressions != ['pair->first']:
            raise Failure('watch 1 holds %s' % expressions)
    eventually(in_watch_1, 15)


def check_source_goto_find(s):
    """Go To Line past the end goes to the last line and 0 to the first; Find goes to a match, and a missing
    pattern is reported in red."""
    st = start(s, 'loop')
    last = line_count(SOURCE)
    goto_line(st, 99999)
    if cursor_line(st) != last:
        raise Failure('Go To Line 99999 put the cursor on line %d of %d' % (cursor_line(st), last))
    goto_line(st, 0)
    if cursor_line(st) != 1:
        raise Failure('Go To Line 0 put the cursor on line %d' % cursor_line(st))

    before = st.shot()
    red_before = sum(1 for row in before for p in row if near(p, DISC_RED, 60))
    st.keys('ctrl+f')
    time.sleep(0.4)
    st.type_text('accumulate(')
    st.keys('enter')
    time.sleep(0.8)
    if cursor_line(st) != line('call'):
        raise Failure('Find "accumulate(" from line 1 went to line %d' % cursor_line(st))
    found = st.shot()
    if sum(1 for row in found for p in row if near(p, DISC_RED, 60)) > red_before + 10:
        raise Failure('a pattern that was found shows red')

    st.keys('ctrl+f')
    time.sleep(0.4)
    # Typed as key presses: letters that move the cursor in the view must go to the popup's field.
    st.keys('h', 'j', 'k', 'l', 'q')
    st.keys('enter')

    def red_message():
        image = st.shot()
        red = blobs(image, DISC_RED, 60, 2)
        new = [b for b in red if b.cy > s.find_window()['h'] // 3]
        pixels = sum(1 for row in image for p in row if near(p, DISC_RED, 60)) - red_before
        if pixels < 80:
            raise Failure('no red message (%d more red pixels)' % pixels)
        # Letters: many small red groups side by side on one band.
        rows = {}
        for b in new:
            rows.setdefault(int(b.cy) // 6, []).append(b)
        if not any(len(v) >= 10 for v in rows.values()):
            raise Failure('the red pixels are no line of text: %s' % new[:20])
    eventually(red_message)
    save_shot(s, 'not-found')
    if cursor_line(st) != line('call'):
        raise Failure('a failed search moved the cursor')
    st.keys('escape')


# --- disassembly ----------------------------------------------------------------------------------------

def disassembly_arrow(st, source_arrow):
    """The disassembly's stop arrow: the one that is not the source view's."""
    arrows = [a for a in stop_arrows(st.shot()) if abs(a.cx - source_arrow.cx) > 30 or abs(a.cy - source_arrow.cy) > 4]
    if len(arrows) != 1:
        raise Failure('expected one stop arrow in the disassembly, found %s' % arrows)
    return arrows[0]


def check_disassembly(s):
    """F9 on a disassembly row adds an address breakpoint there (a red disc), Ctrl+F10 runs to a row and
    Ctrl+Shift+F10 moves the next statement to a row; the arrow follows in both."""
    st = start(s, 'call')
    source_arrow = eventually(lambda: the_arrow(st.shot()))
    st.keys('ctrl+l', 'ctrl+d')  # the disassembly window, shown and focused
    arrow = eventually(lambda: disassembly_arrow(st, source_arrow))
    save_shot(s, 'shown')
    time.sleep(0.6)
    st.click(arrow.x1 + 60, arrow.cy)  # the stop row: the focus and the cursor
    st.keys('down', 'down')
    st.keys('f9')
    added = st.wait_event('event 602').split()[-1]
    record = st.request('GET_BREAKPOINT', added.split('=')[-1])
    if field(record, 'kind') == '1':
        raise Failure('F9 on a disassembly row made a source breakpoint: %s' % record)

    def two_rows_down():
        found = [d for d in discs(st.shot()) if abs(d[0].cx - arrow.cx) < 40 and d[0].cy > arrow.cy + 4]
        if len(found) != 1 or found[0][1] != 'enabled':
            raise Failure('discs below the disassembly\'s stop row: %s' % found)
        return found[0][0].cy - arrow.cy
    offset = eventually(two_rows_down)
    row_height = offset / 2.0
    save_shot(s, 'row-breakpoint')

    st.keys('f9')
    st.wait_event('event 604', added)
    st.keys('down')
    st.keys('ctrl+f10')
    st.wait_event('event 200', 'reason=6')

    def arrow_rows_down(rows):
        def check():
            a = disassembly_arrow(st, source_arrow) if rows else arrow
            if abs(a.cy - (arrow.cy + rows * row_height)) > 4:
                raise Failure('the disassembly arrow at %.0f, expected %.0f' % (a.cy, arrow.cy + rows * row_height))
        eventually(check)
    arrow_rows_down(3)
    save_shot(s, 'run-to-row')
    st.keys('up', 'up')
    st.keys('ctrl+shift+f10')
    arrow_rows_down(1)
    save_shot(s, 'set-next')


CHECKS = {
    'source_marks': check_source_marks,
    'source_gutter_menu': check_source_gutter_menu,
    'source_run_set_next': check_source_run_set_next,
    'source_add_watch': check_source_add_watch,
    'source_goto_find': check_source_goto_find,
    'disassembly': check_disassembly,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('check', choices=sorted(CHECKS))
    args = parser.parse_args()
    window_test.CHECK_NAME = 'code_' + args.check
    session = Session(os.path.abspath(args.build))
    try:
        CHECKS[args.check](session)
    except Failure as e:
        print('FAILED %s: %s' % (args.check, e))
        return 1
    finally:
        session.end()
    print('passed %s' % args.check)
    return 0


if __name__ == '__main__':
    sys.exit(main())

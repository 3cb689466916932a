#!/usr/bin/env python3
"""End-to-end checks of the source and disassembly windows in Kestrune's real window under Wine and Xvfb, on
a stopped debuggee (tests/targets/ui/ui_target.c): the stop arrow and the breakpoint discs in their colours
(tolerant pixel checks on screenshots), F9, Ctrl+F9, a gutter click and the context menu changing the
session's breakpoints with their events, run to cursor and set next statement moving the stop, Add Watch
putting the expression under the cursor into watch 1, Go To Line clamping, Find reporting a missing pattern
in red, and in the disassembly F9 on a row, run to a row and set next statement from the menu and by its
key. The session's breakpoint changes and stops are read from the events pipe with kpipe, everything else
from the screen.

Usage: code_windows_test.py --build BUILD_DIR CHECK
"""
import os
import sys
import time

sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402
from window_test import Failure, count_near, dominant, eventually  # noqa: E402
from stopped_session import (ROOT, DISC_RED, Stopped, blobs, discs, line_count, menu_item_y,  # noqa: E402
                             source_line, stop_arrows)

SOURCE = os.path.join(ROOT, 'tests', 'targets', 'ui', 'ui_target.c')
EXE = 'ui_target.exe'
# The source area over most of the height, so that the whole debuggee's source shows without scrolling;
# below it Watch 1 alone in the lower left area, which takes most of the width.
LAYOUT = ('[Kestrune][ThreadsWindow]\nShowWnd=0\n\n[Kestrune][ModulesWindow]\nShowWnd=0\n\n'
          '[Kestrune][RegistersWindow]\nShowWnd=0\n\n[Kestrune][Watch-0]\nShowWnd=1\n\n'
          '[Kestrune][Areas]\nSplits=0.3000,0.5000,0.2500\nWindow=2,Watch 1\n\n')
# The selection's blue (32, 96, 160) at half cover over the view's background.
SELECTION = (47, 79, 111)
NO_DISASSEMBLY = '[Kestrune][DisassemblyWindow]\nShowWnd=0\n\n'
SHOW_DISASSEMBLY = '[Kestrune][DisassemblyWindow]\nShowWnd=1\n\n'


def line(marker):
    return source_line(SOURCE, marker)


def start(s, marker, settings=NO_DISASSEMBLY):
    st = Stopped(s, EXE, LAYOUT + settings)
    st.stop_at_breakpoint(SOURCE, line(marker))
    return st


def goto_line(st, number):
    """Ctrl+G, the number, Enter: the source view's cursor goes to that line."""
    st.keys('ctrl+g')
    time.sleep(0.4)
    st.type_text(str(number))
    st.keys('enter')
    time.sleep(0.6)


def upper(image):
    """The upper part of the window, where the source and disassembly areas lie (the Call Stack below has
    arrows of its own)."""
    return (0, 0, len(image[0]), int(len(image) * 0.68))


def the_arrow(image):
    arrows = stop_arrows(image, upper(image))
    if len(arrows) != 1:
        raise Failure('expected one stop arrow, found %s' % arrows)
    return arrows[0]


def discs_upper(image):
    return discs(image, upper(image))


def disc_at(found, y, tolerance=4):
    """The disc whose middle is within tolerance of y, with its look; None when there is none."""
    for blob, look in found:
        if abs(blob.cy - y) <= tolerance:
            return blob, look
    return None


class View:
    """The source view's geometry in screenshots: where the stop line's disc is and how high a line is."""

    def __init__(self, stop, disc, height):
        self.stop, self.disc, self.height = stop, disc, height

    def y(self, number, image=None):
        """The middle of a line; measured again from the stop line's disc when an image is given."""
        base = self.disc.cy
        if image is not None:
            d = stop_disc(image)
            base = d.cy
        return base + (number - self.stop) * self.height


def stop_disc(image):
    arrow = the_arrow(image)
    d = disc_at(discs(image, upper(image)), arrow.cy, 6)
    if not d:
        raise Failure('no disc on the stop line (arrow %s)' % arrow)
    return d[0]


def measure(st, stop_marker, other_marker):
    """The view's geometry: the stop line's disc, and the line height measured between it and a second
    breakpoint added by F9 (which F9 then removes again)."""
    stop, other = line(stop_marker), line(other_marker)
    goto_line(st, other)
    st.keys('f9')
    added = st.wait_event('event 602')

    def measured():
        image = st.shot()
        disc = stop_disc(image)
        others = [d for d in discs(image, upper(image)) if abs(d[0].cy - disc.cy) > 4]
        if len(others) != 1:
            raise Failure('expected one more disc, found %s' % others)
        height = (others[0][0].cy - disc.cy) / float(other - stop)
        if not 10.0 <= height <= 40.0:
            raise Failure('line height %.1f from the discs %s and %s' % (height, disc, others))
        return View(stop, disc, height)
    view = eventually(measured)
    st.keys('f9')
    st.wait_event('event 604', added.split()[-1])
    return view


def first_line_with(text):
    with open(SOURCE, 'rb') as f:
        for number, raw in enumerate(f.read().decode('utf-8', 'replace').splitlines(), 1):
            if text in raw:
                return number
    raise Failure('no %r in the source' % text)


def selection_bands(image, view):
    """The view's selection: its blue, half covering the background, one line high."""
    return [b for b in blobs(image, SELECTION, 24, 40, upper(image))
            if b.x1 - b.x0 > 20 and b.y1 - b.y0 + 1 <= view.height + 2]


def cursor_y(image, view):
    """The middle of the band the view draws over the cursor's line (a shade off the view's background),
    looked for right of the gutter."""
    x0 = int(view.disc.x1) + 60
    x1 = x0 + 240
    top = int(view.y(1) - view.height)
    bottom = int(view.y(line_count(SOURCE)) + view.height)
    rows = {y: dominant(image[y][x0:x1]) for y in range(max(top, 0), min(bottom, len(image)))}
    background = dominant(list(rows.values()))
    dark = [y for y, c in sorted(rows.items()) if abs(sum(c) - sum(background)) > 12]
    bands, run = [], []
    for y in dark:
        if run and y != run[-1] + 1:
            bands.append(run)
            run = []
        run.append(y)
    if run:
        bands.append(run)
    bands = [b for b in bands if len(b) >= view.height * 0.6]
    if len(bands) != 1:
        raise Failure('expected one cursor line band, found %s' % [(b[0], b[-1]) for b in bands])
    return (bands[0][0] + bands[0][-1]) / 2.0


def cursor_line(st, view):
    def located():
        image = st.shot()
        return 1 + int(round((cursor_y(image, view) - view.y(1, image)) / view.height))
    return eventually(located, 10)


# --- checks ---------------------------------------------------------------------------------------------

def check_source_marks(s):
    """The stop arrow in its yellow over the stop line's red disc; F9 adds a red disc, Ctrl+F9 turns it into a
    white disc with a red rim, F9 on a disabled one enables it and on an enabled one removes it, each with
    its event."""
    st = start(s, 'loop')
    after = line('after')
    view = measure(st, 'loop', 'return')
    image = st.shot()
    arrow = the_arrow(image)
    if not (arrow.x0 > view.disc.x0 - 2 and abs(arrow.cy - view.disc.cy) <= 4):
        raise Failure('the arrow %s does not lie over the stop line\'s disc %s' % (arrow, view.disc))
    s.keep_shot('stop')

    goto_line(st, after)
    st.keys('f9')
    added = st.wait_event('event 602').split()[-1]

    def look_on_after(expected):
        def check():
            found = discs_upper(st.shot())
            d = disc_at(found, view.y(after))
            if not d or d[1] != expected:
                raise Failure('no %s disc on line %d: %s' % (expected, after, found))
            if not disc_at(found, view.disc.cy):  # its middle lies under the arrow
                raise Failure('the stop line\'s disc is gone: %s' % found)
        eventually(check)
    look_on_after('enabled')
    st.keys('ctrl+f9')
    st.wait_event('event 603', added)
    look_on_after('disabled')
    s.keep_shot('disabled')
    st.keys('f9')  # on a disabled breakpoint: enabled again
    st.wait_event('event 603', added)
    look_on_after('enabled')
    st.keys('f9')  # on an enabled one: removed
    st.wait_event('event 604', added)

    def removed():
        found = discs_upper(st.shot())
        if len(found) != 1:
            raise Failure('discs after the removal: %s' % found)
    eventually(removed)
    if st.events_since('event 60'):
        raise Failure('more breakpoint events than the keys asked for')
    if st.close() != 0:
        raise Failure('bad exit code')


def check_source_gutter_menu(s):
    """A click in the gutter adds a breakpoint on that line; the context menu on its disc disables it."""
    st = start(s, 'loop')
    total = line('total')
    view = measure(st, 'loop', 'return')
    y = view.y(total)
    time.sleep(0.6)  # apart from earlier clicks, which would make this one a double click
    st.click(view.disc.cx, y)
    added = st.wait_event('event 602').split()[-1]

    def red_disc():
        d = disc_at(discs_upper(st.shot()), y)
        if not d or d[1] != 'enabled':
            raise Failure('no red disc where the gutter was clicked')
        return d[0]
    disc = eventually(red_disc)

    time.sleep(0.6)
    st.click(disc.cx, disc.cy, 'right')
    time.sleep(0.8)
    st.shot()
    s.keep_shot('menu')
    # Run to Cursor, Set Next Statement, Disable Breakpoint, Edit Breakpoint.
    st.click(disc.cx + 40, menu_item_y(disc.cy, 2))
    st.wait_event('event 603', added)

    def white_disc():
        d = disc_at(discs_upper(st.shot()), y)
        if not d or d[1] != 'disabled':
            raise Failure('the menu\'s Disable Breakpoint left %s' % (d,))
    eventually(white_disc)
    if st.events_since('event 60'):
        raise Failure('more breakpoint events than the clicks asked for')


def check_source_run_set_next(s):
    """Ctrl+F10 runs to the cursor's line; Ctrl+Shift+F10 moves the next statement back to an earlier line,
    where the arrow then stands, and the next step goes on from there."""
    st = start(s, 'total')
    ret, loop = line('return'), line('loop')
    view = measure(st, 'total', 'loop')
    goto_line(st, ret)
    st.keys('ctrl+f10')
    st.wait_event('event 200', 'line=%d ' % ret, 'reason=6')

    def arrow_on(number):
        def check():
            a = the_arrow(st.shot())
            if abs(a.cy - view.y(number)) > 4:
                raise Failure('the arrow stands at y %.0f, line %d is at %.0f' % (a.cy, number, view.y(number)))
        eventually(check)
    arrow_on(ret)
    s.keep_shot('run-to-cursor')

    goto_line(st, loop)
    st.keys('ctrl+shift+f10')
    arrow_on(loop)
    s.keep_shot('set-next')
    st.keys('f10')
    st.wait_event('event 200', 'line=%d ' % line('after'), 'reason=8')


def watch_rows(image, box):
    """Watch 1's rows as the bright pixels of each line of text, relative to the line's top-left: two rows
    with the same name, value and type give the same set."""
    x0, y0, x1, y1 = box
    lit = [[x for x in range(x0, x1) if sum(image[y][x]) > 3 * 150] for y in range(y0, y1)]
    rows, run = [], []
    for i, xs in enumerate(lit + [[]]):
        if xs:
            run.append((i, xs))
        elif run:
            if len(run) >= 4:
                top = run[0][0]
                rows.append(frozenset((x - x0, i2 - top) for i2, row in run for x in row))
            run = []
    return rows


def check_source_add_watch(s):
    """The context menu's Add Watch on an identifier puts the whole expression under the cursor (the member
    with its object) into watch 1: its row reads exactly as the row of the same expression typed by hand."""
    st = start(s, 'loop')
    view = measure(st, 'loop', 'return')
    client = st.client
    # Watch 1's area: the lower 30 % of the window, most of its width (margins off the borders).
    box = (8, int(client['h'] * 0.72) + 30, int(client['w'] * 0.74), client['h'] - 8)
    rows_before = len(watch_rows(st.shot(), box))

    st.keys('ctrl+f')
    time.sleep(0.4)
    st.type_text('first *')
    st.keys('enter')
    time.sleep(0.8)

    def selection():
        image = st.shot()
        bands = selection_bands(image, view)
        if len(bands) != 1 or abs(bands[0].cy - view.y(line('loop'))) > 4:
            raise Failure('no selection band on the loop line: %s' % bands)
        return bands[0]
    band = eventually(selection)
    x, y = band.x0 + 6, band.cy  # on "first", right of "pair->"
    time.sleep(0.6)
    st.click(x, y)  # the cursor into "first", the selection gone
    time.sleep(0.6)
    st.click(x, y, 'right')
    time.sleep(0.8)
    st.shot()
    s.keep_shot('menu')
    # Run to Cursor, Set Next Statement, a separator, Add Watch.
    st.click(x + 40, menu_item_y(y, 2, 1))

    def one_more_row():
        rows = watch_rows(st.shot(), box)
        if len(rows) != rows_before + 1:
            raise Failure('%d rows in watch 1, expected %d' % (len(rows), rows_before + 1))
        return rows
    eventually(one_more_row, 15)
    # The same expression typed on the empty row below.
    rows = watch_rows(st.shot(), box)
    empty_row_y = box[1] + 12 + (len(rows) + 0.5) * view.height
    time.sleep(0.6)
    st.click(box[0] + 60, empty_row_y)
    st.keys('p')
    st.type_text('air->first')
    st.keys('enter')
    time.sleep(0.5)
    st.keys('escape')

    def same_rows():
        rows = watch_rows(st.shot(), box)
        if len(rows) != rows_before + 2:
            raise Failure('%d rows in watch 1 after typing, expected %d' % (len(rows), rows_before + 2))
        # Rows alternate their background, which moves a few edge pixels of the letters across the
        # threshold; another text differs in far more.
        differing = len(rows[-1] ^ rows[-2])
        if differing > max(8, len(rows[-1]) // 20):
            raise Failure('the added watch\'s row differs from the row of "pair->first" in %d of %d lit pixels'
                          % (differing, len(rows[-1])))
    eventually(same_rows, 15)
    s.keep_shot('watch')


def check_source_goto_find(s):
    """Go To Line past the end goes to the last line and 0 to the first; Find goes to a match, and a missing
    pattern is reported in red while the cursor stays."""
    st = start(s, 'loop')
    view = measure(st, 'loop', 'return')
    last = line_count(SOURCE)
    goto_line(st, line('after'))
    if cursor_line(st, view) != line('after'):
        raise Failure('Go To Line %d put the cursor on line %d' % (line('after'), cursor_line(st, view)))
    goto_line(st, 99999)
    if cursor_line(st, view) != last:
        raise Failure('Go To Line 99999 put the cursor on line %d of %d' % (cursor_line(st, view), last))
    goto_line(st, 0)
    if cursor_line(st, view) != 1:
        raise Failure('Go To Line 0 put the cursor on line %d' % cursor_line(st, view))

    red_before = count_near(st.shot(), DISC_RED, 60)
    st.keys('ctrl+f')
    time.sleep(0.4)
    st.type_text('accumulate(')
    st.keys('enter')
    match = first_line_with('accumulate(')

    def found_on_call_line():
        image = st.shot()
        bands = selection_bands(image, view)
        if len(bands) != 1 or abs(bands[0].cy - view.y(match, image)) > 4:
            raise Failure('the match is not selected on line %d: %s' % (match, bands))
        if count_near(image, DISC_RED, 60) > red_before + 10:
            raise Failure('a pattern that was found shows red')
    eventually(found_on_call_line)
    st.keys('escape')

    goto_line(st, line('plus'))
    st.keys('ctrl+f')
    time.sleep(0.4)
    # Typed as key presses: letters that move the view's cursor must go to the popup's field.
    st.keys('h', 'j', 'k', 'l', 'q')
    st.keys('enter')

    def red_message():
        image = st.shot()
        pixels = count_near(image, DISC_RED, 60) - red_before
        if pixels < 80:
            raise Failure('no red message (%d more red pixels)' % pixels)
        letters = [b for b in blobs(image, DISC_RED, 60, 2) if b.cy > view.y(last, image)]
        rows = {}
        for b in letters:
            rows.setdefault(int(b.cy) // 6, []).append(b)
        if not any(len(v) >= 10 for v in rows.values()):
            raise Failure('the red pixels below the text are no line of text: %s' % letters[:20])
    eventually(red_message)
    s.keep_shot('not-found')
    st.keys('escape')
    time.sleep(0.5)
    if cursor_line(st, view) != line('plus'):
        raise Failure('a failed search moved the cursor to line %d' % cursor_line(st, view))


# --- disassembly ----------------------------------------------------------------------------------------

def disassembly_arrow(image, source_arrow):
    """The disassembly's stop arrow: the one that is not the source view's."""
    arrows = [a for a in stop_arrows(image, upper(image)) if abs(a.cx - source_arrow.cx) > 30]
    if len(arrows) != 1:
        raise Failure('expected one stop arrow in the disassembly, found %s' % arrows)
    return arrows[0]


def two_arrows(image):
    """The source view's stop arrow and the disassembly's, left to right."""
    arrows = sorted(stop_arrows(image, upper(image)), key=lambda a: a.cx)
    if len(arrows) != 2 or arrows[1].cx - arrows[0].cx <= 30:
        raise Failure('expected the stop arrows of the source and the disassembly, found %s' % arrows)
    return arrows


def disassembly_text(arrow):
    """Where the disassembly's rows show their text: right of its gutter, from the stop row's arrow on."""
    x = int(arrow.x1) + 20
    return (x, 0, x + 300)


def text_line_pitch(image, columns):
    """The distance between the tops of consecutive lines of text in a column range (x0, y0, x1) of the
    upper part of the window, as the font draws them: the most common gap between the starts of runs of
    rows that hold bright pixels."""
    x0, y0, x1 = columns
    lit = [any(sum(p) > 3 * 150 for p in image[y][x0:x1]) for y in range(y0, upper(image)[3])]
    starts = [y for y in range(1, len(lit)) if lit[y] and not lit[y - 1]]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    if len(gaps) < 5:
        raise Failure('too few lines of text to measure their pitch: %s' % starts)
    common = dominant(gaps)
    close = [g for g in gaps if abs(g - common) <= 1]
    return sum(close) / float(len(close))


def check_disassembly(s):
    """F9 on a disassembly row adds an address breakpoint there (a red disc on the row), Ctrl+F10 runs to a
    row before it, the context menu's Set Next Statement on the row above moves the next statement there,
    and Ctrl+Shift+F10 (the key the menu names) on a row below moves it again; the arrow follows, measured
    against the row's disc. The disassembly is shown from the start: the Ctrl+L chord that shows it depends
    on frame times, which a loaded machine stretches past the chord's second."""
    st = start(s, 'call', SHOW_DISASSEMBLY)
    arrows = eventually(lambda: two_arrows(st.shot()))
    source_arrow, arrow = arrows
    s.keep_shot('shown')
    # Rows are reached by clicks, not by arrow keys: two taps of a key within one slow frame count once. A
    # click also gives the disassembly the keyboard.
    pitch = eventually(lambda: text_line_pitch(st.shot(), disassembly_text(arrow)))
    x = arrow.x1 + 120  # in the row's text, away from the gutter

    def click_row(rows_below_stop, how=None):
        time.sleep(0.6)  # apart from the last click, which would make this one a double click
        st.click(x, arrow.cy + rows_below_stop * pitch, how)
    click_row(4)
    st.keys('f9')
    st.wait_event('event 602')

    def row_disc():
        found = discs_upper(st.shot())
        mine = [d for d in found if abs(d[0].cx - arrow.cx) < 40 and d[0].cy > arrow.cy + 4]
        if len(mine) != 1 or mine[0][1] != 'enabled' or abs(mine[0][0].cy - (arrow.cy + 4 * pitch)) > pitch / 3:
            raise Failure('discs below the disassembly\'s stop row (%.0f, rows of %.1f px): %s'
                          % (arrow.cy, pitch, found))
        return mine[0][0]
    eventually(row_disc)
    s.keep_shot('row-breakpoint')

    def arrow_rows_above_disc(rows, seconds=30.0):
        def check():
            image = st.shot()
            a = disassembly_arrow(image, source_arrow)
            d = [b for b, look in discs(image, upper(image)) if abs(b.cx - arrow.cx) < 40 and look == 'enabled']
            if not d:
                raise Failure('the row\'s disc is gone')
            expected = d[-1].cy - rows * pitch
            if abs(a.cy - expected) > pitch / 3:
                raise Failure('the disassembly arrow at %.0f, expected %.0f' % (a.cy, expected))
        eventually(check, seconds)
    click_row(2)
    st.keys('ctrl+f10')
    st.wait_event('event 200', 'reason=6')
    st.wait_stopped()
    arrow_rows_above_disc(2)
    s.keep_shot('run-to-row')
    # The context menu on the row above the arrow: Run to Cursor, Set Next Statement, ...
    click_row(1, 'right')
    time.sleep(0.8)
    st.shot()
    s.keep_shot('menu')
    st.click(x + 40, menu_item_y(arrow.cy + pitch, 1))
    arrow_rows_above_disc(3)
    s.keep_shot('set-next')
    # The key on the row just above the disc. A tap whose press and release fall into one slow frame
    # counts as none (two taps as one); a key that does nothing fails the second tap as well.
    click_row(3)
    st.keys('ctrl+shift+f10')
    try:
        arrow_rows_above_disc(1, 10.0)
    except Failure:
        print('the first Ctrl+Shift+F10 was not taken; pressed again')
        st.keys('ctrl+shift+f10')
        arrow_rows_above_disc(1)
    s.keep_shot('set-next-key')


CHECKS = {
    'source_marks': check_source_marks,
    'source_gutter_menu': check_source_gutter_menu,
    'source_run_set_next': check_source_run_set_next,
    'source_add_watch': check_source_add_watch,
    'source_goto_find': check_source_goto_find,
    'disassembly': check_disassembly,
}


if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'code_'))

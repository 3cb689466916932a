#!/usr/bin/env python3
"""End-to-end checks of the source and disassembly windows in Kestrune's real window under Wine and Xvfb, on
a stopped debuggee (tests/targets/ui/ui_target.c): the stop arrow and the breakpoint discs in their colours
(tolerant pixel checks on screenshots), F9, Ctrl+F9, a gutter click and the context menu changing the
session's breakpoints with their events, run to cursor and set next statement moving the stop, Add Watch
putting the expression under the cursor into watch 1, Go To Line clamping, Find reporting a missing pattern
in red, and in the disassembly F9 on a row, run to a row and set next statement from the menu and by its
key; evaluation on hover (the tip of a local, a member, a pointer and a structure, read against Watch 1's
rows, its rows expanded, Escape; a tip over the window behind the debuggee's active console); the toolbar in the code window focused last, its buttons stepping and
stopping; and the yellow frame round the focused source, disassembly and watch window. The session's
breakpoint changes and stops are read from the events pipe with kpipe, everything else from the screen.

Usage: code_windows_test.py --build BUILD_DIR CHECK
"""
import os
import re
import sys
import time

sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402
from window_test import Failure, count_near, dominant, eventually, near, near_columns  # noqa: E402
from stopped_session import (ROOT, DISC_RED, TEXT_FONT_PX, Stopped, blobs, discs, line_count,  # noqa: E402
                             menu_item_y, source_line, stop_arrows)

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
    where the arrow then stands, and the next step goes on from there; on a line of another function it is
    refused, and the next step goes on where the program stood."""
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
    st.wait_stopped()
    # A line of another function (the caller's) is refused: the program would run main's code on
    # accumulate's stack. The arrow stays, and the next step goes on in accumulate, to the loop's head.
    goto_line(st, line('plus'))
    st.keys('ctrl+shift+f10')
    time.sleep(0.6)  # apart from the step's key
    arrow_on(line('after'))
    s.keep_shot('set-next-refused')
    st.keys('f10')
    st.wait_event('event 200', 'line=%d ' % (line('total') + 1), 'reason=8')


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
    before = st.shot()
    st.click(x, y, 'right')

    def menu_open():
        # The menu covers the text below and right of the click: most of that part of the window changes.
        image = st.shot()
        changed = sum(1 for yy in range(int(y) + 6, int(y) + 60, 2) for xx in range(int(x) + 6, int(x) + 150, 3)
                      if image[yy][xx] != before[yy][xx])
        if changed < 300:
            raise Failure('the context menu did not open (%d pixels changed below the click)' % changed)
    # A loaded machine may take more than a frame or two to draw it; a click before that lands on the text.
    eventually(menu_open, 15)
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


# --- evaluation on hover ---------------------------------------------------------------------------------

# The tip's background: PopupBg (0.08, 0.08, 0.08, 0.94) over the source view's (63, 63, 63).
TIP_BG = (23, 23, 23)
# The tables' inner column borders, TableBorderLight (0.23, 0.23, 0.25).
BORDER_LIGHT = (59, 59, 64)
LIT = 3 * 150


def column_x(columns, column):
    """The middle of a character of a source line on the screen, by text_columns."""
    x0, pitch = columns
    return x0 + (column + 0.4) * pitch


def source_text(number):
    with open(SOURCE, 'rb') as f:
        return f.read().decode('utf-8', 'replace').splitlines()[number - 1]


def word_starts(image, view, number):
    """The left edges of the runs of bright columns on a source line, from its number on: the number, then
    the words."""
    y0, y1 = int(view.y(number, image) - view.height / 2), int(view.y(number, image) + view.height / 2)
    # Text is grey to white; the focus frame's yellow is no text.
    lit = sorted({x for y in range(y0, y1) for x in range(int(view.disc.x1) + 2, upper(image)[2] // 2)
                  if sum(image[y][x]) > LIT and image[y][x][2] > 150})
    if not lit:
        raise Failure('no text on line %d' % number)
    return [lit[0]] + [x for prev, x in zip(lit, lit[1:]) if x - prev > 3]


def text_columns(image, view):
    """Where the source view's first column starts and how wide a column is, from the braces of the first
    function: its closing brace alone in the first column, its opening brace ending its first line."""
    closing = first_line_with('}')
    opening = first_line_with('accumulate(')
    starts = word_starts(image, view, closing)
    if len(starts) < 2:
        raise Failure('no brace after the number on line %d: %s' % (closing, starts))
    x0 = starts[1]
    last = len(source_text(opening).rstrip()) - 1
    pitch = (word_starts(image, view, opening)[-1] - x0) / float(last)
    if not 5.0 <= pitch <= 15.0:
        raise Failure('a column of %.2f pixels' % pitch)
    return x0, pitch


def tip_box(image, below_y, mouse_x):
    """The hover tip: the box of its background, whose top lies at the bottom of the hovered line and whose
    left edge at the mouse's x; None when none shows there."""
    def tip_columns(y):
        return near_columns(image[y], TIP_BG, 3, max(int(mouse_x) - 4, 0), min(int(mouse_x) + 600, len(image[0])))
    top = next((y for y in range(int(below_y) - 2, int(below_y) + 6) if len(tip_columns(y)) >= 20), None)
    if top is None:
        return None
    bottom, xs = top, []
    while bottom < upper(image)[3]:
        row = tip_columns(bottom)
        if len(row) < 20:
            break
        xs.extend(row)
        bottom += 1
    return (min(xs), top, max(xs) + 1, bottom)


def text_bands(image, x0, x1, y0, y1, least=4):
    """The runs of rows holding bright pixels between the columns x0 and x1: the lines of text there."""
    flags = [any(sum(p) > LIT for p in image[y][x0:x1]) for y in range(y0, y1)]
    bands, start = [], None
    for i, on in enumerate(flags + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            if i - start >= least:
                bands.append((y0 + start, y0 + i))
            start = None
    return bands


def border_columns(image, x0, x1, y0, y1, share=0.8):
    """The columns between x0 and x1 that are a table's inner border from y0 to y1."""
    found = []
    for x in range(x0, x1):
        hits = sum(1 for y in range(y0, y1) if near(image[y][x], BORDER_LIGHT, 10))
        if hits >= share * (y1 - y0):
            found.append(x)
    # A border is one pixel wide; neighbours of one count once.
    return [x for i, x in enumerate(found) if i == 0 or x != found[i - 1] + 1]


def text_shape(image, x0, x1, band):
    """The bright pixels of a line of text, relative to its first column and the band's first row with
    text: the same text in the same font gives the same shape wherever it is drawn."""
    y0, y1 = band
    lit = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if sum(image[y][x]) > LIT]
    if not lit:
        return frozenset()
    mx, my = min(x for x, _ in lit), min(y for _, y in lit)
    return frozenset((x - mx, y - my) for x, y in lit)


def alike(a, b):
    """Two shapes of one text: the backgrounds differ, which moves a few edge pixels of the letters across
    the threshold; another text differs in far more."""
    return len(a) > 0 and len(a ^ b) <= max(8, len(a) // 12)


class Tip:
    """The hover tip on a screenshot: its box, its column border and its lines of text."""

    def __init__(self, image, box):
        self.box = box
        x0, y0, x1, y1 = box
        borders = [x for x in border_columns(image, x0 + 2, x1 - 2, y0 + 2, y1 - 2)]
        if not borders:
            raise Failure('no column border in the tip %s' % (box,))
        self.border = borders[0]
        self.rows = text_bands(image, x0 + 2, x1 - 2, y0 + 1, y1 - 1)
        if not self.rows:
            raise Failure('no text in the tip %s' % (box,))
        self.value = text_shape(image, self.border + 1, x1 - 2, self.rows[0])


class WatchOne:
    """Watch 1's table in the lower left area: its Name and Value columns by their borders, its rows by the
    lines of text in the Name column (the header's first)."""

    def __init__(self, image, client):
        top = int(client['h'] * 0.72)
        x1 = int(client['w'] * 0.74)
        bottom = client['h'] - 6
        borders = border_columns(image, 8, x1, top + 40, bottom - 4, 0.6)
        if len(borders) < 2:
            raise Failure('no columns of Watch 1 at %d..%d: %s' % (top, bottom, borders))
        self.left, self.name_end, self.value_end = 6, borders[0], borders[1]
        # The table's top, where its first column border starts (the tab's label lies above).
        while top < bottom and not near(image[top][self.name_end], BORDER_LIGHT, 10):
            top += 1
        self.top, self.bottom = top, bottom

    def rows(self, image):
        return text_bands(image, self.left + 2, self.name_end - 2, self.top, self.bottom)

    def value(self, image, watch):
        """The shape of the value of the watch-th watch (the header is the first line)."""
        rows = self.rows(image)
        if len(rows) < watch + 2:
            raise Failure('Watch 1 shows %d lines, the watch %d is missing' % (len(rows), watch))
        band = rows[watch + 1]
        # The value column's own text band: a value may sit a pixel off the name's.
        value_bands = text_bands(image, self.name_end + 1, self.value_end - 1, band[0] - 3, band[1] + 3)
        if not value_bands:
            raise Failure('no value for the watch %d' % watch)
        return text_shape(image, self.name_end + 1, self.value_end - 1, value_bands[0])


def add_watch_by_pipe(st, expression):
    status, text, _ = st.s.kpipe(st.server, 'ADD_WATCH', '1', expression, '')
    if status != 0 or 'status 1' not in text:
        raise Failure('ADD_WATCH %s: %s' % (expression, text))


class Hover:
    """The mouse resting on a column of a source line, and the tip that shows below the line."""

    def __init__(self, st, view, columns, number, column):
        self.st = st
        self.x = column_x(columns, column)
        self.y = view.y(number)
        self.below = self.y + view.height / 2

    def rest(self, dx=0):
        """The mouse away (the tip of an earlier rest closes), then onto the column, where it stays."""
        self.st.s.wintool('move', '4', str(self.st.client['h'] - 4))
        time.sleep(0.3)
        self.st.s.wintool('move', str(int(self.x + dx)), str(int(self.y)))

    def tip(self, image):
        box = tip_box(image, self.below, self.x)
        if not box:
            raise Failure('no tip below y %.0f for the mouse at x %.0f' % (self.below, self.x))
        return Tip(image, box)

    def shown(self, seconds=30.0):
        return eventually(lambda: self.tip(self.st.shot()), seconds)

    def absent(self, seconds):
        """No tip shows for that long."""
        end = time.time() + seconds
        while time.time() < end:
            box = tip_box(self.st.shot(), self.below, self.x)
            if box:
                raise Failure('a tip shows at %s' % (box,))
            time.sleep(0.3)

    def like_watch(self, watch, what, seconds=15.0):
        """The tip's value reads as Watch 1's value of the watch-th watch."""
        def same():
            image = self.st.shot()
            tip = self.tip(image)
            expected = WatchOne(image, self.st.client).value(image, watch)
            if not alike(tip.value, expected):
                raise Failure('the tip of %s differs from Watch 1\'s value in %d of %d pixels'
                              % (what, len(tip.value ^ expected), len(expected)))
            return tip
        return eventually(same, seconds)

    def expand(self, tip, rows):
        """A click on the tip's expand glyph, left of its first line's name; the tip then shows that many
        lines."""
        x0, _, _, _ = tip.box
        band = tip.rows[0]
        x, y = x0 + 8, (band[0] + band[1]) / 2

        def grown():
            t = self.tip(self.st.shot())
            if len(t.rows) != rows:
                raise Failure('the tip shows %d lines, expected %d' % (len(t.rows), rows))
        for attempt in range(3):
            time.sleep(0.6)
            # A click that leaves the mouse on the tip, which stays open.
            self.st.click(x, y, 'left')
            try:
                return eventually(grown, 10)
            except Failure:
                # A click whose press and release fall into one slow frame counts as none.
                if attempt == 2 or len(self.tip(self.st.shot()).rows) != 1:
                    raise
                print('the click on the tip was not taken; clicked again')


def check_hover(s):
    """Resting the mouse on a local, a structure's member and a pointer shows each one's value in a tip below
    the line, as Watch 1 shows the same expression (in hexadecimal: the tip takes Watch 1's option); the
    pointer's row expands in the tip; Escape hides the tip until the mouse moves; and, at a stop in main, the
    tip of the structure itself, expanded."""
    # Both fonts at one size, so that the tip (the text font) and Watch 1 (the UI font) draw a text alike.
    st = start(s, 'loop', NO_DISASSEMBLY + '[Kestrune][Watch-0]\nHexadecimal=1\n\n'
               '[Kestrune][Style]\nUiFontSizePx=%d\n\n' % TEXT_FONT_PX)
    view = measure(st, 'loop', 'return')
    columns = text_columns(st.shot(), view)
    loop = line('loop')
    code = source_text(loop)
    # "total", "pair->first" (the member under the mouse with its object), "pair".
    cases = [('total', code.index('total') + 2), ('pair->first', code.index('first') + 2),
             ('pair', code.index('pair') + 1)]
    values = []
    for watch, (expression, column) in enumerate(cases):
        add_watch_by_pipe(st, expression)
        hover = Hover(st, view, columns, loop, column)
        hover.rest()
        hover.shown()
        values.append(hover.like_watch(watch, expression).value)
        s.keep_shot('tip-%d' % watch)
    if alike(values[0], values[1]) or alike(values[1], values[2]) or alike(values[0], values[2]):
        raise Failure('two of the tips show the same value')

    # The pointer's row expands: the structure's two members below it.
    hover.expand(hover.shown(), 3)
    s.keep_shot('pointer-expanded')

    # Escape: the tip goes, and stays away while the mouse rests; it comes back once the mouse moves.
    hover.rest()
    hover.shown()
    st.keys('escape')
    eventually(lambda: hover.absent(0.1), 10)
    hover.absent(3.0)
    st.s.wintool('move', str(int(hover.x + 2)), str(int(hover.y)))
    hover.shown()

    # In main after the call: the structure itself, as Watch 1's "pair" now reads.
    plus = line('plus')
    s.kpipe(st.server, 'DELETE_ALL_BREAKPOINTS')  # the loop's breakpoint would stop the run first
    status, text, _ = s.kpipe(st.server, 'RUN_TO_FILE_AT_LINE', s.windows_path(SOURCE), str(plus))
    if status != 0 or 'status 1' not in text:
        raise Failure('RUN_TO_FILE_AT_LINE: %s' % text)
    st.wait_event('event 200', 'line=%d ' % plus)
    st.wait_stopped()
    call = line('call')
    hover = Hover(st, view, columns, call, source_text(call).index('&pair') + 2)
    hover.rest()
    tip = hover.like_watch(2, 'the structure pair')
    hover.expand(tip, 3)
    s.keep_shot('struct')


def a_tip(image, hover):
    """The tip below the hovered line, with its column border; None when none shows there."""
    box = tip_box(image, hover.below, hover.x)
    if not box:
        return None
    try:
        return Tip(image, box)
    except Failure:
        return None


def tip_shows(st, hover):
    """The tip once it has settled: the same box and column border on two screenshots in a row (a slow frame can
    be caught while the tip's table still takes its measure)."""
    seen = []

    def shown():
        tip = a_tip(st.shot(), hover)
        if not tip:
            seen.clear()
            raise Failure('no tip below the line')
        seen.append(tip)
        if len(seen) < 2 or (seen[-2].box, seen[-2].border) != (tip.box, tip.border):
            raise Failure('the tip is still moving: %s' % [(t.box, t.border) for t in seen[-3:]])
        return tip
    return eventually(shown, 30)


def tip_border_at(image, hover, x):
    """Whether the tip's column border stands near x through its first line (a tip whose left edge is at the
    mouse's x when it showed), whatever is drawn around it (a menu opened there has no such line)."""
    y = int(hover.below)
    return bool(border_columns(image, int(x) - 3, int(x) + 4, y + 3, y + 14, 0.9))


def tip_stays_away(st, hover, seconds, border_x=None):
    """No tip shows below the hovered line for that long (once a tip shown before has gone, within 10 s); with
    border_x, no tip's column border at that x either (a tip over a menu)."""
    def there(image):
        return a_tip(image, hover) or (border_x is not None and tip_border_at(image, hover, border_x))

    def gone():
        if there(st.shot()):
            raise Failure('a tip shows below the hovered line')
    eventually(gone, 10)
    end = time.time() + seconds
    while time.time() < end:
        if there(st.shot()):
            raise Failure('a tip shows below the line again')
        time.sleep(0.3)


def tip_of_pair(st):
    """Stopped at the loop's line, the mouse rests on its pair until the tip shows: the hover and the tip."""
    st.stop_at_breakpoint(SOURCE, line('loop'))
    view = measure(st, 'loop', 'return')
    columns = text_columns(st.shot(), view)
    loop = line('loop')
    hover = Hover(st, view, columns, loop, source_text(loop).index('pair') + 1)
    hover.rest()
    tip = tip_shows(st, hover)
    st.s.keep_shot('tip')
    return hover, tip


def check_hover_menu(s):
    """A tip closes when a menu opens, and none opens while the menu stays: a right click on the hovered word
    opens the context menu there, and the mouse moves onto Run to Cursor. Frames are made slow (as on a
    loaded machine), so that the hovered word's value, asked for again as the press came, arrives after the
    release. Before, the tip came back on top of the menu then, covering Run to Cursor (4 of 4)."""
    st = Stopped(s, EXE, LAYOUT + NO_DISASSEMBLY, program='app_window_faults.exe', fault='slow-present=250')
    hover, tip = tip_of_pair(st)
    if not tip_border_at(st.shot(), hover, tip.border):
        s.keep_shot('no-border')
        raise Failure('the tip\'s column border is not found where the tip shows it (%s, border %d)' % (tip.box, tip.border))
    time.sleep(0.3)
    st.click(hover.x, hover.y, 'right')
    # Onto Run to Cursor, two pixels right: a tip showing now would stand two pixels right of the first one.
    s.wintool('move', str(int(hover.x + 2)), str(int(menu_item_y(hover.y, 0))))
    tip_stays_away(st, hover, 4.0, tip.border + 2)
    s.keep_shot('menu')
    # The menu is open all that time: its first item is drawn below the mouse.
    image = st.shot()
    box = tip_box(image, hover.below, hover.x)
    if not box or not text_bands(image, box[0] + 2, box[2] - 2, box[1], box[3]):
        raise Failure('no context menu below the mouse')
    st.keys('escape')


# The source area over a quarter of the height, so that the view scrolls to a stop a few lines away; the
# Call Stack and Breakpoints windows, whose arrows would show in the upper part of the screen, hidden.
LAYOUT_SHORT = (LAYOUT.replace('Splits=0.3000,', 'Splits=0.7200,') +
                '[Kestrune][CallstackWindow]\nShowWnd=0\n\n[Kestrune][BreakpointsWindow]\nShowWnd=0\n\n')


def check_hover_scroll(s):
    """A tip closes when the text under it moves: a step out to main, whose line lies below the short view,
    scrolls the view, and the tip of pair (a name that main has too, so that it still has a value) goes with
    its text instead of staying over other lines. Before, it stayed where it was."""
    st = Stopped(s, EXE, LAYOUT_SHORT + NO_DISASSEMBLY)
    hover, _ = tip_of_pair(st)
    s.kpipe(st.server, '--timeout', '10000', 'DELETE_ALL_BREAKPOINTS')  # the loop's would stop the step first
    status, text, _ = s.kpipe(st.server, '--timeout', '10000', 'STEP_OUT')
    if status != 0 or 'status 1' not in text:
        raise Failure('STEP_OUT: %s' % text)
    st.wait_event('event 200', 'reason=10')
    st.wait_stopped()

    # Had the view not scrolled, the tip would stay (its text did not move): the check fails then too.
    tip_stays_away(st, hover, 3.0)
    s.keep_shot('stepped')


def check_breakpoint_module(s):
    """A bound breakpoint records the module it was bound in: the pipe's GET_BREAKPOINT_LOCATIONS names it, as
    the Breakpoints window's description does (" module: ui_target.exe"). Before, the module was left
    empty."""
    st = start(s, 'loop')
    listed = st.s.kpipe(st.server, '--timeout', '10000', 'GET_BREAKPOINTS')[1]
    ids = re.findall(r'\bid (\d+)', listed)
    if len(ids) != 1:
        raise Failure('expected one breakpoint: %s' % listed)
    status, text, _ = s.kpipe(st.server, '--timeout', '10000', 'GET_BREAKPOINT_LOCATIONS', ids[0])
    if status != 0 or not re.search(r'0\.module "ui_target\.exe"', text):
        raise Failure('GET_BREAKPOINT_LOCATIONS of the bound breakpoint: %s' % text)
    if not re.search(r'0\.line %d\b' % line('loop'), text):
        raise Failure('the location\'s line: %s' % text)
    # The Breakpoints window, for the screenshot.
    st.keys('ctrl+l', 'ctrl+b')
    time.sleep(1.0)
    st.shot()
    s.keep_shot('breakpoints')


def check_hover_behind_console(s):
    """The tip shows while the mouse rests on a source window that is not the active one: the debuggee's
    console, in front and active as it is once it opens on a display without a window manager, covers the
    lower right part of the window, and the mouse (moved without bringing the window to the front) rests on
    a local beside it."""
    st = start(s, 'loop')
    view = measure(st, 'loop', 'return')
    columns = text_columns(st.shot(), view)
    loop = line('loop')
    hover = Hover(st, view, columns, loop, source_text(loop).index('total') + 2)
    c = st.client
    status, text = s.wintool('front-consoles', str(c['x'] + c['w'] * 3 // 5), str(c['y'] + c['h'] * 3 // 5))
    if status != 0 or 'front=kstr' in text:
        raise Failure('no debuggee console in front of the window: %s' % text)
    for x, y in ((4, c['h'] - 4), (hover.x, hover.y)):
        time.sleep(0.3)
        status, text = s.wintool('hover', str(int(x)), str(int(y)))
        if 'active=0' not in text:
            raise Failure('the window became the active one when the mouse moved over it: %s' % text)
    tip = hover.shown()
    s.keep_shot('tip')
    if not tip.value:
        raise Failure('the tip shows no value')
    status, text = s.wintool('hover', str(int(hover.x)), str(int(hover.y)))
    if 'active=0' not in text:
        raise Failure('the window was the active one when the tip showed: %s' % text)


# --- toolbar and focus frames ---------------------------------------------------------------------------

# The start button's glyph in the dark style, and the focus frame.
TOOLBAR_START = (140, 210, 139)
FOCUS_FRAME = (255, 255, 0)
SHOW_TOOLBAR = '[Kestrune][Style]\nShowToolbar=1\n\n'


def toolbars(image):
    """The toolbars on the screen, left to right, each as the start button's glyph."""
    return sorted(blobs(image, TOOLBAR_START, 30, 6, upper(image)), key=lambda b: b.cx)


def toolbar_buttons(image, start_glyph):
    """The bright glyphs of a toolbar's column, top to bottom, as (x, y) to click: while stopped start,
    stop, restart, step into, step over and step out (the disabled break button is dim)."""
    x0, x1 = int(start_glyph.cx) - 7, int(start_glyph.cx) + 8
    bands = text_bands(image, x0, x1, int(start_glyph.y0) - 2, upper(image)[3], 3)
    return [(start_glyph.cx, (b0 + b1) / 2.0) for b0, b1 in bands[:6]]


def the_toolbar(st, left):
    """The one toolbar, in the left (source) or the right (disassembly) half; its buttons."""
    def one():
        image = st.shot()
        found = toolbars(image)
        if len(found) != 1 or (found[0].cx < len(image[0]) / 2) != left:
            raise Failure('expected one toolbar in the %s half, found %s' % ('left' if left else 'right', found))
        buttons = toolbar_buttons(image, found[0])
        if len(buttons) != 6:
            raise Failure('the toolbar shows %d bright buttons: %s' % (len(buttons), buttons))
        return buttons
    return eventually(one)


def framed(st, where):
    """The yellow focus frame around the window in that part of the screen (source, disassembly, watch) and
    nowhere else."""
    def check():
        image = st.shot()
        # The lower areas begin 30 % of the way up (less the menu bar).
        w, h = len(image[0]), len(image)
        top, bottom = int(h * 0.74), int(h * 0.76)
        parts = {'source': (0, 0, w // 2, top), 'disassembly': (w // 2, 0, w, top),
                 'watch': (0, bottom, int(w * 0.74), h)}
        counts = {name: count_near(image, FOCUS_FRAME, 10, box) for name, box in parts.items()}
        # A frame round a window is hundreds of pixels; its neighbours' parts see a corner at most.
        if counts[where] < 400 or any(n > 40 for name, n in counts.items() if name != where):
            raise Failure('focus frame pixels %s, expected a frame round the %s window' % (counts, where))
    eventually(check)


def press(st, xy, prefix, *parts):
    """A click on a button and the event it leads to. A click whose press and release fall into one slow
    frame counts as none: such a click is made again."""
    for attempt in range(3):
        time.sleep(0.6)  # apart from the last click, which would make this one a double click
        st.click(*xy)
        try:
            return st.wait_event(prefix, *parts, seconds=10)
        except Failure:
            if attempt == 2:
                raise
            print('the click at %s was not taken; clicked again' % (xy,))


def check_toolbar_focus(s):
    """The toolbar stands at the left edge of the code window that had the focus last (the source window, then
    the disassembly), its step over steps a line and, in the disassembly, its step into an instruction, and its
    stop ends the target; the source, disassembly and watch windows are framed in yellow while they have the
    focus."""
    st = start(s, 'loop', SHOW_DISASSEMBLY + SHOW_TOOLBAR)
    w, h = st.client['w'], st.client['h']
    buttons = the_toolbar(st, True)
    time.sleep(0.6)
    st.click(w // 4, int(h * 0.6))  # below the source's text
    framed(st, 'source')
    s.keep_shot('source')
    start_button, stop, restart, step_into, step_over, step_out = buttons
    press(st, step_over, 'event 104')
    st.wait_event('event 200', 'line=%d ' % line('after'), 'reason=8')
    st.wait_stopped()

    time.sleep(0.6)
    st.click(w * 3 // 4, int(h * 0.3))  # a row of the disassembly
    buttons = the_toolbar(st, False)
    framed(st, 'disassembly')
    s.keep_shot('disassembly')
    press(st, buttons[3], 'event 104')  # step into: by instruction, within the line
    st.wait_event('event 200', 'line=%d ' % line('after'), 'reason=9')
    st.wait_stopped()

    time.sleep(0.6)
    st.click(w // 4, int(h * 0.9))  # Watch 1's rows
    framed(st, 'watch')
    s.keep_shot('watch')
    buttons = the_toolbar(st, False)  # still in the disassembly, the code window focused last
    press(st, buttons[1], 'event 100')  # stop


CHECKS = {
    'source_marks': check_source_marks,
    'source_gutter_menu': check_source_gutter_menu,
    'source_run_set_next': check_source_run_set_next,
    'source_add_watch': check_source_add_watch,
    'source_goto_find': check_source_goto_find,
    'disassembly': check_disassembly,
    'hover': check_hover,
    'hover_behind_console': check_hover_behind_console,
    'hover_menu': check_hover_menu,
    'hover_scroll': check_hover_scroll,
    'breakpoint_module': check_breakpoint_module,
    'toolbar_focus': check_toolbar_focus,
}


if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'code_'))

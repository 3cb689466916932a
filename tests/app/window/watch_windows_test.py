#!/usr/bin/env python3
"""End-to-end checks of the watch windows in Kestrune's real window under Wine and Xvfb, on a debuggee stopped
at its own breakpoints (tests/targets/window/window_watch_target.c): an expression typed into watch 1,
a structure's row expanded and collapsed, a value edited in place and read back by the program itself,
a changed value in the changed colour at the stop after the change and no longer at the next stop; an
edit moved with Ctrl+Down, keys after a Ctrl click, a click on the header of a scrolled table; Send to
Memory Window twice, Copy Value of a string view, and the processor and function breakpoint dialogs; the
menu's row actions offered on a watch's row and not on the empty row.
Rows are seen as lines of text in the window's Name column (tolerant pixel checks, no golden images); the
stops and the program's output come from the events pipe, the watches and breakpoints from the command
pipe.

Usage: watch_windows_test.py --build BUILD_DIR CHECK
"""
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402
from window_test import Failure, eventually  # noqa: E402
from stopped_session import Stopped, blobs, menu_item_y  # noqa: E402

EXE = 'window_watch_target.exe'
# The value column's colour of a changed value in the dark style (0.9686, 0.6314, 0.6314) is a red 86 above
# its equal green and blue; glyph edges blend it into the grey background, keeping a part of that excess.
CHANGED_RED_EXCESS = 20
# The fill of a button and the colour of a menu's separator in the dark style.
BUTTON = (37, 71, 111)
SEPARATOR = (66, 66, 75)

# Watch 1 alone in the lower left area, which takes most of the lower part's width; the other windows of
# that area hidden, the disassembly too.
LAYOUT = ('[Kestrune][ThreadsWindow]\nShowWnd=0\n\n[Kestrune][ModulesWindow]\nShowWnd=0\n\n'
          '[Kestrune][RegistersWindow]\nShowWnd=0\n\n[Kestrune][DisassemblyWindow]\nShowWnd=0\n\n'
          '[Kestrune][Watch-0]\nShowWnd=1\nShowType=1\nShowComment=1\n\n'
          '[Kestrune][Areas]\nSplits=0.4500,0.5000,0.2000\nWindow=2,Watch 1\n\n')


# Watch 1 in the lower left half and Memory 1 in the lower right one, for the checks of the row actions. The
# lower part takes 60 % of the height, so that the context menu of a row opens below it whole.
LAYOUT_HALVES = LAYOUT.replace('Splits=0.4500,0.5000,0.2000\nWindow=2,Watch 1\n',
                               'Splits=0.6000,0.5000,0.5000\nWindow=2,Watch 1\nWindow=3,Memory 1\n')
# Watch 1 alone in a lower part of 60 % of the height, for the checks that open the context menu of a row.
LAYOUT_TALL = LAYOUT.replace('Splits=0.4500,', 'Splits=0.6000,')


class WatchWindow:
    """Watch 1 on the screen: the lower left area, found as the band below the source area."""

    def __init__(self, st, share=0.8, lower=0.45):
        self.st = st
        c = st.client
        # The lower part takes the lower share of the height below the menu bar; the lower left area takes the
        # share of the width. Margins keep away from the borders and splitters.
        top = 20 + int((c['h'] - 20) * (1.0 - lower))
        self.x0, self.x1 = 6, int(c['w'] * share) - 6
        self.y0, self.y1 = top + 6, c['h'] - 6

    def name_bands(self, image):
        """The vertical extents of the lines of text in the Name column (a quarter of the table)."""
        x1 = self.x0 + (self.x1 - self.x0) // 4 - 8
        rows = []
        for y in range(self.y0, self.y1):
            bright = sum(1 for p in image[y][self.x0 + 4:x1] if sum(p) > 3 * 170)
            rows.append(bright >= 2)
        bands, start = [], None
        for i, on in enumerate(rows + [False]):
            if on and start is None:
                start = i
            elif not on and start is not None:
                if i - start >= 4:
                    bands.append((self.y0 + start, self.y0 + i))
                start = None
        return bands

    def changed_pixels(self, image, band=None):
        """Pixels of text in the changed colour, whole or blended into the row's background by the glyphs'
        anti-aliasing: red well above green and blue, which stay equal as in the changed colour (thin
        strokes of a 15 px font leave only a few pixels at the full colour)."""
        y0, y1 = band or (self.y0, self.y1)
        return sum(1 for row in image[y0:y1] for r, g, b in row[self.x0:self.x1]
                   if r - max(g, b) >= CHANGED_RED_EXCESS and abs(g - b) <= 8)


def start(s, layout=LAYOUT, share=0.8, lower=0.45):
    st = Stopped(s, EXE, layout)
    st.run_to_stop('reason=11')
    return st, WatchWindow(st, share, lower)


def pipe(st, *request):
    """One request on the command pipe, which must succeed; its reply's lines."""
    status, text, _ = st.s.kpipe(st.server, '--timeout', '10000', *request)
    if status != 0 or 'status 1 ' not in text:
        raise Failure('%s answered %r' % (request[0], text))
    return text


def pipe_script(st, lines):
    """Requests sent one a line on one connection (kpipe --script)."""
    s = st.s
    out = subprocess.run(['wine', os.path.join(s.build, 'tools', 'kpipe.exe'), st.server, '--script'],
                         input='\n'.join(lines).encode(), env=s.env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=120)
    text = out.stdout.decode('utf-8', 'replace')
    if out.returncode != 0 or text.count('status 1 ') != len(lines):
        raise Failure('the script of %d requests answered %r' % (len(lines), text))


def watch_names(st):
    """Watch 1's expressions in their order, as the command pipe lists them."""
    return re.findall(r'expression "((?:[^"\\]|\\.)*)"', pipe(st, 'GET_WATCHES', '1'))


def expect_names(st, names):
    def check():
        found = watch_names(st)
        if found != names:
            raise Failure('watch 1 holds %s, expected %s' % (found, names))
    eventually(check, 15)


def row_y(band):
    return (band[0] + band[1]) // 2


def add_watch(st, w, expression):
    """Types an expression on the window's empty last row and ends it with Enter, then Escape from the
    new empty edit that Enter opens."""
    bands = w.name_bands(st.shot())
    below = (bands[-1][1] + 12) if bands else w.y0 + 40
    time.sleep(0.6)
    st.click(w.x0 + 40, below)
    st.keys(expression[0])  # a key of the typing table starts the edit
    st.type_text(expression[1:])
    st.keys('enter')
    time.sleep(0.5)
    st.keys('escape')
    time.sleep(0.5)


def expect_rows(st, w, n):
    """Waits until the Name column shows n lines of text."""
    def check():
        found = w.name_bands(st.shot())
        if len(found) != n:
            raise Failure('%d lines of text in the Name column, expected %d: %s' % (len(found), n, found))
        return found
    return eventually(check, 15)


def some_rows(st, w):
    def check():
        found = w.name_bands(st.shot())
        if not found:
            raise Failure('no text in the watch window')
        return found
    return eventually(check)


def check_watch_rows(s):
    """A typed expression becomes watch 1's first watch; its structure value expands into one row per
    member (Right) and collapses again (Left), and the expansion stays across a stop."""
    st, w = start(s)
    rows_before = len(some_rows(st, w))
    add_watch(st, w, 'g_pair')

    def rows(n):
        expect_rows(st, w, n)
    rows(rows_before + 1)
    s.keep_shot('added')
    st.keys('up')  # from the empty last row to the watch
    st.keys('right')
    rows(rows_before + 3)
    s.keep_shot('expanded')
    st.continue_to_stop('reason=11')
    bands = w.name_bands(st.shot())
    rows(rows_before + 3)
    # The stop took the keyboard to the source window: a click on the watch's row gives it back.
    time.sleep(0.6)
    st.click(w.x0 + 120, (bands[rows_before][0] + bands[rows_before][1]) // 2)
    st.keys('left')
    rows(rows_before + 1)


def check_watch_edit(s):
    """A value edited in place (double click on the Value cell, a new number, Enter) is written to the
    target: the program prints what it reads after the stop."""
    st, w = start(s)
    rows_before = len(some_rows(st, w))
    add_watch(st, w, 'g_edit')
    bands = expect_rows(st, w, rows_before + 1)
    # The watch's row is the last band above the empty row; its Value cell starts a quarter of the way in.
    row_y = (bands[-1][0] + bands[-1][1]) // 2
    value_x = w.x0 + (w.x1 - w.x0) * 35 // 100
    time.sleep(0.6)
    st.click(value_x, row_y, 'double')
    time.sleep(0.6)
    s.keep_shot('editing')
    st.type_text('42')
    st.keys('enter')
    time.sleep(0.8)
    program_reads(st, 42)


def program_reads(st, value, written=''):
    """F5 from the first stop: the program prints the value of g_edit it reads then, which must be value."""
    st.keys('f5')
    line = st.wait_event('event 800', 'edited=')
    if 'edited=%d' % value not in line:
        raise Failure('the program read back %s, not %d%s' % (line, value, written))


def check_watch_changed(s):
    """A value that changed since the last stop is drawn in the changed colour; at the next stop, where it
    did not change, no longer."""
    st, w = start(s)
    rows_before = len(some_rows(st, w))
    add_watch(st, w, 'g_pair.second')
    add_watch(st, w, 'g_steady')
    expect_rows(st, w, rows_before + 2)
    if w.changed_pixels(st.shot()) > 5:
        raise Failure('values look changed at the first stop')
    st.continue_to_stop('reason=11')

    def coloured():
        image = st.shot()
        bands = w.name_bands(image)
        if len(bands) != rows_before + 2:
            raise Failure('the watches\' rows are not shown: %s' % bands)
        changed, steady = bands[rows_before], bands[rows_before + 1]
        n = w.changed_pixels(image, (changed[0] - 2, changed[1] + 2))
        if n < 20:
            raise Failure('only %d pixels in the changed colour on the row of g_pair.second' % n)
        if w.changed_pixels(image, (steady[0] - 2, steady[1] + 2)) > 5:
            raise Failure('g_steady, which did not change, shows as changed')
    eventually(coloured, 15)
    s.keep_shot('changed')
    st.continue_to_stop('reason=11')

    def cleared():
        n = w.changed_pixels(st.shot())
        if n > 5:
            raise Failure('%d pixels still in the changed colour at a stop without a change' % n)
    eventually(cleared, 15)


def open_menu(st, x, y):
    """Right-clicks at (x, y) and waits until the menu shows below the click (its first separator, a long line
    where it stands when the menu opens at the click); the screenshot of the open menu."""
    st.click(x, y, 'right')

    def opened():
        image = st.shot()
        for line in image[y + 30:y + 70]:
            if sum(1 for p in line[x + 10:x + 200] if window_test.near(p, SEPARATOR, 8)) >= 150:
                return image
        raise Failure('the context menu did not open below the click at (%d, %d)' % (x, y))
    return eventually(opened, 10)


def menu_item(st, x, y, index, separators, shot=None):
    """Opens the menu at (x, y) and chooses its index-th item. The screenshot of the open menu is kept under
    the name when one is given."""
    open_menu(st, x, y)
    if shot:
        st.s.keep_shot(shot)
    st.click(x + 40, menu_item_y(y, index, separators))
    time.sleep(0.5)


# Items of the watch window's menu: (index, separators above it).
HEXADECIMAL_DISPLAY = (0, 0)
ADD_WATCH = (2, 1)
SEND_TO_MEMORY = (6, 2)
BREAK_ON_CHANGE = (7, 2)
COPY_VALUE = (4, 1)


def item_lit(image, x, y, item):
    """The pixels of the item's label in the Text colour (white) of the menu opened by a click at (x, y): an
    item drawn disabled is grey (TextDisabled) and has none."""
    middle = menu_item_y(y, *item)
    return sum(1 for line in image[middle - 6:middle + 6] for p in line[x + 12:x + 220] if min(p) >= 200)


def check_menu_on_empty_row(s):
    """Send to Memory Window and Break When Value Changes are offered only on a row whose value they can act
    on: drawn enabled on a watch's row, disabled on the empty last row and in a window without watches (the
    menu's first item, always enabled, stands for the lit look)."""
    st, w = start(s, LAYOUT_TALL, 0.8, 0.6)
    above = some_rows(st, w)  # the tab's and the table header's lines
    base = len(above)
    name_x = w.x0 + 60

    def offered(where, y, acts):
        time.sleep(0.6)
        image = open_menu(st, name_x, y)
        s.keep_shot('menu-' + where.replace(' ', '-'))
        lit = item_lit(image, name_x, y, HEXADECIMAL_DISPLAY)
        if lit < 20:
            raise Failure('the menu on %s: its first item shows %d lit pixels, expected a white label' % (where, lit))
        for name, item in (('Send to Memory Window', SEND_TO_MEMORY), ('Break When Value Changes', BREAK_ON_CHANGE)):
            n = item_lit(image, name_x, y, item)
            if acts and n < lit // 3:
                raise Failure('"%s" is disabled on %s (%d lit pixels)' % (name, where, n))
            if not acts and n > 0:
                raise Failure('"%s" is enabled on %s, where it does nothing (%d lit pixels)' % (name, where, n))
        st.keys('escape')

    offered('no watches', above[-1][1] + 12, False)
    pipe(st, 'ADD_WATCH', '1', 'g_pair', '')
    bands = expect_rows(st, w, base + 1)
    offered('the watch g_pair', row_y(bands[base]), True)
    offered('the empty row', bands[base][1] + 12, False)


def check_watch_keys_and_clicks(s):
    """The keys and clicks that lost or misplaced a user's watches: Ctrl+Down during an inline edit moves the
    edited watch with its new text, keys after a Ctrl click act on the rows left selected, and a click on the
    header of a scrolled table reaches none of the rows hidden under it."""
    st, w = start(s, LAYOUT_TALL, 0.8, 0.6)
    above = some_rows(st, w)  # the tab's and the table header's lines
    base = len(above)
    header_y = row_y(above[-1])
    for name in ('alpha', 'beta', 'gamma'):
        pipe(st, 'ADD_WATCH', '1', name, '')
    bands = expect_rows(st, w, base + 3)
    name_x = w.x0 + 60

    # alpha renamed in place, then Ctrl+Down before Enter: the new text stays with the watch it was typed on.
    time.sleep(0.6)
    st.click(name_x, row_y(bands[base]))
    st.keys('f2')
    time.sleep(0.5)
    st.type_text('alpha_renamed')
    time.sleep(0.3)
    st.shot()
    s.keep_shot('renaming')
    st.keys('ctrl+down')
    expect_names(st, ['beta', 'alpha_renamed', 'gamma'])
    some_rows(st, w)
    s.keep_shot('moved')

    # beta clicked, gamma Ctrl-clicked twice: beta alone is selected, and Delete deletes it.
    bands = expect_rows(st, w, base + 3)
    st.click(name_x, row_y(bands[base]))
    st.click(name_x, row_y(bands[base + 2]), 'ctrl')
    st.click(name_x, row_y(bands[base + 2]), 'ctrl')
    st.keys('delete')
    expect_names(st, ['alpha_renamed', 'gamma'])

    # Enough watches for the table to scroll; End takes the cursor to the empty last row, out of sight at
    # first. A right click on the header (which a left click activates) selects no row hidden under it, so
    # "Add Watch" of its menu acts on the empty row alone and adds nothing. The same item on a row in sight
    # adds a copy of that row's watch, which shows the clicks found the item.
    pipe_script(st, ['ADD_WATCH 1 w%02d ""' % i for i in range(30)])
    bands = some_rows(st, w)
    st.click(name_x, row_y(bands[base]))
    st.keys('end')
    time.sleep(0.5)
    bands = some_rows(st, w)
    s.keep_shot('scrolled')
    if len(bands) >= base + 32:
        raise Failure('the table of 32 watches does not scroll: %d lines of text' % len(bands))
    menu_item(st, name_x, header_y, *ADD_WATCH, shot='header-menu')
    menu_item(st, name_x, row_y(bands[base + 1]), *ADD_WATCH)  # the first may be cut by the header
    # The second "Add Watch" is done once its watch is there; the first one's, had it added one, is there
    # by then too.
    names = eventually(lambda: at_least(watch_names(st), 33), 15)
    if len(names) != 33:
        raise Failure('"Add Watch" after a right click on the header added a watch: %s' % names[32:])
    if names[-1] not in names[:-1]:
        raise Failure('"Add Watch" on a row in sight added %r, no copy of a watch' % names[-1])


def at_least(names, n):
    if len(names) < n:
        raise Failure('%d watches, expected %d or more: %s' % (len(names), n, names[30:]))
    return names


def check_watch_actions_and_dialogs(s):
    """Send to Memory Window brings memory window 1 back to the row's address after the user paged away;
    Copy Value of a string view keeps its lines; Ctrl+P makes a processor breakpoint at the first try, and a
    refused OK of a breakpoint dialog keeps the dialog open with what was typed."""
    st, w = start(s, LAYOUT_HALVES, 0.5, 0.6)
    base = len(some_rows(st, w))
    pipe(st, 'ADD_WATCH', '1', 'g_pair', '')
    pipe(st, 'ADD_WATCH', '1', 'g_lines, str', '')
    bands = expect_rows(st, w, base + 2)
    name_x = w.x0 + 60
    c = st.client
    # Memory 1 fills the lower right half: its grid's row addresses, and its "Next page" button, the
    # second button-coloured box of its options line.
    grid = (c['w'] // 2 + 8, w.y0 + 24, c['w'] // 2 + 150, c['h'] - 44)

    def memory_rows():
        image = st.shot()
        x0, y0, x1, y1 = grid
        return image, [row[x0:x1] for row in image[y0:y1]]

    def differing(a, b):
        return sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if not window_test.near(pa, pb, 6))

    time.sleep(0.6)
    st.click(name_x, row_y(bands[base]))
    menu_item(st, name_x, row_y(bands[base]), *SEND_TO_MEMORY)

    def shown():
        image, rows = memory_rows()
        buttons = [b for b in blobs(image, BUTTON, 8, 40, (c['w'] // 2, c['h'] - 40, c['w'], c['h']))
                   if 40 <= b.x1 - b.x0 <= 140 and 10 <= b.y1 - b.y0 <= 30]
        if len(buttons) < 2:
            raise Failure('no page buttons under Memory 1: %s' % buttons)
        return rows, sorted(buttons, key=lambda b: b.x0)[1]
    first, next_page = eventually(shown, 15)
    s.keep_shot('sent')
    st.click(next_page.cx, next_page.cy)

    def paged():
        _, rows = memory_rows()
        if differing(rows, first) < 200:
            raise Failure('"Next page" left the rows\' addresses as they were')
    eventually(paged, 15)
    # The same row sent again: the window goes back to its address.
    menu_item(st, name_x, row_y(bands[base]), *SEND_TO_MEMORY)

    def back():
        _, rows = memory_rows()
        n = differing(rows, first)
        if n > 20:
            raise Failure('Memory 1 did not go back to &(g_pair): %d pixels differ from the first send' % n)
    eventually(back, 15)
    s.keep_shot('sent-again')

    # Copy Value of the string view: its three lines.
    menu_item(st, name_x, row_y(bands[base + 1]), *COPY_VALUE)

    def copied():
        status, text = s.wintool('clipboard')
        if 'clipboard=one\\ntwo\\nthree\\n' not in text:
            raise Failure('Copy Value put %r on the clipboard' % text)
    eventually(copied, 10)

    # Ctrl+P: the first processor breakpoint of the session is made, 4 bytes wide. An OK on an empty address
    # is refused first, and the dialog stays open for it. Ctrl+B likewise with a function's name.
    refused_then_made(st, 'ctrl+p', 'processor-refused', '&g_steady',
                      r'kind 4\s+\d+\.address_expression "&g_steady"\s+\d+\.size 4\s')
    refused_then_made(st, 'ctrl+b', 'function-refused', 'main', r'kind 1\s+\d+\.\w+ "main"')


# A memory window's highlight (white at 0x32 of 255) over the window's background, with its tolerance.
MEMORY_HIGHLIGHT = (62, 62, 62)


def check_memory_arrows(s):
    """The arrows move a memory window's byte editor from byte to byte, and it stays open there: a byte of
    g_edit double-clicked, Right, Right, Left, and two digits typed write the byte after it, which the
    program reads back after the stop. Before, the first arrow ended the editor, and the digits began an
    address edit."""
    st, w = start(s, LAYOUT_HALVES, 0.5, 0.6)
    c = st.client
    st.keys('ctrl+l', 'ctrl+m')
    time.sleep(0.8)
    st.keys('f2')
    time.sleep(0.4)
    st.type_text('&g_edit')
    st.keys('enter')
    lower_right = (c['w'] // 2 + 4, w.y0, c['w'] - 4, c['h'] - 4)

    def highlighted():
        found = [b for b in blobs(st.shot(), MEMORY_HIGHLIGHT, 10, 40, lower_right) if b.x1 - b.x0 >= 40]
        if not found:
            raise Failure('no highlighted bytes in Memory 1')
        return min(found, key=lambda b: b.x0)
    first = eventually(highlighted, 20)
    s.keep_shot('highlighted')
    time.sleep(0.6)
    st.click(first.x0 + 5, first.cy, 'double')
    time.sleep(0.6)
    for key in ('right', 'right', 'left'):
        st.keys(key)
        time.sleep(0.3)
    s.keep_shot('moved')
    st.keys('0')
    st.keys('1')
    time.sleep(0.8)
    program_reads(st, 0x0107, ' (7 with 0x01 written to its second byte)')


def refused_then_made(st, key, shot, text, made):
    """Opens a breakpoint dialog by its key, presses Enter in its empty field (refused: the dialog stays
    open and says why), types the text and Enter; the breakpoints then hold one that the pattern finds."""
    st.keys(key)
    time.sleep(0.8)
    st.keys('enter')
    time.sleep(0.8)
    st.shot()
    st.s.keep_shot(shot)
    st.type_text(text)
    st.keys('enter')

    def found():
        listed = pipe(st, 'GET_BREAKPOINTS')
        if not re.search(made, listed):
            raise Failure('no breakpoint like %r after the dialog of %s: %r' % (made, key, listed))
    eventually(found, 15)


CHECKS = {
    'rows': check_watch_rows,
    'edit': check_watch_edit,
    'changed': check_watch_changed,
    'keys_and_clicks': check_watch_keys_and_clicks,
    'actions_and_dialogs': check_watch_actions_and_dialogs,
    'menu_on_empty_row': check_menu_on_empty_row,
    'memory_arrows': check_memory_arrows,
}


if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'watch_'))

#!/usr/bin/env python3
"""A newcomer's first start of Kestrune's window under Wine and Xvfb, on a fresh settings folder: Wine has no
lucon.ttf, the default font, so a monospace font of the machine is drawn in its place (said on the Output and in
the log, never as "Unable to load font"); a font the settings name that loads is drawn as named; F9 with no
source file says why; and the sample's session file, as scripts/run.sh opens it, shows the sample's source with
its breakpoint, runs to it, and its debug text without a line feed leaves the exit's time-stamped line a line of
its own in the Output.

Usage: first_start_test.py --build BUILD_DIR CHECK
"""
import os
import re
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'scripts'))
import window_test  # noqa: E402
from window_test import Failure, count_near, eventually, wait_for_log  # noqa: E402
from stopped_session import Stopped, discs, text_bands  # noqa: E402
import sample_session  # noqa: E402

MENU_LABELS = ['Session', 'Source File', 'Control', 'Window', 'Help']
# The menu bar's labels stand 16 pixels apart beyond their text (twice the style's item spacing).
MENU_GAP = 16
MENU_BG = 36
# A TrueType font is drawn with smoothed edges: most of its lit pixels are partly lit (two thirds of DejaVu Sans
# Mono's at 14 pixels); the library's built-in font is a bitmap font, its pixels fully lit or not at all.
SMOOTHED_SHARE = 0.3
# The default font's size in pixels on a fresh start.
DEFAULT_FONT_PX = 14
# The Style menu's text colour swatch (Foreground Color, #DCDCDC by default).
FOREGROUND_SWATCH = (220, 220, 220)
RED = (255, 0, 0)


def linux_path(windows):
    """The Linux path of a Z: path."""
    if not windows.upper().startswith('Z:'):
        raise Failure('%s is not on Wine\'s Z: drive' % windows)
    return windows[2:].replace('\\', '/')


def output_text(s, holding):
    """The Output window's whole text once it holds the text given: Ctrl+L, O gives it the keyboard, Ctrl+C
    copies it, and the clipboard is read (again until then)."""
    def copied():
        s.wintool('keys', 'ctrl+l', 'ctrl+o')
        s.wintool('keys', 'ctrl+c')
        text = s.clipboard('the Output')
        if holding not in text:
            raise Failure('the Output does not hold %r: %r' % (holding, text))
        return text
    return eventually(copied)


def menu_labels(image):
    """The menu bar's labels as runs of text (x0, x1) in its rows, split where the gap is wider than a space."""
    rows = image[2:18]
    columns = [x for x in range(len(image[0]) // 2) if any(sum(row[x]) > 3 * 150 for row in rows)]
    runs = []
    for x in columns:
        if runs and x - runs[-1][1] <= MENU_GAP * 3 // 4:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return runs


def menu_text(image):
    """The menu bar's lit pixels (its labels' text; nothing else is drawn right below it on these starts): their
    share that is partly lit, and the rows they span."""
    lit = [(y, p) for y, row in enumerate(image[:30]) for p in row[:len(row) // 2] if max(p) > MENU_BG + 40]
    if not lit:
        raise Failure('the menu bar shows no text')
    partial = sum(1 for _, p in lit if max(p) < 200)
    rows = {y for y, _ in lit}
    return partial / float(len(lit)), max(rows) - min(rows) + 1


def open_style_menu(s, client):
    """Window > Style, found on the screen: the Window label's middle clicked, the Style item (the eleventh
    line of text in the menu) hovered until the submenu shows its colour swatch."""
    runs = menu_labels(s.screenshot(client))
    window = runs[MENU_LABELS.index('Window')]
    s.wintool('click', str((window[0] + window[1]) // 2), '10')

    def style_item():
        image = s.screenshot(client)
        bands = text_bands(image, (window[0], 22, window[0] + 90, client['h'] - 30))
        if len(bands) < 12:
            raise Failure('the Window menu shows %d lines: %s' % (len(bands), bands))
        return bands[10]
    band = eventually(style_item)

    def submenu():
        s.wintool('move', str(window[0] + 30), str((band[0] + band[1]) // 2))
        image = s.screenshot(client)
        if count_near(image, FOREGROUND_SWATCH, 6) < 80:
            raise Failure('the Style menu is not shown')
        return image
    return eventually(submenu)


def check_fresh_fonts(s):
    """A first start on a fresh settings folder: the default font is not installed under Wine, and the first
    monospace font of the program's list that loads is drawn in its place: said in the log and on the Output,
    never as an error nor in red in Window > Style; the menu bar's text is that font's, not the built-in one."""
    s.start()
    client = s.find_window()

    def smoothed_menu():
        share, _ = menu_text(s.screenshot(client))
        if share < SMOOTHED_SHARE:
            raise Failure('%.0f%% of the menu bar\'s text pixels are partly lit: the built-in bitmap font'
                          % (100 * share))
    eventually(smoothed_menu)

    said = re.compile(r'The default font "(.*\\lucon\.ttf)" is not installed: "(.*)" is used in its place\.')
    wait_for_log(s, 'is used in its place.')
    found = [m for m in (said.search(line) for line in s.log_lines()) if m]
    if len(found) != 1:
        raise Failure('the substitute is not said once in the log: %s' % s.log_lines())
    substitute = found[0].group(2)
    if not os.path.isfile(linux_path(substitute)):
        raise Failure('the font said to be used, %s, is no file of the machine' % substitute)
    fonts = 'Fonts: text "%s" at %d px, UI "%s" at %d px' % (substitute, DEFAULT_FONT_PX, substitute, DEFAULT_FONT_PX)
    wait_for_log(s, fonts)
    errors = [line for line in s.log_lines() if 'ERROR' in line or 'Unable to' in line]
    if errors:
        raise Failure('a fresh start reports font errors: %s' % errors)

    image = open_style_menu(s, client)
    s.keep_shot('style')
    red = count_near(image, RED, 40)
    if red > 20:
        raise Failure('%d red pixels in Window > Style: "Unable to load font" is shown' % red)
    s.wintool('keys', 'escape')
    s.wintool('keys', 'escape')

    output_text(s, found[0].group(0))
    s.screenshot(client)
    s.keep_shot('output')
    if s.close() != 0:
        raise Failure('bad exit code')


def check_configured_font(s):
    """A font the settings name that loads is drawn as named, at its size, and nothing is said in its place."""
    font = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
    size = 20
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][Style]\nUiFontName=%s\nUiFontSizePx=%d\nTextFontName=%s\nTextFontSizePx=%d\n\n'
                % (s.windows_path(font), size, s.windows_path(font), size))
    s.start()
    client = s.find_window()
    wait_for_log(s, 'Fonts: text "%s" at %d px, UI "%s" at %d px'
                 % (s.windows_path(font), size, s.windows_path(font), size))
    others = [line for line in s.log_lines() if 'in its place' in line or 'instead' in line or 'ERROR' in line]
    if others:
        raise Failure('a font that loads was replaced: %s' % others)

    def tall_menu():
        # From the top of "S" to the foot of "p": three quarters of the size the font is drawn at (13 rows at
        # the 14 pixels of a fresh start).
        share, height = menu_text(s.screenshot(client))
        if height < size * 3 // 4 or share < SMOOTHED_SHARE:
            raise Failure('the menu bar\'s text is %d rows high, %.0f%% partly lit: not a %d-pixel TrueType font'
                          % (height, 100 * share, size))
    eventually(tall_menu)
    s.keep_shot()
    if s.close() != 0:
        raise Failure('bad exit code')


def check_f9_without_source(s):
    """F9 with a program but no source file open says on the Output what F9 needs."""
    s.start(extra_args=[s.windows_build_path('targets', 'basic_c.exe')])
    client = s.find_window()
    time.sleep(1.0)
    s.wintool('keys', 'f9')
    output_text(s, 'No source file is open for F9: open one with Source File > Open... (Ctrl+O).')
    s.screenshot(client)
    if s.close() != 0:
        raise Failure('bad exit code')


def check_sample_session(s):
    """The sample's session as run.sh opens it on a fresh settings folder: the sample's source in front with
    its breakpoint disc; F5 stops there; at the program's end the Output has its debug text (no line feed at
    its end) on a line of its own and the exit's time-stamped line after it."""
    session = os.path.join(s.tmp, 'basic_c.kstr')
    subprocess.run([sys.executable, os.path.join(sample_session.ROOT, 'scripts', 'sample_session.py'), '--build',
                    s.build, '--out', session], check=True, stdout=subprocess.DEVNULL)
    st = Stopped(s, None, fresh_args=[s.windows_path(session)])
    client = st.client
    if client['title'] != 'basic_c.kstr - Kestrune':
        raise Failure('title %r' % client['title'])
    line = sample_session.breakpoint_line()
    # The source area: the upper left part of the default layout (the lower part takes 0.35 of the height).
    upper_left = (0, 20, client['w'] // 2, int(client['h'] * 0.62))

    def source_shown():
        image = st.shot()
        if len(text_bands(image, upper_left)) < 15:
            raise Failure('the source view shows little text: %s' % text_bands(image, upper_left))
    eventually(source_shown)
    s.keep_shot('source')

    # At the stop the view shows the breakpoint's line: its disc under the stop arrow.
    st.run_to_stop('line=%d ' % line)
    def breakpoint_shown():
        if not discs(st.shot(), upper_left):
            raise Failure('no breakpoint disc in the source view at the stop')
    eventually(breakpoint_shown)
    s.keep_shot('stopped')
    status, reply, _ = s.kpipe(st.server, '--timeout', '10000', 'DELETE_ALL_BREAKPOINTS')
    if status != 0 or 'status 1 ' not in reply:
        raise Failure('DELETE_ALL_BREAKPOINTS answered %r' % reply)
    st.keys('f5')
    exited = st.wait_event('event 100')
    if not exited.rstrip().endswith('exit_code=0'):
        raise Failure('the sample ended otherwise than with 0: %s' % exited)
    st.hide_consoles()
    text = output_text(s, 'Process exited')
    s.screenshot(client)
    s.keep_shot('output')
    if not re.search(r'(^|\n)hello from basic_c\n\[[^\]\n]+\] Process exited', text):
        raise Failure('the debug text and the exit\'s line share a line: %r' % text)
    if st.close() != 0:
        raise Failure('bad exit code')


CHECKS = {
    'fresh_fonts': check_fresh_fonts,
    'configured_font': check_configured_font,
    'f9_without_source': check_f9_without_source,
    'sample_session': check_sample_session,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'first_start_'))

#!/usr/bin/env python3
"""A short debugging session in Kestrune's window on the sample program (tests/targets/basic_c.c), driven from
outside as a user would drive it, with a screenshot of each step: the source open with a breakpoint on the
loop's line and two watches; F5 to the breakpoint, the structure `p` expanded in Watch 1, the call stack and the
disassembly beside the source; F5 to the next pass, where `total` changed and shows in the changed colour; F11
and F10 into add_points and to its first line, the call stack showing its parameters; the breakpoint removed and F5 to the end, the Output
window with the program's debug output and exit code.

Each screenshot is kept only once the window shows what its caption says (polled with a bound); a step that
never shows it fails the run. The processes, the display and the screenshots are those of the window checks
(tests/app/window/window_test.py and stopped_session.py); the stops come from the events pipe (kpipe), keys
and clicks from wintool.

Usage: window_session.py --build BUILD_DIR --out SHOT_DIR [--readme PNG]
Without KESTRUNE_TEST_DISPLAY or DISPLAY it starts an Xvfb of its own; the Wine prefix is
KESTRUNE_DISPLAY_WINEPREFIX or BUILD_DIR/wineprefix-display (the run and screenshot scripts provide both).
"""
import argparse
import os
import shutil
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
sys.path.insert(0, os.path.join(ROOT, 'tests', 'app', 'window'))
import window_test  # noqa: E402
from window_test import Failure, eventually  # noqa: E402
from stopped_session import Stopped, discs, stop_arrows, text_bands  # noqa: E402
from watch_windows_test import WatchWindow, pipe  # noqa: E402
from sample_session import SOURCE, breakpoint_line  # noqa: E402

PROGRAM = 'basic_c.exe'
# Shares of the window: the lower part of the height, the disassembly of the upper width, the lower right
# part (Call Stack, Output) of the lower width.
LOWER = 0.40
DISASSEMBLY = 0.45
LOWER_RIGHT = 0.45
# Watch 1 alone in the lower left area, Call Stack and Output in the lower right one, the disassembly shown.
LAYOUT = ('[Kestrune][ThreadsWindow]\nShowWnd=0\n\n[Kestrune][ModulesWindow]\nShowWnd=0\n\n'
          '[Kestrune][RegistersWindow]\nShowWnd=0\n\n[Kestrune][BreakpointsWindow]\nShowWnd=0\n\n'
          '[Kestrune][DisassemblyWindow]\nShowWnd=1\n\n[Kestrune][Watch-0]\nShowWnd=1\nShowType=1\n\n'
          '[Kestrune][CallstackWindow]\nShowWnd=1\n\n[Kestrune][OutputWindow]\nShowWnd=1\n\n'
          '[Kestrune][Areas]\nSplits=%.4f,%.4f,%.4f\nWindow=2,Watch 1\nWindow=3,Call Stack\nWindow=3,Output\n\n'
          % (LOWER, DISASSEMBLY, LOWER_RIGHT))
# Pixels of a watch's text in the changed colour that make it read as changed.
CHANGED_PIXELS = 20


def windows_path(path):
    return 'Z:' + path.replace('/', '\\')


def say(text):
    """A progress line: the session takes a minute or two, and each step says when it begins."""
    print('session: ' + text, flush=True)


class Screen:
    """The areas of the window as the layout places them."""

    def __init__(self, client):
        w, h = client['w'], client['h']
        self.split_y = 20 + int((h - 20) * (1.0 - LOWER))
        self.split_x = int(w * (1.0 - DISASSEMBLY))
        self.source = (0, 20, self.split_x - 4, self.split_y - 4)
        self.disassembly = (self.split_x + 4, 20, w, self.split_y - 4)
        # The lower right part's table, below its tab strip and header row.
        self.lower_right = (int(w * (1.0 - LOWER_RIGHT)) + 8, self.split_y + 50, w - 8, h - 8)


class Run:
    """The session's steps and the screenshots kept."""

    def __init__(self, s, out):
        self.s = s
        self.out = out
        self.shots = []
        self.st = None
        self.screen = None
        self.watch = None
        self.before = 0  # lines of text in Watch 1's Name column with no watch (its tab, the header)

    def keep(self, name, caption, check, seconds=30.0):
        """Screenshots until check passes on one (the last failure stands after the bound), and keeps it."""
        eventually(lambda: check(self.st.shot()), seconds)
        path = os.path.join(self.out, name)
        shutil.copy(os.path.join(self.s.tmp, 'shot.png'), path)
        self.shots.append((path, caption))
        say('screenshot %d kept: %s' % (len(self.shots), path))
        return path

    def forward(self, event, *args):
        """A command line forwarded to the running instance, until the event it causes comes. A forward that
        comes while the instance is still starting up can go unanswered under load."""
        for attempt in range(3):
            self.s.forward(*args)
            try:
                return self.st.wait_event(event, seconds=20)
            except Failure:
                if attempt == 2:
                    raise

    def arrows(self, image):
        """The stop arrows of the source view and of the disassembly."""
        found = [stop_arrows(image, self.screen.source), stop_arrows(image, self.screen.disassembly)]
        if [len(a) for a in found] != [1, 1]:
            raise Failure('expected a stop arrow in the source and one in the disassembly: %s' % found)

    def watch_bands(self, image):
        """The lines of text in Watch 1's Name column (a quarter of the table)."""
        w = self.watch
        return text_bands(image, (w.x0 + 4, w.y0, w.x0 + (w.x1 - w.x0) // 4 - 8, w.y1), 90, 1)

    def watch_rows(self, image, n):
        """The lines of text of n watch rows in Watch 1's Name column, those of the tab and header first."""
        bands = self.watch_bands(image)
        if len(bands) != self.before + n:
            raise Failure('%d lines of text in Watch 1\'s Name column, expected %d: %s'
                          % (len(bands), self.before + n, bands))
        return bands[self.before:]

    def lines_below_right(self, image, n):
        bands = text_bands(image, self.screen.lower_right)
        if len(bands) < n:
            raise Failure('%d lines of text in the lower right window, expected %d or more' % (len(bands), n))

    def session(self, readme):
        s = self.s
        line = breakpoint_line()
        say('starting Kestrune on %s under Wine (its window on a private Xvfb)' % PROGRAM)
        st = self.st = Stopped(s, PROGRAM, LAYOUT)
        say('the window is up (%dx%d); waiting for Watch 1 to be drawn' % (st.client['w'], st.client['h']))
        self.screen = Screen(st.client)
        self.watch = WatchWindow(st, 1.0 - LOWER_RIGHT, LOWER)

        def empty_watch():
            # The same lines on two screenshots in a row: a window still being laid out under load shows fewer.
            found = [self.watch_bands(st.shot()) for _ in range(2)]
            if not found[0] or len(found[0]) != len(found[1]):
                raise Failure('Watch 1 is not drawn, or not yet settled: %s' % found)
            return len(found[0])
        self.before = eventually(empty_watch)

        say('opening basic_c.c with a breakpoint on line %d (forwarded command lines), adding the watches p and '
            'total (the control pipe)' % line)
        self.forward('event 200', 'open-file', windows_path(SOURCE), str(line))
        self.forward('event 602', 'add-breakpoint-at-file', windows_path(SOURCE), str(line))
        pipe(st, 'ADD_WATCH', '1', 'p', '')
        pipe(st, 'ADD_WATCH', '1', 'total', '')

        def source_with_breakpoint(image):
            found = discs(image, self.screen.source)
            if [look for _, look in found] != ['enabled']:
                raise Failure('expected one breakpoint disc in the source view: %s' % found)
            self.watch_rows(image, 2)  # p and total
        self.keep('1-source.png', 'basic_c.c open with a breakpoint on the loop\'s line (forwarded command '
                  'lines) and the watches p and total (the control pipe), before the run', source_with_breakpoint)

        say('F5: running to the breakpoint; expanding p in Watch 1, the Call Stack in front')
        st.run_to_stop('line=%d ' % line)
        # Expand p: a click on its row gives Watch 1 the keyboard, Right opens the structure.
        bands = eventually(lambda: self.watch_rows(st.shot(), 2))
        time.sleep(0.6)  # apart from an earlier click, which would make this one a double click
        st.click(self.watch.x0 + 60, (bands[0][0] + bands[0][1]) // 2)
        st.keys('right')
        st.keys('ctrl+l', 'ctrl+c')  # the Call Stack in front of the lower right area

        def first_stop(image):
            self.arrows(image)
            self.watch_rows(image, 4)  # p's members x and y below it
            self.lines_below_right(image, 1)
        self.keep('2-breakpoint.png', 'F5: stopped at the breakpoint; Watch 1 shows p expanded and total = 0, '
                  'the Call Stack main with its parameters, the disassembly beside the source', first_stop)

        say('F5: the next pass of the loop')
        st.continue_to_stop('line=%d ' % line)

        def changed(image):
            self.arrows(image)
            bands = self.watch_rows(image, 4)
            n = self.watch.changed_pixels(image, (bands[3][0] - 2, bands[3][1] + 2))
            if n < CHANGED_PIXELS:
                raise Failure('only %d pixels in the changed colour on the row of total' % n)
            if self.watch.changed_pixels(image, (bands[0][0] - 2, bands[2][1] + 2)) > 5:
                raise Failure('p, which did not change, shows as changed')
        stopped = self.keep('3-changed.png', 'F5: the next pass of the loop; total changed to 10 and shows in the '
                            'changed colour', changed)

        # Into add_points, then past its prologue to the first line, where its parameters can be read.
        say('F11 and F10: into add_points')
        st.keys('f11')
        st.wait_event('event 200', 'reason=9')
        st.wait_stopped()
        st.keys('f10')
        st.wait_event('event 200', 'reason=8')
        st.wait_stopped()

        def stepped_in(image):
            self.arrows(image)
            self.lines_below_right(image, 2)  # add_points and main
        self.keep('4-step-into.png', 'F11 and F10: into add_points, on its first line; the Call Stack shows it '
                  'with its parameters a and b above main', stepped_in)

        say('the breakpoint removed, F5: the program runs to its end')
        pipe(st, 'DELETE_ALL_BREAKPOINTS')
        st.keys('f5')
        exited = st.wait_event('event 100')
        if not exited.rstrip().endswith('exit_code=0'):
            raise Failure('the sample ended otherwise than with 0: %s' % exited)
        def output(image):
            self.lines_below_right(image, 2)

        # The Output in front of the lower right area. The ended program's console goes away after its exit
        # event, at its own pace, and may take the keyboard from the window on its way: the chord is sent
        # again until the Output shows (sending it again changes nothing once it does).
        for attempt in range(3):
            st.keys('ctrl+l', 'ctrl+o')
            try:
                eventually(lambda: output(st.shot()), 10.0)
                break
            except Failure:
                if attempt == 2:
                    raise
        self.keep('5-exited.png', 'F5 without the breakpoint: the program ran to its end; the Output shows its '
                  'debug output and exit code', output)
        if readme:
            shutil.copy(stopped, readme)
        if st.close() != 0:
            raise Failure('Kestrune did not end with 0 after the window was closed')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--readme')
    args = parser.parse_args()
    window_test.CHECK_NAME = 'window_session'
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        if old.endswith('.png'):
            os.remove(os.path.join(out, old))
    s = window_test.Session(os.path.abspath(args.build))
    run = Run(s, out)
    try:
        run.session(args.readme and os.path.abspath(args.readme))
    except Failure as e:
        last = os.path.join(s.tmp, 'shot.png')
        if os.path.exists(last):
            shutil.copy(last, os.path.join(out, 'failed.png'))
        print('The window session failed: %s (the last screenshot: %s)' % (e, os.path.join(out, 'failed.png')))
        log = os.path.join(s.settings, 'app.log')
        if os.path.exists(log):
            with open(log, errors='replace') as f:
                print('The end of Kestrune\'s log:\n' + ''.join(f.readlines()[-40:]))
        return 1
    finally:
        s.end()
    print('Screenshots of the session:')
    for path, caption in run.shots:
        print('  %s' % path)
        print('      %s' % caption)
    return 0


if __name__ == '__main__':
    sys.exit(main())

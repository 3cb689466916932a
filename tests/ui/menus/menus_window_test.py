#!/usr/bin/env python3
"""End-to-end checks of the menus and dialogs in Kestrune's window under Wine and Xvfb, through real keys and
clicks: starting, restarting and stopping a target with the Control keys, attaching through the attach dialog
and detaching, saving a layout and restoring the default one from the Window menu, and the recent-sessions list
of the Session menu. Menu items are found on screenshots: the menu bar's words, and the text rows a menu adds
to the screen when it opens.

Usage: menus_window_test.py --build BUILD_DIR CHECK
"""
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'app', 'window'))
import window_test as wt  # noqa: E402  (the window checks' session, screenshots and event listener)

Failure = wt.Failure


def luma(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


def clusters(flags, min_size=1, max_gap=0):
    """Runs of True in a list of flags as (start, end) pairs, joining runs split by at most max_gap Falses."""
    runs = []
    start = None
    gap = 0
    for i, f in enumerate(flags + [False] * (max_gap + 1)):
        if f:
            if start is None:
                start = i
            gap = 0
            end = i + 1
        elif start is not None:
            gap += 1
            if gap > max_gap:
                if end - start >= min_size:
                    runs.append((start, end))
                start = None
    return runs


class Screen:
    """Finds the menus' items on screenshots of the client area."""

    def __init__(self, s, client):
        self.s = s
        self.client = client

    def shot(self):
        return self.s.screenshot(self.client)

    def bar_height(self, image):
        rows = 0
        for row in image:
            if wt.near(wt.dominant(row[: len(row) // 2]), wt.MENU_BAR_BG):
                rows += 1
            elif rows:
                break
        if rows < 10:
            raise Failure('no menu bar (%d rows)' % rows)
        return rows

    def menu_headers(self, image):
        """The menu bar's words, left to right, as (left, right) columns: Session, Source File, Control, ..."""
        h = self.bar_height(image)
        cols = [any(luma(image[y][x]) > 150 for y in range(2, h - 2)) for x in range(self.client['w'])]
        words = clusters(cols, 3, 9)
        if len(words) < 5:
            raise Failure('menu bar words: %s' % words)
        return words, h

    def click(self, x, y):
        self.s.wintool('click', str(int(x)), str(int(y)))

    def steady_shot(self):
        """A screenshot the window has finished drawing: the same twice in a row (a window opened by a key
        just before can still come a frame later, and would be read as part of a menu)."""
        image = self.shot()
        if self.shot() != image:
            raise Failure('the window is still drawing')
        return image

    def open_menu(self, index):
        """Clicks the index-th menu of the bar. Returns the text rows (top, bottom) and the columns the menu
        added to the screen, the screenshot with the menu open, and the one before."""
        def drawn():
            image = self.steady_shot()
            return image, self.menu_headers(image)
        # A loaded machine may draw the first frames late.
        before, (words, h) = wt.eventually(drawn)
        self.click((words[index][0] + words[index][1]) // 2, h // 2)
        rows, cols, after = self.added_rows(before, h)
        return rows, cols, after, before

    def added_rows(self, before, top, min_x=0, wait=15.0):
        """The text rows that differ from the screenshot before, below top and right of min_x."""
        def rows():
            after = self.steady_shot()
            changed = [[x >= min_x and after[y][x] != before[y][x] and luma(after[y][x]) > 70
                        for x in range(self.client['w'])] for y in range(len(after))]
            flags = [y > top and any(changed[y]) for y in range(len(after))]
            text_rows = clusters(flags, 5)
            if not text_rows:
                raise Failure('nothing opened')
            xs = [x for y0, y1 in text_rows for y in range(y0, y1) for x in range(self.client['w']) if changed[y][x]]
            return text_rows, (min(xs), max(xs)), after
        return wt.eventually(rows, wait)


def label_rows(image, top, x0, x1):
    """The text rows (top, bottom) below top whose text lies between the columns x0 and x1."""
    flags = [y > top and any(luma(p) > 70 for p in image[y][x0:x1]) for y in range(len(image))]
    return clusters(flags, 5)


def centre(run):
    return (run[0] + run[1]) // 2


def write_session_file(path):
    """A session file that ends after its breakpoints (an older file): one empty configuration, nothing open."""
    with open(path, 'wb') as f:
        f.write(b'KSTR' + struct.pack('<5I', 0, 0, 0, 0, 0))


def check_run_keys(s):
    """F5 starts, Ctrl+Shift+F5 restarts, Shift+F5 stops; the status text ends grey, "Program terminated by the
    debugger", not in the green of a clean exit: the exit code 0 is the one the debugger gave the program."""
    server = wt.server_name()
    s.start(extra_args=['--servername', server, s.windows_build_path('targets', 'ctl_program.exe'), 'loop', '60000'])
    client = s.find_window()
    events = s.listen(server)
    wt.settle(1.0)
    s.wintool('keys', 'f5')
    _, started = events.wait_for('event 101', 30)
    # The target is under way before it is restarted.
    events.wait_for('event 800', 30)
    wt.settle(1.0)
    s.wintool('keys', 'ctrl+shift+f5')
    events.wait_for('event 100', 30)

    def relaunched():
        launches = [line for _, line in events.lines if line.startswith('event 101')]
        if len(launches) < 2:
            raise Failure('no second launch: %s' % [l for _, l in events.lines])
        if launches[1] == started:
            raise Failure('the restart launched the same process: %s' % launches)
    wt.eventually(relaunched)
    wt.settle(1.0)
    s.wintool('keys', 'shift+f5')

    def two_exits():
        exits = [line for _, line in events.lines if line.startswith('event 100')]
        if len(exits) < 2:
            raise Failure('the target did not end: %s' % [l for _, l in events.lines])
    wt.eventually(two_exits)

    def terminated_grey():
        image = s.screenshot(client)
        bar = (0, 0, client['w'], 20)
        grey, green = wt.count_near(image, (110, 110, 110), 6, bar), wt.count_near(image, (40, 202, 0), 12, bar)
        if grey < 500 or green > 50:
            raise Failure('menu bar status: %d grey and %d green pixels, not "Program terminated by the debugger"'
                          % (grey, green))
    wt.eventually(terminated_grey)
    s.keep_shot()


def check_attach_detach(s):
    """Shift+F6 opens the attach dialog; the helper's name typed into the filter and Enter attach to it; Shift+F6
    detaches, and the helper lives on."""
    server = wt.server_name()
    name = 'menusattach%d' % os.getpid()
    copy = os.path.join(s.tmp, name + '.exe')
    with open(os.path.join(s.build, 'targets', 'ctl_program.exe'), 'rb') as src, open(copy, 'wb') as dst:
        dst.write(src.read())
    # Alive for two minutes: on a loaded machine finding the window alone can take half a minute, and a helper
    # that has ended by the time Enter attaches makes the attach fail (it is ended with the check).
    helper = subprocess.Popen(['wine', copy, 'loop', '120000'], env=s.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    s.others.append(helper)
    s.start(extra_args=['--servername', server])
    s.find_window()
    events = s.listen(server)
    wt.settle(2.0)
    s.wintool('keys', 'shift+f6')
    wt.settle(1.5)
    s.wintool('keys', *list(name))
    wt.settle(1.0)
    s.wintool('keys', 'enter')
    _, attached = events.wait_for('event 102', 30)
    wt.settle(3.0)
    s.wintool('keys', 'shift+f6')
    wt.settle(3.0)
    s.screenshot(s.find_window())
    events.wait_for('event 103', 30)
    wt.settle(2.0)
    if helper.poll() is not None:
        raise Failure('the helper ended when the debugger let go of it (%s)' % helper.returncode)
    print('attached: %s' % attached)


def check_save_and_restore_layout(s):
    """Window > Save Layout > Save writes layout0.Layout0.ini; Restore Default Layout hides the Registers window
    that Ctrl+L, Ctrl+R showed."""
    s.start()
    client = s.find_window()
    screen = Screen(s, client)
    wt.settle(1.5)
    rows, cols, window_menu, _ = screen.open_menu(3)  # Window
    # Threads, Modules, Watch 1, Memory 1, Registers, Call Stack, Breakpoints, Output, Disassembly, More, Style,
    # Save Layout, Restore Default Layout.
    if len(rows) != 13:
        raise Failure('the Window menu has %d rows: %s' % (len(rows), rows))
    screen.click(cols[0] + 20, centre(rows[11]))
    h = screen.bar_height(window_menu)
    # The submenu opens to the right of the menu.
    sub_rows, sub_cols, _ = screen.added_rows(window_menu, h, cols[1] + 2)
    save_x = sub_cols[0] + 8
    screen.click(save_x, centre(sub_rows[0]))
    path = os.path.join(s.settings, 'layout0.Layout0.ini')

    def saved():
        if not os.path.exists(path):
            raise Failure('no %s' % path)
    wt.eventually(saved)
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8', 'replace')
    if '[Kestrune][Style]' in text or '[Kestrune][OutputWindow]' not in text:
        raise Failure('the layout file holds: %s' % text[:400])
    s.wintool('keys', 'escape')
    wt.settle(1.0)

    s.wintool('keys', 'ctrl+l', 'ctrl+r')
    wt.settle(1.0)
    rows, cols, _, _ = screen.open_menu(3)
    # The saved layout is offered before Restore Default Layout now.
    if len(rows) != 14:
        raise Failure('the Window menu has %d rows after the save: %s' % (len(rows), rows))
    screen.click(cols[0] + 20, centre(rows[-1]))
    wt.settle(1.5)
    if s.close() != 0:
        raise Failure('bad exit code')
    text = wt.read_ini(s)
    if wt.ini_value(text, 'RegistersWindow', 'ShowWnd') != '0':
        raise Failure('Restore Default Layout left the Registers window shown')


def check_recent_sessions(s):
    """Session > Recent lists the sessions most recent first; one that cannot be opened is removed with Yes, and
    opening one loads it (the title names it) and moves it to the head of the list."""
    a = os.path.join(s.tmp, 'alpha.kstr')
    b = os.path.join(s.tmp, 'beta.kstr')
    gone = os.path.join(s.tmp, 'gone.kstr')
    write_session_file(a)
    write_session_file(b)
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][RecentFiles]\n%s\n%s\n%s\n\n' % (s.windows_path(gone), s.windows_path(b),
                                                          s.windows_path(a)))
    s.start()
    s.find_window()
    # Room for the whole menu with its recent list, so that it opens where it is and stays there.
    s.wintool('resize', '1200', '780')
    client = s.find_window()
    screen = Screen(s, client)
    wt.settle(1.5)
    rows, cols, menu, _ = screen.open_menu(0)  # Session
    h = screen.bar_height(menu)
    labels = (cols[0] + 2, cols[0] + 300)
    # New, Open..., Save..., Save As..., Auto Save, Open Last Session on Startup, Recent, ...
    rows = label_rows(menu, h, *labels)
    screen.click(cols[0] + 40, centre(rows[6]))
    # The header's three entries and Clear follow it: gone, beta, alpha, Clear.

    wt.settle(1.5)
    rows = label_rows(screen.shot(), h, *labels)
    box = subprocess.Popen(['wine', os.path.join(s.build, 'tools', 'wintool.exe'), 'dismiss', '30000', 'yes'],
                           env=s.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    s.others.append(box)
    screen.click(cols[0] + 40, centre(rows[7]))
    out, _ = box.communicate(timeout=60)
    question = out.decode('utf-8', 'replace')
    if 'could not be opened. Would you like to remove it from the recent list?' not in question:
        raise Failure('no removal question: %r' % question)
    wt.settle(1.0)
    _, cols, menu, _ = screen.open_menu(0)
    # Recent stays open: beta and alpha follow it, then Clear.
    rows = label_rows(menu, h, *labels)
    screen.click(cols[0] + 40, centre(rows[8]))

    def titled():
        title = s.find_window()['title']
        if not title.startswith('alpha.kstr'):
            raise Failure('title %r' % title)
    wt.eventually(titled)
    if s.close() != 0:
        raise Failure('bad exit code')
    text = wt.read_ini(s)
    listed = text.split('[Kestrune][RecentFiles]\n')[1].split('\n\n')[0].splitlines()
    expected = [s.windows_path(a), s.windows_path(b)]
    if [l.lower() for l in listed] != [e.lower() for e in expected]:
        raise Failure('recent sessions at exit: %s, expected %s' % (listed, expected))


CHECKS = {
    'run_keys': check_run_keys,
    'attach_detach': check_attach_detach,
    'save_and_restore_layout': check_save_and_restore_layout,
    'recent_sessions': check_recent_sessions,
}


if __name__ == '__main__':
    sys.exit(wt.run_checks(CHECKS, 'menus_'))

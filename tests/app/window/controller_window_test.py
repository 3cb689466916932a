#!/usr/bin/env python3
"""End-to-end checks of the debugging session in Kestrune's real window under Wine and Xvfb: the source tabs of a
session saved, closed and opened again in a new instance come back in their order with the same one in front
(read from the tab strip of screenshots, whose tabs differ in width by their files' names, and from the control
pipe). (The status of a program that Shift+F5 ended is checked by tests/ui/menus' run_keys.)

Usage: controller_window_test.py --build BUILD_DIR CHECK
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402
from window_test import Failure, TITLE_BG_ACTIVE, TAB_ACTIVE, eventually, near, tab_runs  # noqa: E402
from stopped_session import ROOT, write_settings  # noqa: E402

# Three sources whose names differ in length, opened in this order; their tabs' widths tell them apart.
SOURCES = [os.path.join(ROOT, 'tests', 'targets', *parts) for parts in
           (('controller', 'ctl_edges.c'), ('kdrive', 'kdrive_session.c'), ('controller', 'ctl_program.c'))]
FRONT = 1  # the file brought to the front before the save: the middle tab


def pipe(s, server, *args):
    status, text, _ = s.kpipe(server, '--timeout', '10000', *args)
    if status != 0:
        raise Failure('kpipe %s: exit %d: %s' % (args, status, text))
    return text


def open_paths(s, server):
    """The open files as the control pipe lists them (from the oldest opened)."""
    return re.findall(r'path "([^"]*)"', pipe(s, server, 'GET_OPEN_FILES'))


def current_path(s, server):
    found = re.search(r'path "([^"]*)"', pipe(s, server, 'GET_CURRENT_FILE'))
    return found.group(1).replace('\\\\', '\\') if found else ''


def source_tabs(s, client):
    """The source area's tabs from left to right as (width, selected): the tab strip in the focused area's
    title colour at the top of the window."""
    image = s.screenshot(client)
    rows = [y for y in range(client['h'] // 2)
            if sum(near(p, TITLE_BG_ACTIVE) for p in image[y][:client['w'] // 2]) > client['w'] // 8]
    if not rows:
        raise Failure('no focused tab strip in the upper half')
    y = rows[0] + 3
    # Narrower runs are the tab-list button, wider ones the strip beyond the source area.
    runs = [r for r in tab_runs(image[y], TITLE_BG_ACTIVE) if 40 < r[1] - r[0] < 400]
    tabs = [(r[1] - r[0], sum(near(p, TAB_ACTIVE, 12) for p in image[y][r[0]:r[1]]) > (r[1] - r[0]) // 2)
            for r in runs]
    if len(tabs) != len(SOURCES) or sum(1 for _, selected in tabs if selected) != 1:
        raise Failure('expected %d source tabs with one in front, found %s at row %d' % (len(SOURCES), tabs, y))
    return tabs


def same_tabs(a, b):
    return len(a) == len(b) and all(abs(x[0] - y[0]) <= 3 and x[1] == y[1] for x, y in zip(a, b))


def check_session_tabs(s):
    server = window_test.server_name()
    write_settings(s)
    s.start(extra_args=['--servername', server])
    client = s.find_window()
    for i, path in enumerate(SOURCES):
        def opened(count=i + 1):
            paths = open_paths(s, server)
            if len(paths) != count:
                raise Failure('files open: %s' % paths)
        # A forward that comes while the instance is still starting up can go unanswered under load.
        for attempt in range(3):
            s.forward('open-file', s.windows_path(path), '1')
            try:
                eventually(opened, 15)
                break
            except Failure:
                if attempt == 2:
                    raise
    front = s.windows_path(SOURCES[FRONT])
    pipe(s, server, 'GOTO_FILE_AT_LINE', front, '3')

    def front_shown():
        if current_path(s, server).lower() != front.lower():
            raise Failure('the file in front is %r' % current_path(s, server))
        tabs = source_tabs(s, client)
        if not tabs[FRONT][1]:
            raise Failure('the middle tab is not the one in front: %s' % tabs)
        return tabs
    before = eventually(front_shown)
    widths = [w for w, _ in before]
    if not widths[0] < widths[2] < widths[1]:
        raise Failure('the tabs are not in the order they were opened: %s' % before)
    s.keep_shot('saved')

    session = os.path.join(s.tmp, 'tabs.kstr')
    if 'status 1' not in pipe(s, server, 'SAVE_AS_SESSION', s.windows_path(session)):
        raise Failure('the session was not saved')
    pipe(s, server, 'EXIT_DEBUGGER', '1', '2')
    s.wait_exit()

    s.start(extra_args=['--servername', server, s.windows_path(session)])
    client = s.find_window()

    def reopened():
        tabs = source_tabs(s, client)
        if not same_tabs(tabs, before):
            raise Failure('the tabs came back as %s, not as %s' % (tabs, before))
        if current_path(s, server).lower() != front.lower():
            raise Failure('the file in front is %r, not %r' % (current_path(s, server), front))
    eventually(reopened)
    s.keep_shot('reopened')


CHECKS = {
    'session_tabs': check_session_tabs,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'controller_'))

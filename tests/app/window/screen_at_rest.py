"""Reads of the whole screen of a window check: screenshots, their differences, the screen at rest, and whether
a change reaches the screen with no input after it (Kestrune draws frames only after a change)."""
import os
import re
import shutil
import subprocess
import time

import window_test
from window_test import Failure

IMPORT = '/usr/bin/import'
CONVERT = '/usr/bin/convert'
COMPARE = '/usr/bin/compare'
# Pixels two pictures of a screen at rest may differ in: a text field's caret (a line of one text's height).
CARET_PIXELS = 40


def grab_screen(s, path):
    subprocess.run([IMPORT, '-display', s.env['DISPLAY'], '-window', 'root', path], env=s.env, check=True)


def keep_file(path, name):
    """A copy of a screenshot as <check>-<name>.png, when screenshots are kept."""
    keep = os.environ.get('KESTRUNE_SCREENSHOT_DIR')
    if keep:
        os.makedirs(keep, exist_ok=True)
        shutil.copy(path, os.path.join(keep, '%s-%s.png' % (window_test.CHECK_NAME, name)))


def keep_screen(s, name):
    """The whole screen (the window and the dialogs over it) under the check's name, when screenshots are
    kept."""
    keep = os.environ.get('KESTRUNE_SCREENSHOT_DIR')
    if keep:
        os.makedirs(keep, exist_ok=True)
        grab_screen(s, os.path.join(keep, '%s-%s.png' % (window_test.CHECK_NAME, name)))


def frame_pixels(s, region):
    """The pixels of the focus frame's yellow within a region (x, y, w, h) of the screen."""
    shot = os.path.join(s.tmp, 'region.png')
    grab_screen(s, shot)
    x, y, w, h = region
    raw = subprocess.run([CONVERT, shot, '-crop', '%dx%d+%d+%d' % (w, h, x, y), '+repage', '-depth', '8', 'rgb:-'],
                         stdout=subprocess.PIPE, check=True).stdout
    return sum(1 for r, g, b in zip(raw[0::3], raw[1::3], raw[2::3]) if r >= 239 and g >= 239 and b <= 16)


def pixels_differing(a, b):
    """The number of pixels that differ between two screenshots of the screen."""
    out = subprocess.run([COMPARE, '-metric', 'AE', a, b, 'null:'], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    if out.returncode not in (0, 1):
        raise Failure('compare failed: %s' % out.stderr.decode('utf-8', 'replace'))
    return int(float(out.stderr.split()[0]))


def settled_screen(s, name, quiet):
    """Screenshots of the screen until it has not changed for quiet seconds; the path of the last one (the
    next call with the same name writes over it)."""
    paths = [os.path.join(s.tmp, '%s-%d.png' % (name, i)) for i in (0, 1)]
    grab_screen(s, paths[0])
    since = time.time()
    end = since + 60
    i = 0
    while time.time() - since < quiet:
        if time.time() > end:
            raise Failure('the screen did not come to rest within 60 s')
        time.sleep(0.2)
        grab_screen(s, paths[1 - i])
        if pixels_differing(paths[i], paths[1 - i]):
            since = time.time()
        i = 1 - i
    return paths[i]


def change_shown(s, what, send, redraw, quiet):
    """Makes a change (send() makes it: keys) and checks that it reaches the screen with no input after it:
    the screen changes from the picture at rest before it (within a bound), comes to rest again (unchanged for
    quiet seconds), and a redraw then (redraw() asks the window for frames that change nothing: a pipe
    request) leaves it as it is. A window that drew the change only at the next input shows no change, or the
    change of an earlier frame, until the redraw. The picture at rest after the change is kept as
    <check>-<what>.png when screenshots are kept; its path is returned (a file of its own)."""
    name = re.sub(r'[^A-Za-z0-9]+', '-', what).strip('-').lower()
    before = settled_screen(s, 'before', quiet)
    send()
    changed = os.path.join(s.tmp, 'changed.png')
    end = time.time() + 30
    while True:
        grab_screen(s, changed)
        if pixels_differing(before, changed):
            break
        if time.time() > end:
            keep_file(changed, name + '-unchanged')
            raise Failure('%s: the screen did not change within 30 s, with no input after it' % what)
        time.sleep(0.2)
    at_rest = os.path.join(s.tmp, 'shown-%s.png' % name)
    shutil.copy(settled_screen(s, 'shown', quiet), at_rest)
    keep_file(at_rest, name)
    redraw()
    after = settled_screen(s, 'redrawn', quiet)
    n = pixels_differing(at_rest, after)
    if n > CARET_PIXELS:
        keep_file(after, name + '-after-redraw')
        raise Failure('%s: %d pixels changed when the window drew again with no input: the screen was a step '
                      'behind' % (what, n))
    return at_rest

"""What the checks of the code and watch windows share: Kestrune started on a debuggee with its pipes, a
stop reached through a forwarded breakpoint, the events taken in order, and the shapes the checks look for
in a screenshot (discs, the stop arrow). Built on window_test.Session, which owns the processes, the display
and the screenshots."""
import os
import re
import time

import window_test
from window_test import Failure, near, near_columns, text_bands  # noqa: F401 (text_bands for the checks)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'
# Pixel sizes of the two fonts the checks set: the geometry of menus and rows follows from them.
UI_FONT_PX = 14
TEXT_FONT_PX = 15

# Colours of the code windows' gutter (8-bit sRGB).
STOP_ARROW = (255, 216, 55)
DISC_RED = (255, 0, 0)
DISC_WHITE = (255, 255, 255)
# The control pipe's target state of a stopped target.
STATE_STOPPED = 2


def source_line(path, marker):
    """The 1-based line of the comment '// @marker' in a debuggee's source."""
    wanted = '// @' + marker
    with open(path, 'rb') as f:
        for number, raw in enumerate(f.read().decode('utf-8', 'replace').splitlines(), 1):
            if raw.rstrip().endswith(wanted):
                return number
    raise Failure('no marker %s in %s' % (marker, path))


def line_count(path):
    with open(path, 'rb') as f:
        return len(f.read().decode('utf-8', 'replace').splitlines())


def write_settings(s, extra=''):
    """The whole screen for the window and monospace fonts of known sizes, plus the check's own sections."""
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][WindowPos]\nx=0\ny=0\nw=1280\nh=800\nM=0\n\n')
        if os.path.exists(FONT):
            font = s.windows_path(FONT)
            f.write('[Kestrune][Style]\nUiFontName=%s\nUiFontSizePx=%d\nTextFontName=%s\nTextFontSizePx=%d\n\n'
                    % (font, UI_FONT_PX, font, TEXT_FONT_PX))
        f.write(extra)


def hide_consoles(s):
    """Hides the debuggee's console once it has come."""
    # A debuggee's console opens over the main window on a display without a window manager, and takes
    # the keyboard when it comes: a key sent meanwhile is lost, or loses its Shift half-way (the main
    # window releases the keys it holds when the focus goes). On a loaded machine it can come later than
    # the five seconds once waited here: it is waited for with a hang's bound.
    deadline = time.time() + 60
    while True:
        status, text = s.wintool('hide-consoles')
        if 'hidden=0' not in text or time.time() > deadline:
            return
        time.sleep(0.2)


class Stopped:
    """Kestrune on one debuggee (or none), its events pipe listened to, and the pipe client for requests."""

    def __init__(self, s, exe, settings_extra='', program='app/kestrune.exe', fault=None, fresh_args=None):
        """exe: the debuggee (none when None); program and fault: the Kestrune to start, as Session.start.
        fresh_args: Kestrune's arguments after the pipe's name (in place of exe) on a fresh settings folder, as
        a first start has it (the window's placement and fonts are then the program's own defaults)."""
        self.s = s
        self.server = window_test.server_name()
        if fresh_args is None:
            write_settings(s, settings_extra)
        debuggee = [s.windows_build_path('targets', exe)] if exe else []
        s.start(program, fault=fault, extra_args=['--servername', self.server] + (fresh_args or debuggee))
        self.client = s.find_window()
        self.events = s.listen(self.server)
        self.seen = 0  # events before this index were consumed by wait_event

    def wait_event(self, prefix, *parts, seconds=60.0):
        """The next event after those already taken that begins with prefix and holds every part."""
        end = time.time() + seconds
        while time.time() < end:
            with self.events.lock:
                lines = [line for _, line in self.events.lines]
            for i in range(self.seen, len(lines)):
                if lines[i].startswith(prefix) and all(p in lines[i] for p in parts):
                    self.seen = i + 1
                    return lines[i]
            time.sleep(0.05)
        with self.events.lock:
            lines = [line for _, line in self.events.lines]
        raise Failure('no event %r with %s; events after the last taken: %s' % (prefix, parts, lines[self.seen:]))

    def events_since(self, prefix):
        """The events beginning with prefix that came after the last one taken, taking them all."""
        with self.events.lock:
            lines = [line for _, line in self.events.lines]
        found = [line for line in lines[self.seen:] if line.startswith(prefix)]
        self.seen = len(lines)
        return found

    def keys(self, *keys):
        self.s.wintool('keys', *keys)

    def type_text(self, text):
        self.s.wintool('type', text)

    def click(self, x, y, how=None):
        args = ['click', str(int(x)), str(int(y))]
        if how:
            args.append(how)
        self.s.wintool(*args)

    def hide_consoles(self):
        hide_consoles(self.s)

    def close(self):
        """Closes the window, declining to save the session the check changed; the exit code."""
        self.s.wintool('close')
        self.s.wintool('dismiss', '10000', 'no')
        return self.s.wait_exit()

    def shot(self):
        return self.s.screenshot(self.client)

    def stop_at_breakpoint(self, source, line):
        """A breakpoint forwarded to the instance at source:line, then F5 until the target stops there."""
        # A forward that comes while the instance is still starting up can go unanswered under load; a
        # breakpoint forwarded twice to the same line stays one.
        for attempt in range(3):
            self.s.forward('add-breakpoint-at-file', self.s.windows_path(source), str(line))
            try:
                self.wait_event('event 602', seconds=20)
                break
            except Failure:
                if attempt == 2:
                    raise
        self.run_to_stop('line=%d ' % line)

    def target_state(self):
        """The session's target state as the control pipe reports it: 1 none, 2 stopped, 3 running; 0 when
        there was no answer."""
        status, text, _ = self.s.kpipe(self.server, '--timeout', '10000', 'GET_TARGET_STATE')
        found = re.search(r'\bstate (\d+)', text)
        return int(found.group(1)) if status == 0 and found else 0

    def wait_stopped(self, seconds=60.0):
        """Asks the control pipe until the target reads as stopped twice in a row. The window answers the
        pipe after a frame, so the second answer comes after a frame drawn with the stop's marks."""
        end = time.time() + seconds
        seen = []
        while time.time() < end:
            seen.append(self.target_state())
            if seen[-2:] == [STATE_STOPPED, STATE_STOPPED]:
                return
        raise Failure('the target did not read as stopped; states seen: %s' % seen)

    def run_to_stop(self, *parts):
        """F5 before a run: the target starts (event 101) and stops where the event 200 holds every part."""
        self.keys('f5')
        self.wait_event('event 101')
        self.wait_event('event 200', *parts)
        self.hide_consoles()
        self.wait_stopped()

    def continue_to_stop(self, *parts):
        """F5 while stopped: the next stop whose event 200 holds every part."""
        self.keys('f5')
        self.wait_event('event 200', *parts)
        self.wait_stopped()


# --- shapes in a screenshot ---------------------------------------------------------------------------

class Blob:
    """A connected set of pixels: its bounding box and size."""

    def __init__(self, points):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.x0, self.x1, self.y0, self.y1 = min(xs), max(xs), min(ys), max(ys)
        self.count = len(points)

    @property
    def cx(self):
        return (self.x0 + self.x1) / 2.0

    @property
    def cy(self):
        return (self.y0 + self.y1) / 2.0

    def __repr__(self):
        return 'Blob(%d..%d, %d..%d, %d px)' % (self.x0, self.x1, self.y0, self.y1, self.count)


def blobs(image, colour, tolerance=40, minimum=6, region=None):
    """The connected groups of pixels near colour (8-neighbourhood), largest first."""
    x0, y0, x1, y1 = region or (0, 0, len(image[0]), len(image))
    hits = set()
    for y in range(y0, y1):
        hits.update((x, y) for x in near_columns(image[y], colour, tolerance, x0, x1))
    found = []
    while hits:
        seed = hits.pop()
        group, stack = [seed], [seed]
        while stack:
            x, y = stack.pop()
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    n = (x + dx, y + dy)
                    if n in hits:
                        hits.remove(n)
                        group.append(n)
                        stack.append(n)
        if len(group) >= minimum:
            found.append(Blob(group))
    found.sort(key=lambda b: -b.count)
    return found


def stop_arrows(image, region=None):
    """The stop arrows: blobs of the stop colour wider than high. The run-to target's disc has the same
    colour but is round; it shows while the target runs to a row, and for a frame or two after the stop
    while the window has not yet taken the stop's events."""
    return [b for b in blobs(image, STOP_ARROW, 40, 12, region) if (b.x1 - b.x0 + 1) > 1.25 * (b.y1 - b.y0 + 1)]


def discs(image, region=None):
    """Breakpoint discs in the gutter, top to bottom, each with its look: 'enabled' (a red middle),
    'disabled' (a white disc; its red rim is thinner than a pixel) or 'other' (the middle covered, as by
    the stop arrow). A white disc counts only in the column of a red one, away from white text."""
    def round_enough(b):
        w, h = b.x1 - b.x0 + 1, b.y1 - b.y0 + 1
        return 5 <= w <= 24 and 5 <= h <= 24 and w <= 1.5 * h and h <= 1.5 * w
    out = []
    for b in blobs(image, DISC_RED, 60, 8, region):
        if not round_enough(b):
            continue
        middle = image[int(round(b.cy))][int(round(b.cx))]
        out.append((b, 'enabled' if near(middle, DISC_RED, 60) else 'other'))
    columns = [b.cx for b, _ in out]
    for b in blobs(image, DISC_WHITE, 30, 12, region):
        if round_enough(b) and any(abs(b.cx - x) <= 3 for x in columns):
            out.append((b, 'disabled'))
    out.sort(key=lambda d: d[0].cy)
    return out


def menu_item_y(click_y, index, separators_before=0):
    """The middle of a context menu's item: the menu opens at the click with 8 pixels of padding, its items
    are one UI line high, 4 pixels apart, and a separator takes one pixel and the spacing."""
    pitch = UI_FONT_PX + 4
    return click_y + 8 + index * pitch + separators_before * 5 + UI_FONT_PX // 2


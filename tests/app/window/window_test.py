#!/usr/bin/env python3
"""End-to-end checks of Kestrune's window under Wine and Xvfb: start-up and shut-down with the INI file, what
the window shows (screenshots checked with tolerances, never against golden images), the style from the INI,
resizing, mouse input, the idle loop's CPU use and how fast it wakes for a pipe request or a stop, a lost
device, start-up failures with their message boxes, keys, layouts, and a message box that must not let a second
frame start (forwarded commands and the pipes' commands: control_test.py).

Usage: window_test.py --build BUILD_DIR CHECK
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

CONVERT = '/usr/bin/convert'
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'
IMPORT = '/usr/bin/import'

# Colours of the dark style (8-bit sRGB).
MENU_BAR_BG = (36, 36, 36)        # MenuBarBg (0.14, 0.14, 0.14)
TITLE_BG_ACTIVE = (41, 74, 122)   # TitleBgActive (0.16, 0.29, 0.48)
TAB_ACTIVE = (112, 145, 191)      # TabActive as the program sets it (0.44, 0.57, 0.75)
TOLERANCE = 8


class Failure(Exception):
    pass


def near(pixel, colour, tolerance=TOLERANCE):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


class Session:
    """The processes of one check: an Xvfb when none is given, and the Kestrune under test."""

    def __init__(self, build):
        self.build = build
        self.tmp = tempfile.mkdtemp(prefix='kestrune-window-')
        self.settings = os.path.join(self.tmp, 'settings')
        os.makedirs(self.settings)
        self.env = dict(os.environ)
        # The display tests' own prefix: its desktop process is always started with the display.
        self.env['WINEPREFIX'] = os.environ.get('KESTRUNE_DISPLAY_WINEPREFIX') or os.path.join(build, 'wineprefix-display')
        self.env.setdefault('WINEDEBUG', '-all')
        self.env.setdefault('WINEDLLOVERRIDES', 'mscoree,mshtml=')
        self.xvfb = None
        if self.env.get('KESTRUNE_TEST_DISPLAY'):
            self.env['DISPLAY'] = self.env['KESTRUNE_TEST_DISPLAY']
        if not self.env.get('DISPLAY'):
            self.start_display()
        # A new prefix is made with the display: its desktop process keeps the display it started with.
        if not os.path.exists(os.path.join(self.env['WINEPREFIX'], 'system.reg')):
            subprocess.run(['wineboot', '-i'], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.app = None
        self.listeners = []
        self.others = []  # further processes the check started

    def start_display(self):
        for n in range(80, 90):
            if os.path.exists('/tmp/.X%d-lock' % n):
                continue
            self.xvfb = subprocess.Popen(['Xvfb', ':%d' % n, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.env['DISPLAY'] = ':%d' % n
            time.sleep(1)
            return
        raise Failure('no free display for Xvfb')

    def windows_path(self, path):
        return 'Z:' + path.replace('/', '\\')

    def start(self, exe='app/kestrune.exe', fault=None, extra_args=()):
        env = dict(self.env)
        if fault:
            env['KESTRUNE_TEST_FAULT'] = fault
        args = ['wine', os.path.join(self.build, exe), '--settings', self.windows_path(self.settings)]
        self.app = subprocess.Popen(args + list(extra_args), env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)

    def windows_build_path(self, *parts):
        return self.windows_path(os.path.join(self.build, *parts))

    def forward(self, *args):
        """Runs a second Kestrune with a command line, which it hands to the running one; the seconds it took."""
        start = time.time()
        out = subprocess.run(['wine', os.path.join(self.build, 'app', 'kestrune.exe')] + list(args), env=self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        if out.returncode != 0:
            raise Failure('the forwarding instance (%s) ended with %d' % (' '.join(args), out.returncode))
        return time.time() - start

    def hold_inactive(self, seconds):
        """A wintool that keeps another window active for the given seconds, once it has taken the focus."""
        holder = subprocess.Popen(['wine', os.path.join(self.build, 'tools', 'wintool.exe'), 'deactivate',
                                   str(seconds)], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        self.others.append(holder)
        if holder.stdout.readline().decode().strip() != 'active=0':
            raise Failure('the window stayed active')

    def kpipe(self, *args, timeout=60):
        """Runs kpipe once; returns its exit status, output and the seconds it took."""
        start = time.time()
        out = subprocess.run(['wine', os.path.join(self.build, 'tools', 'kpipe.exe')] + list(args), env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
        return out.returncode, out.stdout.decode('utf-8', 'replace'), time.time() - start

    def listen(self, server):
        listener = EventListener(self, server)
        self.listeners.append(listener)
        return listener

    def wintool(self, *args, timeout=60):
        out = subprocess.run(['wine', os.path.join(self.build, 'tools', 'wintool.exe')] + list(args), env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        text = out.stdout.decode('utf-8', 'replace')
        return out.returncode, text

    def clipboard(self, what):
        """The clipboard's text (wintool clipboard, its escapes undone); a failure names what was to be copied."""
        status, line = self.wintool('clipboard')
        text = line.strip()
        if status != 0 or not text.startswith('clipboard='):
            raise Failure('%s was not copied: %r' % (what, line))
        return re.sub(r'\\(.)', lambda m: {'n': '\n', 'r': '\r', '\\': '\\'}[m.group(1)], text[len('clipboard='):])

    def find_window(self):
        """The main window's client rectangle, title and process id. A wintool started while Kestrune itself is
        starting up now and then never comes back under load: it is ended and asked again."""
        text = ''
        for attempt in range(4):
            try:
                status, text = self.wintool('find', '15000', timeout=30)
            except subprocess.TimeoutExpired:
                settle(2.0)
                continue
            m = re.search(r'pid=(\d+) client=(-?\d+),(-?\d+),(\d+),(\d+) title=(.*)', text)
            if status == 0 and m:
                x, y, w, h = (int(v) for v in m.group(2, 3, 4, 5))
                return {'x': x, 'y': y, 'w': w, 'h': h, 'title': m.group(6).strip(), 'pid': int(m.group(1))}
            settle(2.0)
        raise Failure('the main window did not appear (wintool find printed %r)' % text)

    def wait_exit(self, seconds=30):
        try:
            return self.app.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure('Kestrune did not end within %d s' % seconds)

    def close(self):
        self.wintool('close')
        return self.wait_exit()

    def screenshot(self, client):
        """The client area's pixels as rows of (r, g, b)."""
        shot = os.path.join(self.tmp, 'shot.png')
        subprocess.run([IMPORT, '-display', self.env['DISPLAY'], '-window', 'root', shot], env=self.env, check=True)
        self.keep_shot()
        geometry = '%dx%d+%d+%d' % (client['w'], client['h'], client['x'], client['y'])
        raw = subprocess.run([CONVERT, shot, '-crop', geometry, '+repage', '-depth', '8', 'rgb:-'],
                             stdout=subprocess.PIPE, check=True).stdout
        stride = client['w'] * 3
        if len(raw) != stride * client['h']:
            raise Failure('the screenshot does not cover the window')
        rows = (raw[y * stride:(y + 1) * stride] for y in range(client['h']))
        return [list(zip(row[0::3], row[1::3], row[2::3])) for row in rows]

    def keep_shot(self, suffix=None):
        """Keeps the last screenshot under the check's name, and a suffix when given, in
        KESTRUNE_SCREENSHOT_DIR (when it is set)."""
        keep = os.environ.get('KESTRUNE_SCREENSHOT_DIR')
        shot = os.path.join(self.tmp, 'shot.png')
        if keep and os.path.exists(shot):
            os.makedirs(keep, exist_ok=True)
            name = CHECK_NAME + ('-' + suffix if suffix else '')
            shutil.copy(shot, os.path.join(keep, '%s.png' % name))

    def log_lines(self, name='app.log'):
        path = os.path.join(self.settings, name)
        if not os.path.exists(path):
            return []
        with open(path, 'rb') as f:
            return f.read().decode('utf-8', 'replace').splitlines()

    def end(self):
        for listener in self.listeners:
            listener.stop()
        for other in self.others:
            if other.poll() is None:
                other.kill()
                other.wait()
        if self.app and self.app.poll() is None:
            self.wintool('close')
            try:
                self.app.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(self.app.pid, signal.SIGKILL)
                self.app.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


class EventListener:
    """kpipe on the events pipe, its lines kept with the time each arrived."""

    def __init__(self, s, server):
        self.lines = []
        self.lock = threading.Lock()
        self.proc = None
        kpipe = os.path.join(s.build, 'tools', 'kpipe.exe')
        # The server may still be starting: connect again until kpipe is listening. kpipe stops listening
        # after its time-out passes without an event; on a loaded machine a check can spend minutes between
        # two events, so the time-out is longer than any check may run.
        end = time.time() + 30
        while True:
            self.proc = subprocess.Popen(['wine', kpipe, server, '--timeout', '900000', '--events'], env=s.env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
            first = self.proc.stdout.readline().decode('utf-8', 'replace').strip()
            if first == 'listening':
                break
            self.proc.wait()
            if time.time() > end:
                raise Failure('kpipe could not listen to the events pipe: %r' % first)
            time.sleep(0.5)
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        for raw in self.proc.stdout:
            with self.lock:
                self.lines.append((time.time(), raw.decode('utf-8', 'replace').strip()))

    def wait_for(self, prefix, seconds=60.0):
        """The first line beginning with prefix and the time it arrived."""
        end = time.time() + seconds
        while time.time() < end:
            with self.lock:
                for when, line in self.lines:
                    if line.startswith(prefix):
                        return when, line
            time.sleep(0.05)
        raise Failure('no event %r; events: %s' % (prefix, [l for _, l in self.lines]))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def settle(seconds=2.5):
    time.sleep(seconds)


def eventually(check, seconds=30.0):
    """Runs check until it passes; a loaded machine may take a while to draw. The last failure stands."""
    end = time.time() + seconds
    while True:
        try:
            return check()
        except Failure:
            if time.time() >= end:
                raise
            time.sleep(1.0)


def wait_for_log(s, text, seconds=30.0):
    def logged():
        if not any(text in line for line in s.log_lines()):
            raise Failure('no log line with %r: %s' % (text, s.log_lines()))
    eventually(logged, seconds)


def draw_until_logged(s, text, seconds=60.0):
    """Moves the mouse over the window until the log has a line with the text: the loop draws only when something
    changed, and a fault that comes at the N-th Present needs that many frames."""
    end = time.time() + seconds
    x = 0
    while not any(text in line for line in s.log_lines()):
        if time.time() >= end:
            raise Failure('no log line with %r: %s' % (text, s.log_lines()))
        try:
            s.wintool('move', str(100 + x), '100', timeout=30)
        except subprocess.TimeoutExpired:
            pass  # a Wine tool started under heavy load now and then never comes back
        x = (x + 37) % 400


def near_columns(row, colour, tolerance, x0, x1):
    """The x in [x0, x1) whose pixel of the row is near colour (near() unrolled: screenshots are large)."""
    r, g, b = colour
    lr, hr, lg, hg, lb, hb = r - tolerance, r + tolerance, g - tolerance, g + tolerance, b - tolerance, b + tolerance
    return [x for x in range(x0, x1) if lr <= row[x][0] <= hr and lg <= row[x][1] <= hg and lb <= row[x][2] <= hb]


def runs_of(flags, least):
    """The runs of consecutive true flags at least least long, as (first index, index after the last)."""
    runs, start = [], None
    for i, on in enumerate(list(flags) + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            if i - start >= least:
                runs.append((start, i))
            start = None
    return runs


def text_bands(image, region, bright=170, least=2):
    """The vertical extents of the lines of text in the region (x0, y0, x1, y1): rows with at least least
    pixels brighter than bright (a grey well above the backgrounds). A thin glyph alone on its line (a member
    x) has few pixels at full brightness."""
    x0, y0, x1, y1 = region
    flags = (sum(1 for p in image[y][x0:x1] if sum(p) > 3 * bright) >= least for y in range(y0, y1))
    return [(y0 + a, y0 + b) for a, b in runs_of(flags, 4)]


def count_near(image, colour, tolerance, region=None):
    """The number of pixels near colour, in the whole image or in the region (x0, y0, x1, y1)."""
    x0, y0, x1, y1 = region or (0, 0, len(image[0]), len(image))
    return sum(len(near_columns(row, colour, tolerance, x0, x1)) for row in image[y0:y1])


def dominant(pixels):
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    return max(counts.items(), key=lambda kv: kv[1])[0]


def check_menu_and_title_colours(image):
    colours = {p for row in image for p in row}
    if len(colours) < 30:
        raise Failure('the window looks uniform: %d colours' % len(colours))
    band = [p for row in image[3:14] for p in row[:len(row) // 2]]
    menu = dominant(band)
    if not near(menu, MENU_BAR_BG):
        raise Failure('menu bar colour %s, expected near %s' % (menu, MENU_BAR_BG))
    title = sum(1 for row in image for p in row if near(p, TITLE_BG_ACTIVE))
    if title < 300:
        raise Failure('only %d pixels in the active title colour %s' % (title, TITLE_BG_ACTIVE))


# --- checks ---------------------------------------------------------------------------------------------

def check_startup(s):
    s.start()
    client = s.find_window()
    if client['title'] != 'Untitled - Kestrune':
        raise Failure('title %r' % client['title'])
    lines = s.log_lines()
    if not lines or not re.fullmatch(r'\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] Starting Kestrune \d+\.\d+\.\d+\.\d+\.',
                                     lines[0]):
        raise Failure('first log line %r' % (lines[:1],))
    status = s.close()
    if status != 0:
        raise Failure('exit code %d after closing the window' % status)
    check_ini_sections(s)
    first_run_log = lines
    # A second start keeps the first run's log as app.old.log.
    s.start()
    s.find_window()
    if s.log_lines('app.old.log')[:1] != first_run_log[:1]:
        raise Failure('app.old.log does not hold the first run\'s log')
    if len(s.log_lines()) < 1:
        raise Failure('the second run has no log')
    if s.close() != 0:
        raise Failure('second run: bad exit code')


def check_render(s):
    s.start()
    client = s.find_window()
    eventually(lambda: check_menu_and_title_colours(s.screenshot(client)))


def check_resize(s):
    s.start()
    s.find_window()
    settle(1.5)
    status, text = s.wintool('resize', '800', '600')
    client = s.find_window()
    if abs(client['w'] - 800) > 16 or abs(client['h'] - 600) > 40:
        raise Failure('client %dx%d after resizing to 800x600' % (client['w'], client['h']))
    def resized_look():
        image = s.screenshot(client)
        check_menu_and_title_colours(image)
        right = image[8][client['w'] - 10]
        if not near(right, MENU_BAR_BG):
            raise Failure('the menu bar does not reach the right edge after the resize (%s)' % (right,))
    eventually(resized_look)
    if any('ResizeBuffer failed' in line for line in s.log_lines()):
        raise Failure('ResizeBuffers failed: ' + str(s.log_lines()))


def tab_runs(row, strip):
    """Runs of pixels that are not the tab strip's colour along a row: the tabs."""
    return runs_of((not near(p, strip, 12) for p in row), 12)


def check_click(s):
    s.start()
    client = s.find_window()

    def strip_rows():
        image = s.screenshot(client)
        rows = [y for y in range(client['h']) if sum(near(p, TITLE_BG_ACTIVE) for p in image[y]) > client['w'] // 4]
        if not rows:
            raise Failure('no tab strip in the active title colour')
        return image, rows
    image, rows = eventually(strip_rows)
    y = rows[0] + 3
    runs = tab_runs(image[y], TITLE_BG_ACTIVE)
    selected = [r for r in runs if sum(near(p, TAB_ACTIVE, 12) for p in image[y][r[0]:r[1]]) > (r[1] - r[0]) // 2]
    others = [r for r in runs if r not in selected]
    if len(selected) != 1 or len(others) < 2:
        raise Failure('tabs not found: runs %s at row %d' % (runs, y))
    target = others[-1]
    s.wintool('click', str((target[0] + target[1]) // 2), str(y + 4))

    def selected_moved():
        after = s.screenshot(client)
        mid = after[y][(target[0] + target[1]) // 2 - 3: (target[0] + target[1]) // 2 + 3]
        if not any(near(p, TAB_ACTIVE, 12) for p in mid):
            raise Failure('the clicked tab is not selected: %s' % (mid,))
        old = after[y][(selected[0][0] + selected[0][1]) // 2]
        if near(old, TAB_ACTIVE, 12):
            raise Failure('the previously selected tab still looks selected')
    eventually(selected_moved, 15)


def active_strip(s, client, seconds=30.0):
    """The tab strip of the area that has the focus (the lower right one at the start): the image, the row
    through its tabs, the tabs' runs along that row and the selected one's run."""
    def found():
        image = s.screenshot(client)
        rows = [y for y in range(client['h']) if sum(near(p, TITLE_BG_ACTIVE) for p in image[y]) > client['w'] // 8]
        if not rows:
            raise Failure('no tab strip in the active title colour')
        y = rows[0] + 3
        # The strip spans the area: from its first pixel in the active colour to its last.
        strip = near_columns(image[rows[0]], TITLE_BG_ACTIVE, TOLERANCE, 0, client['w'])
        runs = [r for r in tab_runs(image[y], TITLE_BG_ACTIVE) if strip[0] <= r[0] and r[1] <= strip[-1] + 1]
        selected = [r for r in runs if sum(near(p, TAB_ACTIVE, 12) for p in image[y][r[0]:r[1]]) > (r[1] - r[0]) // 2]
        if len(selected) != 1 or len(runs) < 3:
            raise Failure('tabs not found: runs %s at row %d' % (runs, y))
        return image, y, runs, selected[0]
    return eventually(found, seconds)


def xdotool(s, *args):
    """xdotool on the check's display: input as the X server gets it from a driving tool or a touch screen."""
    subprocess.run(['xdotool'] + list(args), env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=30, check=True)


def check_tab_tap(s):
    """A tab takes a click that comes with the pointer's move to it in the same instant (xdotool's move and
    click, as a touch tap or a driving tool gives them), while the mouse rested on another tab before. The
    press waits a frame in which the mouse stands on the tapped tab; before, the library dropped a press on a
    tab that was not the item hovered in the frame before (16 of 22)."""
    s.start()
    client = s.find_window()
    settle(1.5)
    image, y, runs, selected = active_strip(s, client)
    # Each tab in turn and back along the strip; between two taps the mouse rests on a third tab.
    others = [r for r in runs if r != selected]
    order = others + [selected] + others[::-1]
    taken = []
    for i, target in enumerate(order):
        after = order[i + 1] if i + 1 < len(order) else None
        rest = next(r for r in runs if r != target and r != after)
        xdotool(s, 'mousemove', str(client['x'] + (target[0] + target[1]) // 2), str(client['y'] + y + 4),
                'click', '1')
        time.sleep(0.5)
        xdotool(s, 'mousemove', str(client['x'] + (rest[0] + rest[1]) // 2), str(client['y'] + y + 4))

        def chosen():
            _, _, _, now = active_strip(s, client, 0)
            if abs(now[0] - target[0]) > 3:
                raise Failure('the tapped tab at %s is not selected (selected: %s)' % (target, now))
        try:
            eventually(chosen, 5)
            taken.append(True)
        except Failure:
            taken.append(False)
    print('taps taken: %d of %d' % (sum(taken), len(taken)))
    if not all(taken):
        raise Failure('%d of %d taps on tabs were dropped' % (len(taken) - sum(taken), len(taken)))


def gap_columns(image, y, x0, x1):
    """The columns between x0 and x1 whose pixel on row y is the area separators' grey (drawn lines)."""
    return [x for x in range(x0, x1) if near(image[y][x], SEPARATOR_LINE, 14)]


# The separator drawn in the gap between areas: ImGuiCol_Separator of the dark style over the host.
SEPARATOR_LINE = (58, 58, 67)


def check_splitter_band(s):
    """The splitter between the lower areas takes a press a few pixels into either area, not only on its
    2-pixel line, and drags the border; the line drawn stays thin. Before, only the gap took the mouse."""
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][WindowPos]\nx=0\ny=0\nw=1280\nh=800\nM=0\n\n'
                '[Kestrune][Areas]\nSplits=0.3500,0.5000,0.7500\n\n')
    s.start()
    client = s.find_window()
    settle(1.5)

    def border():
        """The left edge of the lower right area: where its strip's active colour begins."""
        image, y, runs, _ = active_strip(s, client, 0)
        x = near_columns(image[y - 3], TITLE_BG_ACTIVE, TOLERANCE, 0, client['w'])[0]
        return image, y, x
    image, strip_y, edge = eventually(border)
    body_y = (strip_y + client['h']) // 2
    lines = gap_columns(image, body_y, edge - 8, edge + 8)
    print('lower border at x=%d, separator columns %s' % (edge, lines))
    if not 1 <= len(lines) <= 3:
        raise Failure('the border between the lower areas is drawn %d pixels wide: %s' % (len(lines), lines))
    # Pressed 3 pixels inside the right area (in Watch 1's page), dragged 150 pixels to the left.
    s.wintool('drag', str(edge + 3), str(body_y), str(edge + 3 - 150), str(body_y))
    s.wintool('move', str(client['w'] - 4), '5')

    def moved():
        image, _, x = border()
        if abs((edge - x) - 150) > 12:
            raise Failure('the border moved from x=%d to x=%d after a drag of 150 pixels' % (edge, x))
        return image, x
    image, now = eventually(moved, 15)
    lines = gap_columns(image, body_y, now - 8, now + 8)
    if not 1 <= len(lines) <= 3:
        raise Failure('after the drag the border is drawn %d pixels wide: %s' % (len(lines), lines))
    # And from 3 pixels inside the left area, back.
    s.wintool('drag', str(now - 5), str(body_y), str(now - 5 + 100), str(body_y))
    s.wintool('move', str(client['w'] - 4), '5')

    def back():
        _, _, x = border()
        if abs((x - now) - 100) > 12:
            raise Failure('the border moved from x=%d to x=%d after a drag of 100 pixels' % (now, x))
    eventually(back, 15)
    s.keep_shot('dragged')


def tab_widths(runs):
    return [r[1] - r[0] for r in runs]


def same_widths(a, b, tolerance=2):
    return len(a) == len(b) and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def check_tab_order(s):
    """The order the user dragged an area's tabs into is kept with the layout: the INI file lists the area's
    windows in that order, and the next start shows the tabs so. The tabs are told apart by their widths
    (their names' lengths, in the monospace font)."""
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][WindowPos]\nx=0\ny=0\nw=1280\nh=800\nM=0\n\n')
    s.start()
    client = s.find_window()
    settle(1.5)
    image, y, runs, _ = active_strip(s, client)
    before = tab_widths(runs)
    # The last tab dragged onto the first one's place.
    last, first = runs[-1], runs[0]
    s.wintool('drag', str((last[0] + last[1]) // 2), str(y + 4), str(first[0] + 4), str(y + 4))
    s.wintool('move', str(client['w'] - 4), str(client['h'] // 2))
    wanted = [before[-1]] + before[:-1]

    def reordered():
        _, _, now, _ = active_strip(s, client, 0)
        if not same_widths(tab_widths(now), wanted):
            raise Failure('the tabs\' widths %s after the drag, expected %s' % (tab_widths(now), wanted))
    eventually(reordered, 15)
    if s.close() != 0:
        raise Failure('bad exit code')
    text = read_ini(s)
    lower_right = re.findall(r'^Window=3,(.*)$', text, re.M)
    shown = [name for name in lower_right if name in ('Watch 1', 'Call Stack', 'Breakpoints', 'Output')]
    if shown != ['Output', 'Watch 1', 'Call Stack', 'Breakpoints']:
        raise Failure('the INI file lists the lower right windows as %s' % lower_right)
    if not re.search(r'^TabOrder=1$', text, re.M):
        raise Failure('the areas\' section does not say that it keeps the tabs\' order: %r' % text[-600:])
    print('lower right windows in the INI file: %s' % lower_right)
    # The next start shows them in that order.
    s.start()
    client = s.find_window()
    settle(1.5)
    eventually(reordered, 20)
    s.keep_shot('restarted')
    if s.close() != 0:
        raise Failure('bad exit code')
    if re.findall(r'^Window=3,(.*)$', read_ini(s), re.M) != lower_right:
        raise Failure('a second run changed the windows\' order: %s' % lower_right)


def check_idle(s):
    """At rest the loop draws no frames, in front as behind another window: the process hardly uses the
    processor (drawing every pass in front took well over a core under Wine's software renderer)."""
    server = server_name()
    stamp = os.path.join(s.tmp, 'stamp.txt')
    s.start(extra_args=['--servername', server, '-g', s.windows_build_path('targets', 'app_wake_break.exe'), '500',
                        s.windows_path(stamp)])
    s.find_window()

    # Stopped at the program's breakpoint, which raised the window: the state after every stop.
    def stopped():
        status, text, _ = s.kpipe(server, '--timeout', '10000', 'GET_TARGET_STATE')
        if 'state 2' not in text:
            raise Failure('the program did not stop at its breakpoint: %s' % text)
    eventually(stopped, 60)
    # In front, as the stop leaves it (the debuggee's console may have taken the front meanwhile).
    s.wintool('move', '5', '5')
    settle(1.5)
    for deactivate, where in ((False, 'in front'), (True, 'behind another window')):
        status, text = s.wintool('cputime', '5', *(['--deactivate'] if deactivate else []))
        m = re.search(r'cpu_percent=([\d.]+)', text)
        if status != 0 or not m:
            raise Failure('wintool cputime printed: ' + text)
        if ('active=0' if deactivate else 'active=1') not in text:
            raise Failure('the window was not %s: %s' % (where, text))
        print('at rest %s the process used %s%% of a core' % (where, m.group(1)))
        if float(m.group(1)) >= 5.0:
            raise Failure('at rest %s, the process used %s%% of a core' % (where, m.group(1)))


def check_settings_saved_at_rest(s):
    """Settings changed by an input (the function breakpoint dialog opened for the first time, which the library
    places and sizes and keeps) are saved a moment later with no further input, by the one frame the loop draws
    when the library's delay has passed; waiting a refresh again and again instead, the loop never drew it (the
    settings waited for the next input or the exit) and woke at the display's rate meanwhile."""
    path = os.path.join(s.settings, 'imgui180.ini')
    s.start()
    s.find_window()
    settle(1.0)
    if os.path.exists(path):
        raise Failure('the settings were saved before anything changed them')
    s.wintool('keys', 'ctrl+b')
    settle(1.0)
    s.wintool('keys', 'escape')
    # The library's delay is five seconds from the frame that changed them; no input is sent meanwhile.
    deadline = time.time() + 30
    while time.time() < deadline and not os.path.exists(path):
        time.sleep(0.25)
    if not os.path.exists(path):
        raise Failure('nothing saved the settings within 30 s of the dialog closed, at rest')
    text = read_ini(s)
    if '[Kestrune][Areas]' not in text or '[Window][' not in text:
        raise Failure('the settings saved at rest lack the areas or the dialog: %r' % text[:400])
    if s.close() != 0:
        raise Failure('bad exit code')


def check_present_lost(s):
    s.start('app_window_faults.exe', fault='present-lost=5')
    client = s.find_window()
    draw_until_logged(s, 'lost at Present')
    if s.app.poll() is not None:
        raise Failure('Kestrune ended after the device loss')
    eventually(lambda: check_menu_and_title_colours(s.screenshot(client)))
    if s.close() != 0:
        raise Failure('bad exit code after a device loss')


def check_resize_lost(s):
    s.start('app_window_faults.exe', fault='resize-lost-below-width=720')
    s.find_window()
    settle(1.5)
    s.wintool('resize', '700', '500')
    wait_for_log(s, 'lost at ResizeBuffers')
    client = s.find_window()

    def covered():
        image = s.screenshot(client)
        check_menu_and_title_colours(image)
        if not near(image[8][client['w'] - 10], MENU_BAR_BG):
            raise Failure('the re-created device does not cover the resized window')
    eventually(covered)


def start_failure(s, exe, fault, expected):
    s.start(exe, fault=fault)
    status, text = s.wintool('dismiss', '30000')
    if status != 0:
        raise Failure('no message box: ' + text)
    if ('text=' + expected) not in text:
        raise Failure('message box said %r, expected %r' % (text, expected))
    code = s.wait_exit()
    if code != 1:
        raise Failure('exit code %d, expected 1' % code)


def check_missing_vertex_shader(s):
    start_failure(s, 'app_window_no_vs.exe', None, 'Unable to find vertex shader resource')


def check_missing_pixel_shader(s):
    start_failure(s, 'app_window_no_ps.exe', None, 'Unable to find pixel shader resource')


def check_no_device(s):
    start_failure(s, 'app_window_faults.exe', 'no-device', 'Unable to create D3D device for UI (887A0004)')



KESTRUNE_SECTIONS = ['WindowPos', 'Style', 'RecentFiles', 'Other', 'Layout', 'ThreadsWindow', 'ModulesWindow',
                     'Watch-0', 'BreakpointsWindow', 'CallstackWindow', 'Memory-0', 'RegistersWindow',
                     'DisassemblyWindow', 'OutputWindow', 'LayoutOther', 'Watch-1', 'Watch-2', 'Watch-3', 'Watch-4',
                     'Watch-5', 'Watch-6', 'Watch-7', 'Memory-1', 'Memory-2', 'Memory-3', 'NewSessionExprs', 'Areas']


def read_ini(s):
    path = os.path.join(s.settings, 'imgui180.ini')
    if not os.path.exists(path):
        raise Failure('no imgui180.ini written at exit')
    with open(path, 'rb') as f:
        return f.read().decode('utf-8', 'replace').replace('\r', '')


def ini_value(text, section, key):
    m = re.search(r'\[Kestrune\]\[%s\]\n((?:[^\[\n][^\n]*\n)*)' % re.escape(section), text)
    if not m:
        raise Failure('no section %s in the INI file' % section)
    for line in m.group(1).splitlines():
        if line.startswith(key + '='):
            return line[len(key) + 1:]
    raise Failure('no key %s in section %s' % (key, section))


def check_ini_sections(s):
    text = read_ini(s)
    headers = re.findall(r'^\[Kestrune\]\[([^\]]*)\]$', text, re.M)
    if headers != KESTRUNE_SECTIONS:
        raise Failure('the INI file\'s sections: %s' % headers)
    if text.find('[Window]') > text.find('[Kestrune]'):
        raise Failure('the library\'s sections do not come first')
    if not re.search(r'\[Kestrune\]\[NewSessionExprs\]\n\n', text):
        raise Failure('a section is not followed by an empty line')


def server_name():
    return 'kstw%d' % os.getpid()


def check_light_style(s):
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][Style]\nUiStyle=2\n')
    s.start()
    client = s.find_window()

    def light():
        image = s.screenshot(client)
        pixels = [p for row in image for p in row]
        mean = sum(0.299 * r + 0.587 * g + 0.114 * b for r, g, b in pixels) / len(pixels) / 255.0
        if mean < 0.6:
            raise Failure('UiStyle=2 gives a mean luminance of %.2f' % mean)
        menu = dominant([p for row in image[3:14] for p in row[:len(row) // 2]])
        if sum(menu) / 3 < 200:
            raise Failure('the menu bar is not light: %s' % (menu,))
    eventually(light)
    if s.close() != 0:
        raise Failure('bad exit code')
    if ini_value(read_ini(s), 'Style', 'UiStyle') != '2':
        raise Failure('UiStyle not written back')


def check_settings_fallback(s):
    """A --settings folder that does not exist: the roaming application-data folder is used."""
    missing = s.windows_path(os.path.join(s.tmp, 'no', 'such', 'folder'))
    env_user = subprocess.run(['wine', 'cmd', '/c', 'echo %APPDATA%'], env=s.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout.decode('utf-8', 'replace').strip()
    started = time.time()
    args = ['wine', os.path.join(s.build, 'app', 'kestrune.exe'), '--settings', missing]
    s.app = subprocess.Popen(args, env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    s.find_window()
    unix = subprocess.run(['winepath', '-u', env_user + '\\kestrune\\app.log'], env=s.env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode('utf-8', 'replace').strip()
    if not unix or not os.path.exists(unix) or os.path.getmtime(unix) < started - 2:
        raise Failure('no fresh log in the roaming folder (%s)' % unix)
    if os.path.exists(os.path.join(s.tmp, 'no')):
        raise Failure('the missing settings folder was created')
    if s.close() != 0:
        raise Failure('bad exit code')


def check_wake_pipe(s):
    """Inactive, the loop waits on the pipes' events: a request is answered at once, not after the wait."""
    server = server_name()
    s.start(extra_args=['--servername', server])
    s.find_window()
    settle(1.5)
    s.hold_inactive(40)
    settle(2.5)  # well into the idle wait
    baseline = min(s.kpipe('--list')[2] for _ in range(2))
    latencies = []
    for _ in range(4):
        status, text, took = s.kpipe(server, '--timeout', '10000', 'GET_TARGET_STATE')
        if status != 0 or 'status' not in text:
            raise Failure('no reply: %d %s' % (status, text))
        latencies.append(took - baseline)
        time.sleep(0.7)
    print('reply latencies beyond a bare kpipe run: %s' % ['%.2f' % l for l in latencies])
    if max(latencies) > 1.0:
        raise Failure('a request waited for the idle loop: %s' % latencies)


def check_wake_engine(s):
    """Inactive, the engine's WM_USER wakes the wait: a stop is shown without any input."""
    server = server_name()
    stamp = os.path.join(s.tmp, 'stamp.txt')
    go = os.path.join(s.tmp, 'go')
    # The program waits for the go file, made once the listener is connected and the window is in the
    # background, then for three seconds, and breaks.
    s.start(extra_args=['--servername', server, '-g', s.windows_build_path('targets', 'app_wake_break.exe'), '3000',
                        s.windows_path(stamp), s.windows_path(go)])
    s.find_window()
    events = s.listen(server)
    s.hold_inactive(60)
    with open(go, 'w') as f:
        f.write('go\n')
    when, line = events.wait_for('event 200', 60)
    if 'reason=11' not in line:
        raise Failure('the program breakpoint was shown as %s' % line)
    with open(stamp) as f:
        filetime = int(f.read().strip())
    broke = filetime / 1e7 - 11644473600.0
    latency = when - broke
    print('stop shown %.2f s after the breakpoint' % latency)
    if latency > 1.5:
        raise Failure('the stop took %.2f s to show while the window was inactive' % latency)


def pipe_request(s, server, *args):
    """A request through the control pipe once the pipes listen (they may still be starting); its output."""
    def answered():
        status, text, _ = s.kpipe(server, '--timeout', '10000', *args)
        if status != 0 or 'status' not in text:
            raise Failure('%s: no reply (%d) %s' % (args[0], status, text))
        return text
    return eventually(answered, 30)


def steady_shot(s, client):
    """A screenshot once two in a row are alike: the frames an input owed are drawn."""
    def steady():
        shots = [s.screenshot(client) for _ in range(2)]
        if shots[0] != shots[1]:
            raise Failure('the window is still drawing')
        return shots[0]
    return eventually(steady, 30)


# The source view's text (TextForegroundClr's default).
SOURCE_TEXT = (220, 220, 220)


def check_reload_at_rest(s):
    """A source file edited on disk shows its new text with no input at all: the loop waits on the open
    files' folder notifications beside its messages, and reads the file again when one comes (before, the
    new text waited for the next mouse move or key)."""
    server = server_name()
    source = os.path.join(s.tmp, 'edited.c')
    with open(source, 'w') as f:
        f.write(''.join('int a%d;\n' % i for i in range(80)))
    s.start(extra_args=['--servername', server])
    client = s.find_window()
    text = pipe_request(s, server, 'GOTO_FILE_AT_LINE', s.windows_path(source), '1')
    if 'status 1' not in text:
        raise Failure('GOTO_FILE_AT_LINE: %s' % text)
    # The mouse rests on the menu bar, away from the source; nothing moves it from here on.
    s.wintool('move', '5', '5')
    w, h = client['w'], client['h']
    area = (0, 30, w // 2, h // 2)
    before = count_near(steady_shot(s, client), SOURCE_TEXT, 30, area)
    if before < 200:
        raise Failure('the source shows no text: %d text pixels' % before)
    settle(2.5)  # well into the idle wait
    with open(source, 'w') as f:
        f.write(''.join('int a_much_longer_name_%d = 1234567 + %d;\n' % (i, i) for i in range(80)))
    edited = time.time()
    after = before
    while time.time() < edited + 10.0:
        after = count_near(s.screenshot(client), SOURCE_TEXT, 30, area)
        if after > 2 * before:
            break
        time.sleep(0.2)
    print('text pixels %d before the edit, %d %.1f s after it' % (before, after, time.time() - edited))
    if after <= 2 * before:
        raise Failure('the edited file was not shown within 10 s without input (%d text pixels, %d before)'
                      % (after, before))
    s.keep_shot('edited')


def check_large_source(s):
    """A source file past the size a source may have (64 MiB) is refused with a message, at once: the pipe's
    GOTO_FILE_AT_LINE answers 6, the file is not opened, and the Output says why. Before, it was read whole
    on the UI thread (a 256 MB file held the window and every pipe client for seconds) and opened. A file of
    that bound opens, and so does one of 3 million lines, whose last lines stand as evenly as its first."""
    server = server_name()
    s.start(extra_args=['--servername', server])
    client = s.find_window()
    small = os.path.join(s.tmp, 'small.c')
    with open(small, 'w') as f:
        f.write('int x;\nint y;\n')
    # Text first, then zeros to the size (a sparse file: no disk is used for them).
    big = os.path.join(s.tmp, 'huge.c')
    with open(big, 'wb') as f:
        f.write(b'int x;\nint y;\n')
        f.truncate(256 << 20)
    bound = os.path.join(s.tmp, 'bound.c')
    with open(bound, 'wb') as f:
        f.write(b'int x;\nint y;\n')
        f.truncate(64 << 20)
    pipe_request(s, server, 'GET_TARGET_STATE')
    took = {}
    for name, path in (('small', small), ('huge', big), ('bound', bound)):
        status, text, seconds = s.kpipe(server, '--timeout', '30000', 'GOTO_FILE_AT_LINE', s.windows_path(path), '1')
        took[name] = seconds
        wanted = 'status 6' if name == 'huge' else 'status 1'
        if status != 0 or wanted not in text:
            raise Failure('GOTO_FILE_AT_LINE of the %s file answered %r, expected %s' % (name, text, wanted))
    print('GOTO_FILE_AT_LINE took %s' % {k: '%.2f s' % v for k, v in took.items()})
    if took['huge'] > took['small'] + 1.0:
        raise Failure('the refusal took %.2f s, a small file %.2f s' % (took['huge'], took['small']))
    _, listed, _ = s.kpipe(server, '--timeout', '10000', 'GET_OPEN_FILES')
    if 'huge.c' in listed or 'bound.c' not in listed:
        raise Failure('the open files: %s' % listed)
    # The Output says why: Ctrl+L, Ctrl+O gives it the keyboard, Ctrl+C copies it whole.
    s.wintool('keys', 'ctrl+l', 'ctrl+o')
    settle(1.0)
    s.wintool('keys', 'ctrl+c')

    def said():
        status, text = s.wintool('clipboard')
        wanted = 'Unable to open %s. The file has 256 MB; source files of more than 64 MB are not opened.' % (
            s.windows_path(big).replace('\\', '\\\\'))
        if wanted not in text:
            raise Failure('the Output does not say %r: %r' % (wanted, text[-600:]))
    eventually(said, 15)
    s.screenshot(client)
    s.keep_shot('output')

    # 3 million lines in 66,000,000 bytes (within the bound): the view shows the last of them evenly spaced, as
    # the first ones (57 million pixels down, floats are 4 pixels apart: summed in floats, lines stood 16 to
    # 24 pixels apart).
    lines = os.path.join(s.tmp, 'lines.c')
    with open(lines, 'w') as f:
        for start in range(0, 3000000, 100000):
            f.write(''.join('int v%06d = %06d;\n' % (i % 1000000, i % 1000000) for i in range(start, start + 100000)))
    area = (8, 60, client['w'] // 2 - 40, client['h'] // 2 - 40)
    # The line numbers' column: a few digits a line at the start, seven at the end.
    numbers = (8, 60, 80, client['h'] // 2 - 40)
    first_digits = None
    for line in ('1', '3000000'):
        status, text, seconds = s.kpipe(server, '--timeout', '30000', 'GOTO_FILE_AT_LINE', s.windows_path(lines), line)
        if status != 0 or 'status 1' not in text:
            raise Failure('GOTO_FILE_AT_LINE of line %s of the long file: %r' % (line, text))
        print('GOTO_FILE_AT_LINE of line %s of 3 million lines took %.2f s' % (line, seconds))

        def even():
            image = s.screenshot(client)
            digits = sum(1 for row in image[numbers[1]:numbers[3]] for p in row[numbers[0]:numbers[2]] if sum(p) > 3 * 170)
            if first_digits is not None and digits < 2 * first_digits:
                raise Failure('the view does not show line %s yet (%d pixels of numbers)' % (line, digits))
            # The lines cut by the view's top and bottom edges are left out.
            tops = [b[0] for b in text_bands(image, area)][1:-1]
            steps = [b - a for a, b in zip(tops, tops[1:])]
            if len(steps) < 8 or max(steps) - min(steps) > 1:
                raise Failure('the lines about line %s stand %s pixels apart' % (line, steps))
            return digits
        first_digits = eventually(even, 15)
    s.keep_shot('last-lines')


def check_keys_f5(s):
    """F5 starts the program given on the command line, on the debug thread the window made ahead of it (the
    engine's event log says so)."""
    server = server_name()
    event_log = os.path.join(s.tmp, 'events.log')
    s.env['KESTRUNE_EVENT_LOG'] = s.windows_path(event_log)
    s.start(extra_args=['--servername', server, s.windows_build_path('targets', 'basic_c.exe')])
    client = s.find_window()
    if not client['title'].startswith('basic_c.exe'):
        raise Failure('title %r' % client['title'])
    events = s.listen(server)
    settle(1.0)
    s.wintool('keys', 'f5')
    events.wait_for('event 101', 30)
    with open(event_log, errors='replace') as f:
        starts = [line for line in f if 'launch: result' in line]
    if len(starts) != 1 or 'debug thread made ahead' not in starts[0]:
        raise Failure('the launch was not made on the debug thread made ahead: %s' % starts)


def check_pdb_missing_said(s):
    """A module whose PDB is missing gets a line in the Output naming the module and why, the line kdrive
    prints; it reaches the event pipe's listeners as output text."""
    server = server_name()
    s.start(extra_args=['--servername', server, s.windows_build_path('targets', 'exports_host.exe')])
    client = s.find_window()
    events = s.listen(server)
    settle(1.0)
    s.wintool('keys', 'f5')
    expected = 'module exports_dll.dll pdb missing '

    def said():
        with events.lock:
            lines = [line for _, line in events.lines]
        if not any(line.startswith('event 800') and expected in line for line in lines):
            raise Failure('no output line %r; events: %s' % (expected, lines))
    eventually(said, 60)
    with events.lock:
        lines = [line for _, line in events.lines if line.startswith('event 800')]
    if sum(expected in line for line in lines) != 1:
        raise Failure('the missing PDB was said %d times: %s' % (sum(expected in l for l in lines), lines))
    if any('exports_host.exe pdb' in line for line in lines):
        raise Failure('a module whose PDB loaded was named: %s' % lines)
    s.screenshot(client)


def check_keys_f9(s):
    """F9 in a source window sets a breakpoint on the cursor's line, and F9 again removes it."""
    server = server_name()
    s.start(extra_args=['--servername', server])
    s.find_window()
    events = s.listen(server)
    source = os.path.join(s.tmp, 'toggled.c')
    with open(source, 'w') as f:
        f.write(''.join('int line%d;\n' % i for i in range(1, 40)))
    s.forward('open-file', s.windows_path(source), '12')
    events.wait_for('event 200', 30)
    settle(1.0)
    s.wintool('keys', 'f9')
    when, added = events.wait_for('event 602', 30)
    s.wintool('keys', 'f9')
    when, removed = events.wait_for('event 604', 30)
    if added.split()[3:] != removed.split()[3:]:
        raise Failure('F9 removed another breakpoint: %s, then %s' % (added, removed))
    s.wintool('close')
    # The session changed: it asks whether to save it.
    status, text = s.wintool('dismiss', '30000', 'no')
    if status != 0:
        raise Failure('no save question for the modified session: %s' % text)
    if s.wait_exit() != 0:
        raise Failure('bad exit code')


def check_keys_chord(s):
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][Layout]\nO=0\n[Kestrune][OutputWindow]\nShowWnd=0\n')
    s.start()
    s.find_window()
    settle(1.0)
    s.wintool('keys', 'ctrl+l', 'ctrl+o')
    settle(1.0)
    if s.close() != 0:
        raise Failure('bad exit code')
    if ini_value(read_ini(s), 'OutputWindow', 'ShowWnd') != '1':
        raise Failure('Ctrl+L, O did not show the Output window')


def check_keys_chord_late(s):
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][Layout]\nO=0\n[Kestrune][OutputWindow]\nShowWnd=0\n')
    s.start()
    s.find_window()
    settle(1.0)
    s.wintool('keys', 'ctrl+l')
    time.sleep(1.6)
    s.wintool('keys', 'ctrl+o')
    settle(1.0)
    if s.close() != 0:
        raise Failure('bad exit code')
    if ini_value(read_ini(s), 'OutputWindow', 'ShowWnd') != '0':
        raise Failure('Ctrl+L and O 1.6 s later showed the Output window')


def check_layout_keys(s):
    with open(os.path.join(s.settings, 'layout3.Mine.ini'), 'w') as f:
        f.write('[Kestrune][OutputWindow]\nShowWnd=0\n[Kestrune][RegistersWindow]\nShowWnd=1\n'
                '[Kestrune][Areas]\nWindow=0,Registers\n')
    s.start()
    s.find_window()
    settle(1.0)
    s.wintool('keys', 'ctrl+3')
    settle(1.0)
    if s.close() != 0:
        raise Failure('bad exit code')
    text = read_ini(s)
    if ini_value(text, 'OutputWindow', 'ShowWnd') != '0' or ini_value(text, 'RegistersWindow', 'ShowWnd') != '1':
        raise Failure('Ctrl+3 did not load the layout')
    if 'Window=0,Registers' not in text:
        raise Failure('the layout\'s areas were not taken')


def check_message_box_reentry(s):
    """A message box opened inside a frame runs its own message loop; a resize must not start a second frame."""
    s.start(extra_args=[s.windows_build_path('targets', 'ctl_not_an_exe.exe')])
    s.find_window()
    settle(1.0)
    s.wintool('keys', 'f5')
    box = subprocess.Popen(['wine', os.path.join(s.build, 'tools', 'wintool.exe'), 'dismiss', '30000'], env=s.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    s.others.append(box)
    time.sleep(3.0)  # the box is up: resize the window under it
    s.wintool('resize', '700', '520')
    s.wintool('resize', '900', '640')
    out, _ = box.communicate(timeout=60)
    text = out.decode('utf-8', 'replace')
    if 'Unable to debug process' not in text:
        raise Failure('no launch failure box: %r' % text)
    if s.app.poll() is not None:
        raise Failure('Kestrune ended while its message box was up')
    client = s.find_window()
    eventually(lambda: check_menu_and_title_colours(s.screenshot(client)))
    if s.close() != 0:
        raise Failure('bad exit code after the message box')


def check_unicode_settings(s):
    """A settings folder whose path holds characters outside ASCII (an accented user name, and letters beyond
    Latin-1): options set in one run are written there and read back by the next."""
    server = server_name()
    for name in ('Réglages de Zoë', 'Настройки 設定'):
        s.settings = os.path.join(s.tmp, name)
        os.makedirs(s.settings)
        s.start(extra_args=['--servername', server])
        s.find_window()

        def position_set():
            status, text, _ = s.kpipe(server, 'SET_WINDOW_POS', '40', '30', '900', '600')
            if status != 0 or 'status 1' not in text:
                raise Failure('SET_WINDOW_POS: %s' % text)
        eventually(position_set, 20)
        # The chord shows the Registers window. Keys wait in the window's queue for frames of their own, and a
        # close that came first would end the run before them: the window is seen to change before the close.
        client = s.find_window()

        def steady():
            shots = [s.screenshot(client) for _ in range(2)]
            if shots[0] != shots[1]:
                raise Failure('the window is still drawing')
            return shots[0]
        before = eventually(steady, 20)
        s.wintool('keys', 'ctrl+l', 'ctrl+r')

        def registers_shown():
            if s.screenshot(client) == before:
                raise Failure('the window did not change after Ctrl+L, Ctrl+R')
        eventually(registers_shown, 20)
        if s.close() != 0:
            raise Failure('bad exit code')
        text = read_ini(s)
        if ini_value(text, 'RegistersWindow', 'ShowWnd') != '1' or ini_value(text, 'WindowPos', 'x') != '40':
            raise Failure('the options were not written to %s' % name)
        if not any('Starting Kestrune' in line for line in s.log_lines()):
            raise Failure('no log in %s' % name)
        # The next run reads them: the window comes back where it was, and the option is written again.
        s.start(extra_args=['--servername', server])
        s.find_window()

        def position_read_back():
            status, text, _ = s.kpipe(server, 'GET_WINDOW_POS')  # the pipes may still be starting
            if not re.search(r'x 40\s+y 30\s+width 900\s+height 600', text):
                raise Failure('the window position was not read back from %s: %s' % (name, text))
        eventually(position_read_back, 20)
        if s.close() != 0:
            raise Failure('bad exit code')
        if ini_value(read_ini(s), 'RegistersWindow', 'ShowWnd') != '1':
            raise Failure('the option was not read back from %s' % name)


def check_startup_said(s):
    """What start-up cannot use is said and the program runs on: a truncated font file named in the settings (the
    rasteriser would read past its end; the window never came up; a monospace font of the machine is drawn instead),
    a program on the command line that does not exist (its configuration kept), the default font Wine lacks
    (said once, not as an error); F1 says so when README.txt is not beside the program, and opens it when it
    is."""
    bad_font = os.path.join(s.tmp, 'cut short.ttf')
    with open(FONT, 'rb') as whole, open(bad_font, 'wb') as f:
        f.write(whole.read()[:20000])
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][Style]\nTextFontName=%s\nTextFontSizePx=14\n' % s.windows_path(bad_font))
    # kestrune.exe alone in a folder: no README.txt beside it.
    lone = os.path.join(s.tmp, 'lone')
    os.makedirs(lone)
    shutil.copy(os.path.join(s.build, 'app', 'kestrune.exe'), lone)
    program = s.windows_path(os.path.join(s.tmp, 'gone', 'prog.exe'))
    s.start(os.path.join(lone, 'kestrune.exe'), extra_args=[program, 'one'])
    client = s.find_window()
    if client['title'] != 'prog.exe - Kestrune':
        raise Failure('title %r: the missing program\'s configuration was not kept' % client['title'])
    wait_for_log(s, 'The program "%s" named on the command line does not exist.' % program)
    # Drawn in its place: the first monospace font of the program's list that loads (DejaVu Sans Mono here).
    wait_for_log(s, 'ERROR: The text font file "%s" is damaged: its table directory points outside the file. '
                 'Using "%s" instead.' % (s.windows_path(bad_font), s.windows_path(FONT)))
    # The text font's line and the UI font's are written one after the other: wait for the second too.
    wait_for_log(s, 'The default font')
    s.wintool('keys', 'ctrl+l', 'ctrl+o')  # the Output window to the front, for the screenshot
    eventually(lambda: check_menu_and_title_colours(s.screenshot(client)))
    s.keep_shot('output')
    s.wintool('keys', 'f1')
    status, text = s.wintool('dismiss', '30000')
    if status != 0 or 'README.txt" is missing' not in text:
        raise Failure('F1 without a read-me: %r' % text)
    # Counted after frames have been drawn since: said once a run, not at each font build.
    lines = s.log_lines()
    if any('Unable to open' in line for line in lines):
        raise Failure('a missing default font is reported as an error: %s' % lines)
    if sum('The default font' in line for line in lines) != 1:
        raise Failure('the missing default font is not said once: %s' % lines)
    if s.close() != 0:
        raise Failure('bad exit code')
    # Beside the built program the read-me is there: F1 opens it in the system's viewer.
    s.start()
    s.find_window()
    s.wintool('keys', 'f1')
    status, text = s.wintool('title', 'README', '30000')
    if status != 0:
        raise Failure('F1 opened no read-me: %s' % text)


def linux_cpu_percent(s, seconds):
    """The CPU use of the check's Kestrune over that time in percent of one core, as Linux counts it: Wine's own
    process times leave out much of a loop that calls into the Wine server all the time."""
    marker = s.windows_path(s.settings).encode()

    def ticks():
        total = 0
        for pid in os.listdir('/proc'):
            try:
                if pid.isdigit() and marker in open('/proc/%s/cmdline' % pid, 'rb').read():
                    fields = open('/proc/%s/stat' % pid).read().rsplit(')', 1)[1].split()
                    total += int(fields[11]) + int(fields[12])
            except OSError:
                pass
        return total
    before, start = ticks(), time.time()
    time.sleep(seconds)
    after, wall = ticks(), time.time() - start
    return (after - before) / os.sysconf('SC_CLK_TCK') / wall * 100.0


def check_device_lost_backoff(s):
    """A lost device that cannot be made again: the loop waits between tries instead of spinning, says so,
    and draws again once the device can be made."""
    s.start('app_window_faults.exe', fault='present-lost-no-device=5,30000')
    s.find_window()
    draw_until_logged(s, 'lost at Present')
    # In front the window draws without waiting: without a device that must not turn into a spin.
    cpu = linux_cpu_percent(s, 4.0)
    if any('created again' in line for line in s.log_lines()):
        raise Failure('the device came back before the measurement ended: %s' % s.log_lines())
    status, text = s.wintool('cputime', '0.1')
    if 'active=1' not in text:
        raise Failure('the window was not in front: %s' % text)
    wait_for_log(s, 'trying again in')
    print('without a device the process used %.1f%% of a core' % cpu)
    if cpu >= 10.0:
        raise Failure('without a device the process used %.1f%% of a core' % cpu)
    wait_for_log(s, 'The Direct3D device was created again.', 60)
    client = s.find_window()
    s.wintool('keys', 'ctrl+l', 'ctrl+o')
    eventually(lambda: check_menu_and_title_colours(s.screenshot(client)))
    s.keep_shot('output')
    if s.close() != 0:
        raise Failure('bad exit code after the device came back')


CHECKS = {
    'startup': check_startup,
    'render': check_render,
    'resize': check_resize,
    'click': check_click,
    'tab_tap': check_tab_tap,
    'splitter_band': check_splitter_band,
    'tab_order': check_tab_order,
    'idle': check_idle,
    'settings_saved_at_rest': check_settings_saved_at_rest,
    'present_lost': check_present_lost,
    'resize_lost': check_resize_lost,
    'missing_vertex_shader': check_missing_vertex_shader,
    'missing_pixel_shader': check_missing_pixel_shader,
    'no_device': check_no_device,
    'light_style': check_light_style,
    'settings_fallback': check_settings_fallback,
    'wake_pipe': check_wake_pipe,
    'wake_engine': check_wake_engine,
    'reload_at_rest': check_reload_at_rest,
    'large_source': check_large_source,
    'keys_f5': check_keys_f5,
    'keys_f9': check_keys_f9,
    'pdb_missing_said': check_pdb_missing_said,
    'keys_chord': check_keys_chord,
    'keys_chord_late': check_keys_chord_late,
    'layout_keys': check_layout_keys,
    'message_box_reentry': check_message_box_reentry,
    'unicode_settings': check_unicode_settings,
    'startup_said': check_startup_said,
    'device_lost_backoff': check_device_lost_backoff,
}
CHECK_NAME = ''


def run_checks(checks, prefix=''):
    """The command line of a family of checks: --build BUILD_DIR CHECK. Runs the check in a fresh Session,
    which ends whatever it started; the exit status."""
    global CHECK_NAME
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('check', choices=sorted(checks))
    args = parser.parse_args()
    CHECK_NAME = prefix + args.check
    session = Session(os.path.abspath(args.build))
    try:
        checks[args.check](session)
    except Failure as e:
        print('FAILED %s: %s' % (args.check, e))
        return 1
    finally:
        session.end()
    print('passed %s' % args.check)
    return 0


if __name__ == '__main__':
    sys.exit(run_checks(CHECKS))

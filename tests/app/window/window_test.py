#!/usr/bin/env python3
"""End-to-end checks of Kestrune's window under Wine and Xvfb: start-up and shut-down, what the window
shows (screenshots checked with tolerances, never against golden images), resizing, mouse input, the idle
loop's CPU use, a lost device, and start-up failures with their message boxes.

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
import time

CONVERT = '/usr/bin/convert'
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
        if not os.path.exists(os.path.join(self.env['WINEPREFIX'], 'system.reg')):
            subprocess.run(['wineboot', '-i'], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env.setdefault('WINEDEBUG', '-all')
        self.env.setdefault('WINEDLLOVERRIDES', 'mscoree,mshtml=')
        self.xvfb = None
        if self.env.get('KESTRUNE_TEST_DISPLAY'):
            self.env['DISPLAY'] = self.env['KESTRUNE_TEST_DISPLAY']
        if not self.env.get('DISPLAY'):
            self.start_display()
        self.app = None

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

    def wintool(self, *args, timeout=60):
        out = subprocess.run(['wine', os.path.join(self.build, 'tools', 'wintool.exe')] + list(args), env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        text = out.stdout.decode('utf-8', 'replace')
        return out.returncode, text

    def find_window(self):
        status, text = self.wintool('find', '30000')
        if status != 0:
            raise Failure('the main window did not appear')
        m = re.search(r'pid=(\d+) client=(-?\d+),(-?\d+),(\d+),(\d+) title=(.*)', text)
        if not m:
            raise Failure('wintool find printed: ' + text)
        x, y, w, h = (int(v) for v in m.group(2, 3, 4, 5))
        return {'x': x, 'y': y, 'w': w, 'h': h, 'title': m.group(6).strip()}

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
        keep = os.environ.get('KESTRUNE_SCREENSHOT_DIR')
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(shot, os.path.join(keep, '%s.png' % CHECK_NAME))
        geometry = '%dx%d+%d+%d' % (client['w'], client['h'], client['x'], client['y'])
        raw = subprocess.run([CONVERT, shot, '-crop', geometry, '+repage', '-depth', '8', 'rgb:-'],
                             stdout=subprocess.PIPE, check=True).stdout
        w = client['w']
        if len(raw) != w * client['h'] * 3:
            raise Failure('the screenshot does not cover the window')
        return [[tuple(raw[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(client['h'])]

    def log_lines(self, name='app.log'):
        path = os.path.join(self.settings, name)
        if not os.path.exists(path):
            return []
        with open(path, 'rb') as f:
            return f.read().decode('utf-8', 'replace').splitlines()

    def end(self):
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
    if not os.path.exists(os.path.join(s.settings, 'imgui180.ini')):
        raise Failure('no imgui180.ini written at exit')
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
    runs, start = [], None
    for x, p in enumerate(row + [strip]):
        inside = not near(p, strip, 12)
        if inside and start is None:
            start = x
        elif not inside and start is not None:
            if x - start >= 12:
                runs.append((start, x))
            start = None
    return runs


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


def check_idle(s):
    s.start()
    s.find_window()
    settle(1.5)
    status, text = s.wintool('cputime', '5', '--deactivate')
    m = re.search(r'cpu_percent=([\d.]+)', text)
    if status != 0 or not m:
        raise Failure('wintool cputime printed: ' + text)
    if 'active=0' not in text:
        raise Failure('the window stayed active: ' + text)
    if float(m.group(1)) >= 5.0:
        raise Failure('idle and inactive, the process used %s%% of a core' % m.group(1))


def check_present_lost(s):
    s.start('app_window_faults.exe', fault='present-lost=5')
    client = s.find_window()
    wait_for_log(s, 'lost at Present')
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


CHECKS = {
    'startup': check_startup,
    'render': check_render,
    'resize': check_resize,
    'click': check_click,
    'idle': check_idle,
    'present_lost': check_present_lost,
    'resize_lost': check_resize_lost,
    'missing_vertex_shader': check_missing_vertex_shader,
    'missing_pixel_shader': check_missing_pixel_shader,
    'no_device': check_no_device,
}
CHECK_NAME = ''


def main():
    global CHECK_NAME
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('check', choices=sorted(CHECKS))
    args = parser.parse_args()
    CHECK_NAME = args.check
    session = Session(os.path.abspath(args.build))
    try:
        CHECKS[args.check](session)
    except Failure as e:
        print('FAILED %s: %s' % (args.check, e))
        return 1
    finally:
        session.end()
    print('passed %s' % args.check)
    return 0


if __name__ == '__main__':
    sys.exit(main())

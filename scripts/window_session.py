#!/usr/bin/env python3
"""A short debugging session in Kestrune's window, driven from outside as a user would drive it: the sample
program is opened, a breakpoint is set by forwarding a command line to the running instance, then F5, F11,
F10, Shift+F11 and F5 again run and step it to its end. A screenshot follows every stop. The events pipe
(read with kpipe) tells when each stop is shown.

Usage: window_session.py --build BUILD_DIR --out SHOT_DIR [--readme PNG]
Needs a display (DISPLAY) and the Wine prefix in WINEPREFIX with its server running; the run and screenshot
scripts provide both.
"""
import argparse
import os
import shutil
import subprocess
import sys
import threading
import time

IMPORT = '/usr/bin/import'
FONT = '/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf'


def windows_path(path):
    return 'Z:' + path.replace('/', '\\')


class Session:
    def __init__(self, build, out):
        self.build = build
        self.out = out
        self.settings = os.path.join(build, 'window-session')
        shutil.rmtree(self.settings, ignore_errors=True)
        os.makedirs(self.settings)
        os.makedirs(out, exist_ok=True)
        self.server = 'kstsession%d' % os.getpid()
        self.env = dict(os.environ)
        self.app = None
        self.events = None
        self.lines = []
        self.lock = threading.Lock()
        self.shots = []

    def exe(self, *parts):
        return os.path.join(self.build, *parts)

    def wintool(self, *args):
        out = subprocess.run(['wine', self.exe('tools', 'wintool.exe')] + list(args), env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
        return out.returncode, out.stdout.decode('utf-8', 'replace')

    def start(self):
        # A monospace font from the system's font packages, and the whole screen for the window.
        with open(os.path.join(self.settings, 'imgui180.ini'), 'w') as f:
            f.write('[Kestrune][WindowPos]\nx=0\ny=0\nw=1280\nh=800\nM=0\n\n')
            if os.path.exists(FONT):
                f.write('[Kestrune][Style]\nUiFontName=%s\nUiFontSizePx=14\nTextFontName=%s\nTextFontSizePx=15\n\n'
                        % (windows_path(FONT), windows_path(FONT)))
        program = windows_path(self.exe('targets', 'basic_c.exe'))
        self.app = subprocess.Popen(['wine', self.exe('app', 'kestrune.exe'), '--settings',
                                     windows_path(self.settings), '--servername', self.server, program],
                                    env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        status, text = self.wintool('find', '60000')
        if status != 0:
            raise RuntimeError('the window did not open')
        self.listen()

    def listen(self):
        kpipe = self.exe('tools', 'kpipe.exe')
        for _ in range(60):
            self.events = subprocess.Popen(['wine', kpipe, self.server, '--timeout', '300000', '--events'],
                                           env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if self.events.stdout.readline().decode().strip() == 'listening':
                threading.Thread(target=self.read_events, daemon=True).start()
                return
            self.events.wait()
            time.sleep(0.5)
        raise RuntimeError('no events pipe')

    def read_events(self):
        for raw in self.events.stdout:
            with self.lock:
                self.lines.append(raw.decode('utf-8', 'replace').strip())

    def wait_event(self, prefix, *parts, seconds=60):
        """The next event line beginning with prefix and holding every part; earlier lines are dropped."""
        end = time.time() + seconds
        while time.time() < end:
            with self.lock:
                for i, line in enumerate(self.lines):
                    if line.startswith(prefix) and all(p in line for p in parts):
                        del self.lines[:i + 1]
                        return line
            time.sleep(0.1)
        raise RuntimeError('no %r among the events %s' % (prefix, self.lines))

    def hide_consoles(self):
        # The debuggee's console window opens over the main window on a display without a window manager.
        for _ in range(10):
            status, text = self.wintool('hide-consoles')
            if 'hidden=0' not in text:
                return
            time.sleep(0.5)

    def keys(self, *keys):
        self.wintool('keys', *keys)

    def shot(self, name, caption):
        time.sleep(1.5)  # a few frames after the event
        path = os.path.join(self.out, name)
        subprocess.run([IMPORT, '-window', 'root', path], env=self.env, check=True)
        self.shots.append((path, caption))
        return path

    def forward(self, *args):
        subprocess.run(['wine', self.exe('app', 'kestrune.exe')] + list(args), env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def end(self):
        if self.app and self.app.poll() is None:
            self.wintool('close')
            # The breakpoint made the session modified: do not save it.
            self.wintool('dismiss', '10000', 'no')
            try:
                self.app.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        if self.events and self.events.poll() is None:
            self.events.kill()
            self.events.wait()


def breakpoint_line(source):
    with open(source) as f:
        for number, text in enumerate(f, 1):
            if 'total += add_points' in text:
                return number
    raise RuntimeError('no loop line in ' + source)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--readme')
    args = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    source = os.path.join(root, 'tests', 'targets', 'basic_c.c')
    line = breakpoint_line(source)
    s = Session(os.path.abspath(args.build), os.path.abspath(args.out))
    try:
        s.start()
        s.forward('add-breakpoint-at-file', windows_path(source), str(line))
        s.wait_event('event 602')
        s.shot('1-ready.png', 'the sample program as a configuration, with a breakpoint added by a forwarded command')
        s.keys('f5')
        s.wait_event('event 101')
        s.wait_event('event 600')
        s.hide_consoles()
        stopped = s.shot('2-breakpoint.png', 'F5: stopped at the breakpoint in the loop')
        s.keys('f11')
        s.wait_event('event 200', 'reason=9')
        s.shot('3-step-into.png', 'F11: stepped into add_points')
        s.keys('f10')
        s.wait_event('event 200', 'reason=8')
        s.shot('4-step-over.png', 'F10: stepped over a line of add_points')
        s.keys('shift+f11')
        s.wait_event('event 200', 'reason=10')
        s.shot('5-step-out.png', 'Shift+F11: stepped out to the loop again')
        s.forward('remove-all-breakpoints')
        s.keys('f5')
        s.wait_event('event 100')
        s.shot('6-exited.png', 'F5: the program ran to its end')
        if args.readme:
            shutil.copy(stopped, args.readme)
    finally:
        s.end()
    print('Screenshots of the session:')
    for path, caption in s.shots:
        print('  %s  (%s)' % (path, caption))
    return 0


if __name__ == '__main__':
    sys.exit(main())

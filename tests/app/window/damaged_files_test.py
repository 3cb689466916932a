#!/usr/bin/env python3
"""End-to-end checks of what Kestrune does with damaged files it reads, in the real window under Wine and Xvfb: a
damaged session file is never replaced by the part of it that was loaded (not by Ctrl+S, not by the auto-save on
close), and a settings file with a huge window size, a damaged font and more new-session expressions than a
session holds starts as quickly as a plain one, with the default placement, a substitute for the damaged font and
the expressions a watch window holds. And what a Kestrune killed during a save left beside a session, its temporary
file, goes at the session's next save, while another Kestrune's that still runs stays.

Usage: damaged_files_test.py --build BUILD_DIR CHECK
"""
import os
import re
import signal
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402
from window_test import FONT, Failure, check_menu_and_title_colours, eventually, ini_value, read_ini, wait_for_log  # noqa: E402


def text(value):
    data = value.encode('utf-8')
    return struct.pack('<I', len(data)) + data


def u32(value):
    return struct.pack('<I', value)


def rich_session(configs=6, watches_per_window=(6, 5, 5, 4, 4, 4, 4, 4)):
    """A session file of the given configurations and watches (36 by default) and three breakpoints, and the
    offset of section 9's configuration count."""
    b = b'KSTR'
    b += text('C:\\work\\prog0.exe') + text('-a') + text('C:\\work')                # 2
    b += u32(0)                                                                     # 3 open files
    b += u32(3) + b''.join(text('') + u32(0) + text('main%d' % i) for i in range(3))  # 4 function breakpoints
    window = lambda w: u32(watches_per_window[w]) + b''.join(text('w%d_%d' % (w, i))
                                                             for i in range(watches_per_window[w]))
    b += window(0)                                                                  # 5
    b += u32(3) + u32(0) * 3                                                        # 6
    b += u32(3) + text('') * 3                                                      # 7
    b += text('') + b'\x01'                                                         # 8
    count_at = len(b)
    b += u32(configs) + b''.join(text('C:\\work\\prog%d.exe' % i) + text('') + text('') + text('') + b'\x01'
                                 for i in range(1, configs))                        # 9
    b += u32(0)                                                                     # 10
    b += u32(7) + b''.join(window(w) for w in range(1, 8))                          # 11
    b += u32(3)                                                                     # 12 no processor breakpoints
    b += u32(3) + b'\x01' * 3                                                       # 13
    b += b''.join(u32(n) + text('') * n for n in watches_per_window)                # 14
    b += u32(configs) + b'\x00' * configs                                           # 15
    b += u32(8) + b''.join(u32(n) + (u32(0) + b'\x00') * n for n in watches_per_window)  # 16
    b += u32(configs) + b''.join(text('config %d' % i) for i in range(configs))    # 17
    b += u32(0xFFFFFFFF)                                                            # 18
    return b, count_at


def check_damaged_session(s):
    """A rich session file whose configuration count is damaged loads the sections before it; neither Ctrl+S nor
    the auto-save on close writes over the file: Ctrl+S asks for a name, closing asks whether to save the unnamed
    session."""
    whole, count_at = rich_session()
    damaged = whole[:count_at] + u32(0x7FFFFFFF) + whole[count_at + 4:]
    path = os.path.join(s.tmp, 'rich.kstr')
    with open(path, 'wb') as f:
        f.write(damaged)
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][Other]\nAutoSaveEnabled=1\n')
    server = window_test.server_name()
    s.start(extra_args=['--servername', server, s.windows_path(path)])
    client = s.find_window()
    if 'rich.kstr' in client['title'] or '*' not in client['title']:
        raise Failure('the partly loaded session is named by its file or not modified: %r' % client['title'])

    def said():
        status, out, _ = s.kpipe(server, 'GET_SESSION_FILENAME')
        if status != 0 or 'rich.kstr' in out:
            raise Failure('the pipe names the session by the damaged file: %s' % out)
    eventually(said, 20)
    # The Output window to the front: it says what was loaded.
    s.wintool('keys', 'ctrl+l', 'ctrl+o')
    eventually(lambda: check_menu_and_title_colours(s.screenshot(client)))
    s.keep_shot('output')
    s.wintool('keys', 'ctrl+s')
    status, out = s.wintool('dialog', '30000', 'Save', timeout=60)
    if status != 0:
        raise Failure('Ctrl+S opened no Save dialog: %s' % out)
    s.wintool('dialog-cancel', 'Save')
    with open(path, 'rb') as f:
        if f.read() != damaged:
            raise Failure('Ctrl+S wrote over the damaged session file')
    s.wintool('close')
    status, out = s.wintool('dismiss', '30000', 'no')
    if status != 0 or 'unnamed session' not in out:
        raise Failure('closing did not ask to save the unnamed session: %r' % out)
    if s.wait_exit() != 0:
        raise Failure('bad exit code')
    with open(path, 'rb') as f:
        if f.read() != damaged:
            raise Failure('closing with auto-save on wrote over the damaged session file')


def damaged_font(path):
    """DejaVu Sans Mono with its glyph table's length in the table directory cut to a few bytes: the outlines of
    the glyphs asked for lie outside it."""
    with open(FONT, 'rb') as f:
        data = bytearray(f.read())
    tables = struct.unpack('>H', data[4:6])[0]
    for i in range(tables):
        record = 12 + 16 * i
        if data[record:record + 4] == b'glyf':
            data[record + 12:record + 16] = struct.pack('>I', 16)
    with open(path, 'wb') as f:
        f.write(data)


def check_damaged_settings(s):
    """Settings with a huge window size, a damaged text font and 100,000 new-session expressions: the window comes
    up at once with the default placement and a substitute for the font (said in the log), 4,096 of the expressions are
    kept, a layout naming the damaged font as the UI font loads without harm, and what is written back at
    exit is sane."""
    font = os.path.join(s.tmp, 'damaged.ttf')
    damaged_font(font)
    with open(os.path.join(s.settings, 'imgui180.ini'), 'w') as f:
        f.write('[Kestrune][WindowPos]\nx=0\ny=0\nw=2000000000\nh=2000000000\nM=0\n\n')
        f.write('[Kestrune][Style]\nTextFontName=%s\nTextFontSizePx=14\n\n' % s.windows_path(font))
        f.write('[Kestrune][NewSessionExprs]\n')
        f.write(''.join('g_value%d\n' % i for i in range(100000)))
    # A layout that names the damaged font as the UI font: Ctrl+1 loads it.
    with open(os.path.join(s.settings, 'layout1.bad font.ini'), 'w') as f:
        f.write('[Kestrune][Style]\nUiFontName=%s\nUiFontSizePx=15\n' % s.windows_path(font))
    server = window_test.server_name()
    started = time.time()
    s.start(extra_args=['--servername', server])
    client = s.find_window()
    if client['w'] < 400 or client['h'] < 300:
        raise Failure('the window came up at %dx%d' % (client['w'], client['h']))
    wait_for_log(s, 'does not fit the screen; the default placement is used.')
    wait_for_log(s, 'new-session watch expressions than Kestrune keeps')
    wait_for_log(s, 'ERROR: The text font file "%s" is damaged' % s.windows_path(font))
    eventually(lambda: check_menu_and_title_colours(s.screenshot(client)))
    print('window up and drawn %.1f s after the start' % (time.time() - started))

    s.wintool('keys', 'ctrl+1')
    wait_for_log(s, 'ERROR: The UI font file "%s" is damaged' % s.windows_path(font))
    eventually(lambda: check_menu_and_title_colours(s.screenshot(client)))
    s.keep_shot('layout')
    if s.close() != 0:
        raise Failure('bad exit code')
    ini = read_ini(s)
    w, h = int(ini_value(ini, 'WindowPos', 'w')), int(ini_value(ini, 'WindowPos', 'h'))
    if not (400 <= w <= 1280 and 300 <= h <= 800):
        raise Failure('the placement written back is %dx%d' % (w, h))
    exprs = re.search(r'\[Kestrune\]\[NewSessionExprs\]\n((?:[^\[\n][^\n]*\n)*)', ini).group(1).splitlines()
    if len(exprs) != 4096:
        raise Failure('%d new-session expressions written back' % len(exprs))


def start_beside(s, name, session):
    """Another Kestrune on the session, with settings and a pipe name of its own, and its Wine process id once its
    window shows (the only main window then)."""
    settings = os.path.join(s.tmp, name)
    os.makedirs(settings)
    other = subprocess.Popen(['wine', os.path.join(s.build, 'app', 'kestrune.exe'), '--settings',
                              s.windows_path(settings), '--servername', window_test.server_name() + name,
                              s.windows_path(session)],
                             env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    s.others.append(other)
    return other, s.find_window()['pid']


def runs(s, pid):
    status, text = s.wintool('process', str(pid))
    return status == 0 and 'exe=' in text


def check_leftover_temporaries(s):
    """A save of a session removes the temporary files "<session>.<pid>.tmp" that a Kestrune killed during its
    save left beside it, and nothing else: not the file of a Kestrune that still runs on the same session (it
    may be saving it this moment), nor a file of another form or of another session."""
    whole, _ = rich_session()
    path = os.path.join(s.tmp, 'leftover.kstr')
    with open(path, 'wb') as f:
        f.write(whole)
    killed, killed_pid = start_beside(s, 'killed', path)
    os.killpg(killed.pid, signal.SIGKILL)
    killed.wait()

    def killed_gone():
        if runs(s, killed_pid):
            raise Failure('the killed Kestrune still runs')
    eventually(killed_gone)
    _, running_pid = start_beside(s, 'running', path)
    if running_pid == killed_pid:
        raise Failure('the running Kestrune has the killed one\'s process id %d' % running_pid)

    server = window_test.server_name()
    s.start(extra_args=['--servername', server, s.windows_path(path)])

    def both_show():
        if 'windows=2' not in s.wintool('count')[1]:
            raise Failure('the Kestrune that saves showed no window')
    eventually(both_show, 60)
    left = 'leftover.kstr.%d.tmp' % killed_pid
    kept = ['leftover.kstr.%d.tmp' % running_pid, left + '.bak', 'other.kstr.%d.tmp' % killed_pid,
            'leftover.kstr.0%d.tmp' % killed_pid]
    for name in [left] + kept:
        with open(os.path.join(s.tmp, name), 'wb') as f:
            f.write(whole[:len(whole) // 2])

    def saved():
        status, text, _ = s.kpipe(server, 'SAVE_SESSION')
        if 'status 1 success' not in text:
            raise Failure('SAVE_SESSION answered %d: %r' % (status, text))
    eventually(saved, 30)
    there = sorted(n for n in os.listdir(s.tmp) if '.tmp' in n)
    if there != sorted(kept):
        raise Failure('after the save the temporary files beside the session are %s, expected %s'
                      % (there, sorted(kept)))
    with open(path, 'rb') as f:
        if not f.read().startswith(b'KSTR'):
            raise Failure('the saved session does not begin with its magic')
    if not runs(s, running_pid):
        raise Failure('the other Kestrune on the session ended')
    print('the save removed %s and kept %s' % (left, ', '.join(kept)))


CHECKS = {
    'damaged_session': check_damaged_session,
    'damaged_settings': check_damaged_settings,
    'leftover_temporaries': check_leftover_temporaries,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS))

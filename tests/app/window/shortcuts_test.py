#!/usr/bin/env python3
"""End-to-end checks of Kestrune's own keyboard shortcuts in its real window under Wine and Xvfb.

table: every row of the shortcut table the program uses, in one Kestrune session on a debuggee
(tests/targets/app/app_keys_target.c): each key is sent with SendInput (one wintool process for the whole
check) and its effect is read from the control pipe (one kpipe connection), the events pipe, the window's
title, the system dialogs it opens (found, looked at and closed), and the settings file written at exit.
slow_frames: keys typed at a person's pace into frames slower than the typing (Kestrune built with a slow
Present), and key presses sent in one burst: no press and no character is lost, the Ctrl+L chord keeps its
one second, and what the keys change is on the screen with no input after them.
In both, each chord's window and each typed text is on the screen once it rests after the keys: a pipe
request then (the window draws frames for it, and it changes nothing) leaves the screen as it was.

Usage: shortcuts_test.py --build BUILD_DIR CHECK
"""
import os
import queue
import re
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402
from window_test import Failure, ini_value, read_ini  # noqa: E402
from stopped_session import ROOT, UI_FONT_PX, Stopped  # noqa: E402
from screen_at_rest import change_shown, frame_pixels, keep_screen, pixels_differing  # noqa: E402

SOURCE = os.path.join(ROOT, 'tests', 'targets', 'app', 'app_keys_target.c')
EXE = 'app_keys_target.exe'
STATE_NONE, STATE_STOPPED, STATE_RUNNING = 1, 2, 3

# Every window the Ctrl+L chord opens, by its key and its settings section, hidden at the start.
CHORD_WINDOWS = [('b', 'BreakpointsWindow'), ('c', 'CallstackWindow'), ('m', 'Memory-0'), ('o', 'OutputWindow'),
                 ('r', 'RegistersWindow'), ('t', 'ThreadsWindow'), ('u', 'ModulesWindow'), ('k', 'Watch-0'),
                 ('d', 'DisassemblyWindow')]
# The window each layout file shows: watch windows 2 to 8 for Ctrl+0 to Ctrl+6, memory windows 2 to 4 for
# Ctrl+7 to Ctrl+9.
LAYOUT_WINDOWS = ['Watch-%d' % i for i in range(1, 8)] + ['Memory-%d' % i for i in range(1, 4)]
HIDDEN = ''.join('[Kestrune][%s]\nShowWnd=0\n\n' % section
                 for section in [w for _, w in CHORD_WINDOWS] + LAYOUT_WINDOWS) + '[Kestrune][Layout]\nO=0\n\n'


def line(marker):
    """The 1-based line of the debuggee's source whose comment ends with @marker."""
    with open(SOURCE) as f:
        for number, text in enumerate(f, 1):
            if text.rstrip().endswith('@' + marker):
                return number
    raise Failure('no marker %s in %s' % (marker, SOURCE))


class Lines:
    """A process's output lines, read by a thread and taken with a time limit."""

    def __init__(self, proc):
        self.lines = queue.Queue()
        threading.Thread(target=self.read, args=(proc,), daemon=True).start()

    def read(self, proc):
        for raw in proc.stdout:
            self.lines.put(raw.decode('utf-8', 'replace').rstrip('\r\n'))
        self.lines.put(None)

    def until(self, last, seconds):
        taken, end = [], time.time() + seconds
        while True:
            try:
                got = self.lines.get(timeout=max(0.05, end - time.time()))
            except queue.Empty:
                if time.time() >= end:
                    raise Failure('no whole answer within %d s: %s' % (seconds, taken))
                continue
            if got is None:
                raise Failure('the tool ended; it printed %s' % taken)
            taken.append(got)
            if last(got):
                return taken


class WinTool:
    """One wintool serving the whole check: keys, bursts, text, the title and the dialogs."""

    def __init__(self, s):
        self.proc = subprocess.Popen(['wine', os.path.join(s.build, 'tools', 'wintool.exe'), 'serve'], env=s.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        s.others.append(self.proc)
        self.out = Lines(self.proc)

    def run(self, *words, seconds=60):
        self.proc.stdin.write(('\t'.join(words) + '\n').encode('utf-8'))
        self.proc.stdin.flush()
        taken = self.out.until(lambda l: l.startswith('done '), seconds)
        return int(taken[-1].split()[1]), taken[:-1]

    def keys(self, *chords):
        self.run('keys', *chords)

    def burst(self, *chords):
        status, out = self.run('burst', *chords)
        if status != 0:
            raise Failure('the burst was not sent: %s' % out)

    def type(self, text):
        self.run('type', text)

    def title(self):
        status, out = self.run('find')
        found = re.search(r'title=(.*)', ' '.join(out))
        return found.group(1).strip() if status == 0 and found else ''

    def dialog(self, title, seconds=30):
        """Waits for a window of that title ('~' first: holding the rest); its line."""
        status, out = self.run('dialog', str(int(seconds * 1000)), title, seconds=seconds + 30)
        if status != 0:
            raise Failure('no window %r appeared' % title)
        return out[0]

    def choose(self, title, text):
        status, out = self.run('dialog-choose', title, text)
        if status != 0:
            raise Failure('could not choose %r in the dialog %r: %s' % (text, title, out))

    def cancel(self, title):
        self.run('dialog-cancel', title)


def quoted(word):
    """A word of a kpipe script line (split as a Windows command line)."""
    return '"%s"' % word if not word or ' ' in word else word


class Pipe:
    """One kpipe connection to the command pipe for the whole check."""

    def __init__(self, s, server):
        for attempt in range(10):
            self.proc = subprocess.Popen(['wine', os.path.join(s.build, 'tools', 'kpipe.exe'), server, '--timeout',
                                          '30000', '--end-lines', '--script'], env=s.env, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
            self.out = Lines(self.proc)
            try:
                if self.ask('GET_TARGET_STATE').get('status', '').startswith('1'):
                    break
            except Failure:
                pass
            self.proc.kill()
            time.sleep(0.5)
        else:
            raise Failure('kpipe could not talk to the command pipe')
        s.others.append(self.proc)

    def ask(self, *words):
        """The reply's fields by name (status first), each value as kpipe printed it."""
        self.proc.stdin.write((' '.join(quoted(w) for w in words) + '\n').encode('utf-8'))
        self.proc.stdin.flush()
        reply = {}
        for got in self.out.until(lambda l: l == 'end', 60)[:-1]:
            name, _, value = got.partition(' ')
            reply[name] = value
        return reply

    def state(self):
        return int(self.ask('GET_TARGET_STATE').get('state', '0'))

    def wait_state(self, wanted, seconds=60):
        end, seen = time.time() + seconds, []
        while time.time() < end:
            seen.append(self.state())
            if seen[-1] == wanted:
                return
            time.sleep(0.1)
        raise Failure('the target state did not become %d: %s' % (wanted, seen[-10:]))

    def open_files(self):
        reply = self.ask('GET_OPEN_FILES')
        return [reply['%d.path' % i].strip('"').replace('\\\\', '\\') for i in range(int(reply.get('count', '0')))]

    def breakpoint(self, breakpoint_id):
        return self.ask('GET_BREAKPOINT', breakpoint_id)


def poll(check, what, seconds=30.0):
    """Asks check until it gives something true; that value."""
    end = time.time() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.time() >= end:
            raise Failure('%s did not happen within %d s' % (what, seconds))
        time.sleep(0.1)


def write_lines(path, count, word):
    with open(path, 'w') as f:
        f.write(''.join('int %s_%d;\n' % (word, i) for i in range(1, count + 1)))


class Keys:
    """The check's session: Kestrune (on the debuggee), its pipes, wintool, and what the rows share."""

    def __init__(self, s, exe=EXE, program='app/kestrune.exe', fault=None, quiet=1.5):
        """quiet: how long the screen must not change to count as at rest (longer for slow frames)."""
        self.s = s
        self.quiet = quiet
        self.files = os.path.join(s.tmp, 'files')
        os.makedirs(self.files)
        for k, section in enumerate(LAYOUT_WINDOWS):
            with open(os.path.join(s.settings, 'layout%d.Keys%d.ini' % (k, k)), 'w') as f:
                f.write('[Kestrune][%s]\nShowWnd=1\n' % section)
        self.st = Stopped(s, exe, HIDDEN, program, fault)
        self.tool = WinTool(s)
        self.pipe = Pipe(s, self.st.server)

    def park_mouse(self):
        """The mouse to the window's lower right corner, away from any item (a resting mouse shows a tool-tip
        once frames come)."""
        c = self.st.client
        self.tool.run('move', str(c['w'] - 4), str(c['h'] - 4))

    def keys_shown(self, what, send):
        """Sends keys (send() sends them) and checks that what they change reaches the screen with no input
        after them (screen_at_rest.change_shown); the path of the picture at rest after them."""
        return change_shown(self.s, what, send, lambda: self.pipe.ask('GET_TARGET_STATE'), self.quiet)

    def event(self, prefix, *parts, seconds=60.0):
        return self.st.wait_event(prefix, *parts, seconds=seconds)

    def added(self):
        """The breakpoint id of the next event 602."""
        return self.event('event 602').split('breakpoint_id=')[1].split()[0]

    def breakpoint_line(self, breakpoint_id):
        return int(self.pipe.breakpoint(breakpoint_id).get('line', '0'))

    def goto(self, number):
        self.tool.burst('ctrl+g', *str(number), 'enter')

    def f9_adds_at(self, number):
        """F9 adds a breakpoint on the cursor's line, which must be this one; then F9 removes it."""
        self.tool.keys('f9')
        added = self.added()
        at = self.breakpoint_line(added)
        if at != number:
            raise Failure('the breakpoint went to line %d, not %d' % (at, number))
        self.tool.keys('f9')
        self.event('event 604', 'breakpoint_id=%s' % added)

    def title_holds(self, text):
        return poll(lambda: text in self.tool.title(), 'a title holding %r' % text, 20)

    def wait_focus(self, where, has=True):
        """Until the window frame that marks the keyboard's window (the yellow of Show Window Focus) stands in
        the tool windows' part of the main window (or, has=False, until it has gone from there): the code
        windows' frames stand above that part, so the keyboard's going to them shows as the frame going."""
        c = self.st.client
        top = int(c['h'] * 0.68)
        region = {'tools': (c['x'], c['y'] + top, c['w'], c['h'] - top)}[where]

        poll(lambda: (frame_pixels(self.s, region) >= 150) == has,
             'the %s %s the keyboard' % (where, 'taking' if has else 'giving up'))

    def show_file(self, path):
        """Opens the file at its first line and waits until a frame has shown it as the current file (the
        keys' requests go to the current file)."""
        self.pipe.ask('GOTO_FILE_AT_LINE', self.s.windows_path(path), '1')
        name = os.path.basename(path)
        poll(lambda: name in self.pipe.ask('GET_CURRENT_FILE').get('path', ''), '%s becoming the current file' % name)

    def stop_line(self, reason):
        got = self.event('event 200', 'reason=%d' % reason)
        self.pipe.wait_state(STATE_STOPPED)
        return int(re.search(r'line=(\d+)', got).group(1))


# --- the rows of the table --------------------------------------------------------------------------------

def row_f1_readme(k):
    # Wine's prefix has no file type for .txt, which every Windows has: the shell would open nothing.
    subprocess.run(['wine', 'reg', 'add', 'HKCR\\.txt', '/ve', '/d', 'txtfile', '/f'], env=k.s.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    k.tool.keys('f1')
    k.tool.dialog('~README', 60)
    status, out = k.tool.run('close-title', 'README')
    if 'closed=0' in ' '.join(out):
        raise Failure('the read-me window could not be closed')


def row_ctrl_shift_digits(k):
    for i in range(2, 10):
        reply = k.pipe.ask('ADD_SESSION_CONFIG', k.s.windows_build_path('targets', EXE), '', '', '', '1', '0',
                           'cfg%d' % i)
        if not reply.get('status', '').startswith('1'):
            raise Failure('the configuration was not added: %s' % reply)
    for i in list(range(2, 10)) + [1]:
        k.tool.keys('ctrl+shift+%d' % i)
        if i > 1:
            k.title_holds('(cfg%d)' % i)
        else:
            poll(lambda: '(cfg' not in k.tool.title(), 'the first configuration in the title', 20)


def row_ctrl_digits_layouts(k):
    # What each layout shows is read from the settings file at the end.
    for i in range(10):
        k.tool.keys('ctrl+%d' % i)


def row_ctrl_o(k):
    for name in 'abcde':
        write_lines(os.path.join(k.files, '%s.c' % name), 40, name)
    k.show_file(os.path.join(k.files, 'a.c'))
    k.tool.keys('ctrl+o')
    k.tool.dialog('Open File')
    keep_screen(k.s, 'open-files-dialog')
    # The dialog starts in the current source file's folder: the names alone find the files.
    k.tool.choose('Open File', '"b.c" "c.c"')
    poll(lambda: {'b.c', 'c.c'} <= {os.path.basename(p.replace('\\', '/')) for p in k.pipe.open_files()},
         'b.c and c.c opening')


def row_menu_open(k):
    """Source File > Open... opens the same dialog."""
    k.st.click(*menu_bar_item(k, 'Source File'))
    k.st.click(*menu_bar_item(k, 'Source File', first_item=True))
    k.tool.dialog('Open File')
    k.tool.choose('Open File', '"d.c" "e.c"')
    poll(lambda: {'d.c', 'e.c'} <= {os.path.basename(p.replace('\\', '/')) for p in k.pipe.open_files()},
         'd.c and e.c opening')


def menu_bar_item(k, label, first_item=False):
    """Where to click a menu of the bar (or its first item): the bar's labels are laid out from the font's
    advance, measured from the window's text."""
    advance = k.char_width
    x = 8.0
    for name in ['Session', 'Source File']:
        width = len(name) * advance
        if name == label:
            if first_item:
                return x + 10, k.bar_height + 8 + k.ui_line / 2.0
            return x + width / 2.0, k.bar_height / 2.0
        x += width + 16.0
    raise Failure('no menu %s' % label)


def row_ctrl_w(k):
    before = k.pipe.open_files()
    k.tool.keys('ctrl+w')
    after = poll(lambda: (lambda now: now if len(now) == len(before) - 1 else None)(k.pipe.open_files()),
                 'a source file closing')
    if not set(after) < set(before):
        raise Failure('Ctrl+W changed the open files from %s to %s' % (before, after))


def row_ctrl_g_burst(k):
    k.show_file(SOURCE)
    target = line('outer_next')
    # Ctrl+G, the digits, Enter and F9 all reach the window before its next frame.
    k.keys_shown('Ctrl+G and F9 in one burst', lambda: k.tool.burst('ctrl+g', *str(target), 'enter', 'f9'))
    added = k.added()
    if k.breakpoint_line(added) != target:
        raise Failure('Ctrl+G %d then F9 set the breakpoint at line %d' % (target, k.breakpoint_line(added)))
    k.bp = added


def row_ctrl_f9(k):
    k.tool.keys('ctrl+f9')
    k.event('event 603', 'breakpoint_id=%s' % k.bp)
    if k.pipe.breakpoint(k.bp).get('enabled') != '0':
        raise Failure('Ctrl+F9 did not disable the breakpoint')


def row_f9_enables(k):
    k.tool.keys('f9')
    k.event('event 603', 'breakpoint_id=%s' % k.bp)
    if k.pipe.breakpoint(k.bp).get('enabled') != '1':
        raise Failure('F9 on a disabled breakpoint did not enable it')


def row_f9_removes(k):
    k.tool.keys('f9')
    k.event('event 604', 'breakpoint_id=%s' % k.bp)


def row_ctrl_f(k):
    k.goto(1)
    k.tool.keys('ctrl+f')
    k.tool.type('findme')
    k.tool.keys('enter')
    k.f9_adds_at(line('inner'))


def row_f3(k):
    k.tool.keys('f3')
    k.f9_adds_at(line('outer_next'))


def row_shift_f3(k):
    k.tool.keys('shift+f3')
    k.f9_adds_at(line('inner'))


def row_ctrl_l_o(k):
    k.keys_shown('Ctrl+L O', lambda: k.tool.keys('ctrl+l', 'ctrl+o'))
    k.wait_focus('tools')


def row_escape_from_tool_window(k):
    """The Output window has the keyboard, and F9 does nothing there; Escape gives it back to the source."""
    k.tool.keys('f9', 'escape')
    k.wait_focus('tools', has=False)
    k.tool.keys('f9')
    added = k.added()
    k.tool.keys('ctrl+f9')
    k.event('event 603', 'breakpoint_id=%s' % added)
    removed = k.st.events_since('event 604')
    if removed:
        raise Failure('F9 acted while the Output window had the keyboard: %s' % removed)
    k.pipe.ask('DELETE_ALL_BREAKPOINTS')


def row_chord(key):
    """The chord shows its window, and the screen shows it with no input after the keys."""
    def row(k):
        k.keys_shown('Ctrl+L %s' % key.upper(), lambda: k.tool.keys('ctrl+l', 'ctrl+' + key))
    return row


def row_ctrl_l_d(k):
    """The disassembly's taking the keyboard shows as the Output window's frame going."""
    row_ctrl_l_o(k)
    k.keys_shown('Ctrl+L D', lambda: k.tool.keys('ctrl+l', 'ctrl+d'))
    k.wait_focus('tools', has=False)


def row_escape_from_disassembly(k):
    """The disassembly has the keyboard; after Escape Ctrl+G and F9 act on the source again (the frame that
    takes Escape asks for the source's focus, and the next press comes in a later frame)."""
    k.tool.keys('escape')
    k.goto(line('outer_return'))
    k.f9_adds_at(line('outer_return'))


def row_ctrl_b(k):
    k.tool.keys('ctrl+b')
    k.tool.type('keys_outer')
    k.tool.keys('enter')
    added = k.added()
    reply = k.pipe.breakpoint(added)
    if reply.get('kind') != '1' or reply.get('function_name') != '"keys_outer"':
        raise Failure('Ctrl+B made %s' % reply)


def row_ctrl_s_unnamed(k):
    k.session_one = os.path.join(k.s.tmp, 'one.kstr')
    k.tool.keys('ctrl+s')
    k.tool.dialog('Save')
    keep_screen(k.s, 'save-dialog')
    k.tool.choose('Save', k.s.windows_path(k.session_one))
    poll(lambda: k.session_one.split('/')[-1] in k.pipe.ask('GET_SESSION_FILENAME').get('path', ''),
         'the session taking its file name')
    poll(lambda: os.path.exists(k.session_one), 'the session file')


def row_ctrl_s_named(k):
    k.tool.keys('ctrl+shift+2')
    poll(lambda: k.pipe.ask('GET_IS_SESSION_MODIFIED').get('modified') == '1', 'the session being modified')
    before = os.path.getmtime(k.session_one)
    k.tool.keys('ctrl+s')
    poll(lambda: k.pipe.ask('GET_IS_SESSION_MODIFIED').get('modified') == '0', 'the save')
    if os.path.getmtime(k.session_one) < before:
        raise Failure('the session file was not written again')
    k.tool.keys('ctrl+shift+1')
    poll(lambda: '(cfg' not in k.tool.title(), 'the first configuration in the title', 20)
    k.tool.keys('ctrl+s')
    poll(lambda: k.pipe.ask('GET_IS_SESSION_MODIFIED').get('modified') == '0', 'the save')


def row_ctrl_shift_o(k):
    two = os.path.join(k.s.tmp, 'two.kstr')
    k.pipe.ask('SAVE_AS_SESSION', k.s.windows_path(two))
    poll(lambda: 'two.kstr' in k.pipe.ask('GET_SESSION_FILENAME').get('path', ''), 'the save as')
    k.tool.keys('ctrl+shift+o')
    k.tool.dialog('Open Session')
    k.tool.choose('Open Session', k.s.windows_path(k.session_one))
    poll(lambda: 'one.kstr' in k.pipe.ask('GET_SESSION_FILENAME').get('path', ''), 'the session opening')


def row_starts_at_the_entry(key):
    """F10 or F11 without a target: a launch that stops at the entry."""
    def row(k):
        k.tool.keys(key)
        k.event('event 101')
        k.pipe.wait_state(STATE_STOPPED)
    return row


def row_ends_the_target(key, event):
    """A key that ends the run: the event it sends (100 exited, 103 detached), and no target after it."""
    def row(k):
        k.tool.keys(key)
        k.event(event)
        k.pipe.wait_state(STATE_NONE)
    return row


def row_f5_starts(k):
    k.tool.keys('f5')
    k.event('event 101')
    k.event('event 200', 'line=%d ' % line('outer'), 'reason=6')
    k.event('event 600')
    k.pipe.wait_state(STATE_STOPPED)


def row_memory_address_typed(k):
    """An address typed into Memory 1 (a key starts the edit, Enter takes it): its page shows with no input
    after Enter, typed at a person's pace and in one burst."""
    k.st.hide_consoles()
    k.park_mouse()
    empty = k.keys_shown('Ctrl+L M', lambda: k.tool.keys('ctrl+l', 'ctrl+m'))
    stack = k.keys_shown('rsp typed into Memory 1', lambda: k.tool.keys('r', 's', 'p', 'enter'))
    if pixels_differing(empty, stack) < 500:
        raise Failure('Memory 1 shows no page after rsp was typed into it')
    code = k.keys_shown('rip typed into Memory 1 in one burst', lambda: k.tool.burst('r', 'i', 'p', 'enter'))
    if pixels_differing(stack, code) < 500:
        raise Failure('Memory 1 did not go to the page of rip')


def row_f10_steps_a_line(k):
    k.tool.keys('f10')
    if k.stop_line(8) != line('outer_call'):
        raise Failure('F10 did not step to the next line')


def row_f11_steps_into(k):
    k.tool.keys('f11')
    if k.stop_line(9) not in (line('inner_open'), line('inner')):
        raise Failure('F11 did not step into keys_inner')


def row_shift_f11_steps_out(k):
    k.tool.keys('shift+f11')
    at = k.stop_line(10)
    if at not in (line('outer_call'), line('outer_next')):
        raise Failure('Shift+F11 did not step out to keys_outer')
    if at == line('outer_call'):
        k.tool.keys('f10')
        if k.stop_line(8) != line('outer_next'):
            raise Failure('F10 after the step out did not reach the next line')


def row_f10_steps_an_instruction(k):
    row_ctrl_l_d(k)
    k.tool.keys('f10')
    if k.stop_line(8) != line('outer_next'):
        raise Failure('F10 in the disassembly left the line of several instructions')


def row_f11_steps_an_instruction(k):
    k.tool.keys('f11')
    if k.stop_line(9) != line('outer_next'):
        raise Failure('F11 in the disassembly left the line of several instructions')


def row_escape_then_f10_by_line(k):
    k.tool.keys('escape', 'f10')
    if k.stop_line(8) != line('outer_return'):
        raise Failure('F10 after Escape did not step by line')


def row_ctrl_p(k):
    # The address typed at once; a size chosen with the keyboard (Down to the sizes, Space), back Up to the
    # address, Enter to edit it and Enter to confirm.
    k.tool.keys('ctrl+p')
    k.tool.type('&g_keys_counter')
    k.tool.keys('down', 'space', 'up', 'enter', 'enter')
    added = k.added()
    reply = k.pipe.breakpoint(added)
    if reply.get('kind') != '4' or reply.get('address_expression') != '"&g_keys_counter"':
        raise Failure('Ctrl+P made %s' % reply)
    k.pipe.ask('DELETE_BREAKPOINT', added)
    k.event('event 604', 'breakpoint_id=%s' % added)


def row_f5_continues(k):
    k.tool.keys('f5')
    k.event('event 104')
    k.pipe.wait_state(STATE_RUNNING)


def row_ctrl_shift_x(k):
    k.tool.keys('ctrl+shift+x')
    k.pipe.wait_state(STATE_STOPPED)


def row_ctrl_shift_f5(k):
    k.tool.keys('ctrl+shift+f5')
    k.event('event 100')
    k.event('event 101')
    k.event('event 600')
    k.pipe.wait_state(STATE_STOPPED)


def row_shift_f6_attaches(k):
    stamp = os.path.join(k.s.tmp, 'spinning')
    k.spinner = subprocess.Popen(['wine', os.path.join(k.s.build, 'targets', EXE), k.s.windows_path(stamp)],
                                 env=k.s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
    k.s.others.append(k.spinner)
    poll(lambda: os.path.exists(stamp), 'the program to attach to reaching its loop', 60)
    k.tool.keys('shift+f6')
    k.tool.type('app_keys')
    k.tool.keys('enter')
    k.event('event 102')


def row_ctrl_shift_f6(k):
    k.tool.keys('ctrl+shift+f6')
    k.event('event 102')


def row_shift_f5_detaches(k):
    row_ends_the_target('shift+f5', 'event 103')(k)
    if k.spinner.poll() is not None:
        raise Failure('the program ended instead of being detached from')


TABLE = [
    ('F1 opens the read-me', row_f1_readme),
    ('Ctrl+Shift+1 to 9 choose the configuration', row_ctrl_shift_digits),
    ('Ctrl+0 to 9 load the layouts', row_ctrl_digits_layouts),
    ('Ctrl+O opens several source files', row_ctrl_o),
    ('Source File > Open... opens several source files', row_menu_open),
    ('Ctrl+W closes the focused source file', row_ctrl_w),
    ('Ctrl+G, digits, Enter and F9 in one burst', row_ctrl_g_burst),
    ('Ctrl+F9 disables', row_ctrl_f9),
    ('F9 enables a disabled breakpoint', row_f9_enables),
    ('F9 removes an enabled breakpoint', row_f9_removes),
    ('Ctrl+F finds', row_ctrl_f),
    ('F3 finds the next', row_f3),
    ('Shift+F3 finds the previous', row_shift_f3),
] + [('Ctrl+L %s' % key.upper(), row_chord(key)) for key, _ in CHORD_WINDOWS if key not in 'od'] + [
    ('Ctrl+L O gives the Output window the keyboard', row_ctrl_l_o),
    ('Escape from a tool window', row_escape_from_tool_window),
    ('Ctrl+L D gives the disassembly the keyboard', row_ctrl_l_d),
    ('Escape from the disassembly', row_escape_from_disassembly),
    ('Ctrl+B', row_ctrl_b),
    ('Ctrl+S on an unnamed session', row_ctrl_s_unnamed),
    ('Ctrl+S on a named session', row_ctrl_s_named),
    ('Ctrl+Shift+O', row_ctrl_shift_o),
    ('F10 starts at the entry', row_starts_at_the_entry('f10')),
    ('Shift+F5 ends the target', row_ends_the_target('shift+f5', 'event 100')),
    ('F11 starts at the entry', row_starts_at_the_entry('f11')),
    ('Shift+F5 ends the target again', row_ends_the_target('shift+f5', 'event 100')),
    ('F5 starts', row_f5_starts),
    ('An address typed into Memory 1', row_memory_address_typed),
    ('F10 steps over a line', row_f10_steps_a_line),
    ('F11 steps into', row_f11_steps_into),
    ('Shift+F11 steps out', row_shift_f11_steps_out),
    ('F10 in the disassembly steps an instruction', row_f10_steps_an_instruction),
    ('F11 in the disassembly steps an instruction', row_f11_steps_an_instruction),
    ('Escape, then F10 steps by line', row_escape_then_f10_by_line),
    ('Ctrl+P', row_ctrl_p),
    ('F5 continues', row_f5_continues),
    ('Ctrl+Shift+X breaks in', row_ctrl_shift_x),
    ('Ctrl+Shift+F5 restarts', row_ctrl_shift_f5),
    ('Shift+F5 ends the launched target', row_ends_the_target('shift+f5', 'event 100')),
    ('Shift+F6 attaches', row_shift_f6_attaches),
    ('Shift+F6 detaches', row_ends_the_target('shift+f6', 'event 103')),
    ('Ctrl+Shift+F6 attaches again', row_ctrl_shift_f6),
    ('Shift+F5 detaches', row_shift_f5_detaches),
]


def close_and_read_ini(k):
    modified = k.pipe.ask('GET_IS_SESSION_MODIFIED').get('modified') == '1'
    k.tool.run('close')
    if modified:
        k.s.wintool('dismiss', '30000', 'no')
    code = k.s.wait_exit()
    if code != 0:
        # Kestrune returns 0 from every way out of its main loop: another code is a crash (0xC0000005 ...).
        raise Failure('bad exit code 0x%08X' % (code & 0xFFFFFFFF))
    return read_ini(k.s)


def check_table(s):
    k = Keys(s)
    k.char_width, k.bar_height, k.ui_line = measure_ui(k)
    k.park_mouse()
    for name, row in TABLE:
        started = time.time()
        try:
            row(k)
        except Failure as e:
            # What was on the screen, for the report.
            status, windows = k.tool.run('windows')
            raise Failure('%s: %s\nwindows: %s' % (name, e, windows))
        print('%-50s %.1f s' % (name, time.time() - started))
    text = close_and_read_ini(k)
    for key, section in CHORD_WINDOWS:
        if ini_value(text, section, 'ShowWnd') != '1':
            raise Failure('Ctrl+L %s did not show %s' % (key.upper(), section))
    for slot, section in enumerate(LAYOUT_WINDOWS):
        if ini_value(text, section, 'ShowWnd') != '1':
            raise Failure('Ctrl+%d did not load its layout (%s)' % (slot, section))


def measure_ui(k):
    """The UI font's advance (DejaVu Sans Mono: 0.6 of its size), the menu bar's height and a menu line, from
    the sizes the settings give."""
    return UI_FONT_PX * 0.6, UI_FONT_PX + 6, UI_FONT_PX + 4


def check_slow_frames(s):
    """Frames four times slower than the keys: Kestrune whose Present takes a quarter of a second more."""
    # The screen counts as at rest once it has not changed for several slow frames.
    k = Keys(s, exe=None, program='app_window_faults.exe', fault='slow-present=250', quiet=2.5)
    k.park_mouse()
    source = os.path.join(k.files, 'sixty.c')
    write_lines(source, 60, 'line')
    k.show_file(source)
    # Typed at a person's pace, faster than the frames: Ctrl+G, 4, 5, Enter, F9.
    def typed():
        k.tool.keys('ctrl+g')
        k.tool.type('45')
        k.tool.keys('enter', 'f9')
    k.keys_shown('Ctrl+G 45 and F9 typed into slow frames', typed)
    first = k.added()
    if k.breakpoint_line(first) != 45:
        raise Failure('Ctrl+G 45 then F9 set the breakpoint at line %d' % k.breakpoint_line(first))
    # F9 twice between two frames: two presses, the breakpoint removed and set again.
    k.tool.burst('f9', 'f9')
    k.event('event 604', 'breakpoint_id=%s' % first)
    again = k.added()
    if k.breakpoint_line(again) != 45:
        raise Failure('the second F9 of the burst set line %d' % k.breakpoint_line(again))
    k.keys_shown('Ctrl+G 33 and F9 in one burst into slow frames',
                 lambda: k.tool.burst('ctrl+g', '3', '3', 'enter', 'f9'))
    third = k.added()
    if k.breakpoint_line(third) != 33:
        raise Failure('a burst of Ctrl+G 33 then F9 set line %d' % k.breakpoint_line(third))
    # The Ctrl+L chord: T within its second opens Threads, and shows it with no input after the keys, as one
    # burst too (B); U 1.6 s after Ctrl+L opens nothing, however the slow frames fall.
    k.keys_shown('Ctrl+L T in slow frames', lambda: k.tool.keys('ctrl+l', 'ctrl+t'))
    k.keys_shown('Ctrl+L B in one burst into slow frames', lambda: k.tool.burst('ctrl+l', 'ctrl+b'))
    k.tool.keys('ctrl+l')
    time.sleep(1.6)
    k.tool.keys('ctrl+u')
    text = close_and_read_ini(k)
    if ini_value(text, 'ThreadsWindow', 'ShowWnd') != '1':
        raise Failure('Ctrl+L, T did not show the Threads window in slow frames')
    if ini_value(text, 'BreakpointsWindow', 'ShowWnd') != '1':
        raise Failure('Ctrl+L, B in one burst did not show the Breakpoints window in slow frames')
    if ini_value(text, 'ModulesWindow', 'ShowWnd') != '0':
        raise Failure('Ctrl+L and U 1.6 s later showed the Modules window')


CHECKS = {
    'table': check_table,
    'slow_frames': check_slow_frames,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'shortcuts_'))

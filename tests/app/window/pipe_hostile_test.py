#!/usr/bin/env python3
"""kestrune.exe's pipes under hostile input, under Wine and Xvfb: commands that fail, or would need a person to
answer a message box or a file dialog, answer at once and hold no other client; attaching by name never picks a
debugger; zero-byte requests and file names that are not UTF-8 are refused; event clients lose no event that
changes or ends a run, a reading client keeps up with a flood of output, and one that falls behind is told what
it missed; a stream of mutated requests against one instance while a second client polls.

Usage: pipe_hostile_test.py --build BUILD_DIR CHECK
"""
import os
import random
import re
import struct
import subprocess
import sys
import threading
import time

import control_test
import stopped_session
import window_test
from control_test import PipeScript, Events, start_with_pipes, wine
from window_test import Failure, eventually

# No reply may take longer while a command fails or another client floods the pipe.
SLOWEST_REPLY = float(os.environ.get('KESTRUNE_SLOWEST_REPLY', '5.0'))


class Poller:
    """A second client that asks GET_TARGET_STATE again and again on a connection of its own, noting the slowest
    reply; a reply that does not come within SLOWEST_REPLY fails the check. The first request is not a reply time:
    it waits for the client's own start under Wine and its connect (on a loaded machine seconds), so it is held to
    SLOWEST_REPLY alone and reported apart."""

    def __init__(self, s, server, bound=None):
        self.bound = bound or SLOWEST_REPLY
        self.pipe = PipeScript(s, server)
        self.slowest = 0.0
        self.slowest_at = 0
        self.first = None
        self.replies = 0
        self.failure = None
        self.running = True
        self.thread = threading.Thread(target=self.poll, daemon=True)
        self.thread.start()

    def poll(self):
        while self.running:
            started = time.time()
            bound = self.bound if self.first is not None else max(self.bound, SLOWEST_REPLY)
            try:
                reply = self.pipe.send('GET_TARGET_STATE', seconds=bound + 1)
            except Failure as e:
                self.failure = 'the polling client: %s' % e
                return
            took = time.time() - started
            if self.first is None:
                self.first = took
                if took > bound:
                    self.failure = 'the polling client\'s first request (its start and connect) took %.1f s' % took
                    return
            elif took > self.slowest:
                self.slowest, self.slowest_at = took, self.replies
            self.replies += 1
            if not any(line.startswith('status 1 ') for line in reply):
                self.failure = 'the polling client got %s' % reply
                return
            time.sleep(0.02)

    def stop(self):
        self.running = False
        self.thread.join(self.bound + 5)
        if self.failure:
            raise Failure(self.failure)
        if self.slowest > self.bound:
            raise Failure('a GET_TARGET_STATE of the polling client took %.1f s (request %d of %d; the first, with '
                          'its start, %.1f s)' % (self.slowest, self.slowest_at + 1, self.replies, self.first or 0))


def timed(pipe, line, expected_status):
    """Sends a request that must answer the status within SLOWEST_REPLY; the seconds it took."""
    started = time.time()
    reply = pipe.send(line, seconds=SLOWEST_REPLY)
    took = time.time() - started
    found = [int(item.split()[1]) for item in reply if item.startswith('status ')]
    if found != [expected_status]:
        raise Failure('%s answered %s, expected status %d' % (line, reply, expected_status))
    return took


def no_modal_window(s):
    """No message box or dialog is open."""
    status, text = s.wintool('windows')
    boxes = [line for line in text.splitlines() if 'class=#32770' in line]
    if boxes:
        raise Failure('a modal window is open: %s' % boxes)


def log_text(s):
    return '\n'.join(s.log_lines())


def expect_logged(s, text):
    window_test.wait_for_log(s, text, 10)


# --- commands that fail or need a person ---------------------------------------------------------------------

def check_unattended(s):
    server, events, pipe = start_with_pipes(s)
    poller = Poller(s, server)
    target = s.windows_build_path('targets', 'proto_target.exe')
    missing = s.windows_path(os.path.join(s.tmp, 'missing.exe'))
    no_folder = s.windows_path(os.path.join(s.tmp, 'no', 'such', 'folder'))

    # Launches and attaches that fail: status 2 at once, the reason in the log, no message box.
    for name, config in (('missing', '"%s" "" "" "" 0 0' % missing),
                         ('bad folder', '"%s" sleeper "%s" "" 0 0' % (target, no_folder))):
        config_id = pipe.fields('ADD_SESSION_CONFIG ' + config)['config_id']
        pipe.fields('SET_ACTIVE_SESSION_CONFIG ' + config_id)
        took = timed(pipe, 'START_DEBUGGING 0', 2)
        print('START_DEBUGGING with the %s configuration answered 2 in %.2f s' % (name, took))
        no_modal_window(s)
    expect_logged(s, '[FAIL] Unable to debug process: executable not found')
    timed(pipe, 'ATTACH_TO_PROCESS_BY_PID 4294967290 0 1', 2)
    timed(pipe, 'ATTACH_TO_PROCESS_BY_NAME no_such_program.exe 0 1', 2)
    no_modal_window(s)
    if pipe.state() != control_test.NO_TARGET:
        raise Failure('a failed start left a target')

    # Saves that need a file name and have none: status 7, no dialog; the session and Kestrune stay.
    pipe.fields('ADD_WATCH 1 g_total "unsaved"')
    other = os.path.join(s.tmp, 'other.kstr')
    with open(other, 'w') as f:
        f.write('')
    for line in ('SAVE_SESSION', 'NEW_SESSION 1 1', 'OPEN_SESSION 1 1 "%s"' % s.windows_path(other),
                 'EXIT_DEBUGGER 1 1'):
        timed(pipe, line, 7)
        no_modal_window(s)
    expect_logged(s, 'the session has no file name in KSTR_COMMAND_EXIT_DEBUGGER')
    if s.app.poll() is not None:
        raise Failure('EXIT_DEBUGGER on an unnamed modified session ended Kestrune')
    if pipe.fields('GET_IS_SESSION_MODIFIED')['modified'] != '1' or \
            'unsaved' not in ' '.join(pipe.send('GET_WATCHES 1')):
        raise Failure('a refused save lost the session: %s' % pipe.send('GET_WATCHES 1'))

    # A zero-byte request is malformed, not the end of the connection: each of three pipelined ones is answered.
    status, text, _ = s.kpipe(server, '--pipeline', '3', '--raw', '')
    if status != 0 or text.count('status 4 invalid request') != 3:
        raise Failure('three zero-byte requests answered %d: %r' % (status, text))
    # A file name that is not UTF-8 (or holds a zero byte) would be saved under another name: refused.
    folder = s.windows_path(s.tmp).encode('utf-8')
    for bad in (b'\\a\xff.kstr', b'\\a\xc0\xaf.kstr', b'\\a\x00b.kstr'):
        line = 'SAVE_AS_SESSION hex:' + (folder + bad).hex()
        timed(pipe, line, 4)
    expect_logged(s, 'ERROR: the filename in KSTR_COMMAND_SAVE_AS_SESSION is not UTF-8 text')
    saved = [n for n in os.listdir(s.tmp) if n.endswith('.kstr') and n != 'other.kstr']
    if saved:
        raise Failure('a refused file name saved %s' % saved)
    if pipe.fields('GET_SESSION_FILENAME')['path'] != '""':
        raise Failure('a refused file name named the session')
    # Named now, EXIT_DEBUGGER saves and quits.
    session = os.path.join(s.tmp, 'named.kstr')
    pipe.fields('SAVE_AS_SESSION "%s"' % s.windows_path(session))
    pipe.fields('ADD_WATCH 1 g_total "kept"')
    poller.stop()
    print('the polling client had %d replies, the slowest in %.2f s' % (poller.replies, poller.slowest))
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot()
    pipe.ok('EXIT_DEBUGGER 1 1')
    if s.wait_exit() != 0:
        raise Failure('Kestrune ended with %d after the exit command' % s.app.returncode)
    with open(session, 'rb') as f:
        if b'kept' not in f.read():
            raise Failure('the named session was not saved before the exit')


# --- attaching by name ------------------------------------------------------------------------------------------

def check_attach_by_name(s):
    server, events, pipe = start_with_pipes(s)
    other_settings = os.path.join(s.tmp, 'second')
    os.makedirs(other_settings, exist_ok=True)
    other_server = server + 'b'
    other = subprocess.Popen(wine(s, 'app', 'kestrune.exe') + ['--settings', s.windows_path(other_settings),
                                                                '--servername', other_server],
                             env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    s.others.append(other)

    def two():
        status, text = s.wintool('count')
        if 'windows=2' not in text:
            raise Failure('the second Kestrune has no window: %s' % text)
    eventually(two)

    def serving():
        status, text, _ = s.kpipe(other_server, '--timeout', '5000', 'GET_TARGET_STATE')
        if 'status 1 success' not in text:
            raise Failure('the second Kestrune does not serve its pipe: %s' % text)
    eventually(serving, 40)
    other_pipe = PipeScript(s, other_server)
    # By name, neither this debugger nor another instance of it is picked.
    timed(pipe, 'ATTACH_TO_PROCESS_BY_NAME kestrune.exe 0 1', 2)
    expect_logged(s, 'is never attached to by name')
    no_modal_window(s)
    for _ in range(3):
        timed(other_pipe, 'GET_TARGET_STATE', 1)
    if pipe.state() != control_test.NO_TARGET:
        raise Failure('the attach by name left a target')

    # A program by its name: the id it matched is in the log, and it is the one attached to.
    ticks = os.path.join(s.tmp, 'ticks.txt')
    program = subprocess.Popen(wine(s, 'targets', 'proto_target.exe') + ['sleeper', s.windows_path(ticks)],
                               env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    s.others.append(program)
    control_test.wait_growth(ticks)
    timed(pipe, 'ATTACH_TO_PROCESS_BY_NAME proto_target.exe 1 1', 1)
    attached, _ = events.next('event 102')
    pid = attached.split('pid=')[1].strip()
    expect_logged(s, "KSTR_COMMAND_ATTACH_TO_PROCESS_BY_NAME: the name 'proto_target.exe' matched process ID %s." % pid)
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot()
    pipe.ok('DETACH_FROM_PROCESS')
    control_test.wait_growth(ticks)
    other_pipe.ok('EXIT_DEBUGGER 1 2')
    control_test.wait_ended(other, 'the second Kestrune')


# --- event clients under a flood of output ------------------------------------------------------------------------

# Lines of 1000 bytes: more output than a client that does not read may have waiting (4 MB), in many events.
FLOOD_LINES = int(os.environ.get('KESTRUNE_FLOOD_LINES', '4600'))
FLOOD_LENGTH = 1000
# The window applies a flood of output a few milliseconds at a time between serving the pipes, so the polling
# client's requests are answered promptly (0.54-0.75 s at most seen on a loaded machine; 2.4 s when the
# whole flood was applied in one go).
FLOOD_SLOWEST_REPLY = float(os.environ.get('KESTRUNE_FLOOD_SLOWEST_REPLY', '1.5'))


def output_lines(lines):
    """The flood line numbers in the OUTPUT_TEXT events, in order, and the counts of EVENTS_MISSED."""
    numbers, missed = [], []
    for line in lines:
        if line.startswith('event 800 '):
            numbers.extend(int(n) for n in re.findall(r'flood (\d{7})', line))
        elif line.startswith('event 900 '):
            missed.append(int(line.split('missed=')[1]))
    return numbers, missed


def check_event_flood(s):
    target = s.windows_build_path('targets', 'proto_target.exe')
    server, events, pipe = start_with_pipes(s, target, 'flood', str(FLOOD_LINES), str(FLOOD_LENGTH))
    # Three more clients that read nothing until after the flood (on a loaded machine perhaps during it: then they
    # miss less, and the count still has to add up).
    stuck = []
    for _ in range(3):
        proc = subprocess.Popen(wine(s, 'tools', 'kpipe.exe') + [server, '--events', '--hold', '40000', '--timeout',
                                                                 '5000'],
                                env=s.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        s.others.append(proc)
        stuck.append(proc)
    for proc in stuck:
        if proc.stdout.readline().decode('utf-8', 'replace').strip() != 'listening':
            raise Failure('an events client could not connect')
    poller = Poller(s, server, FLOOD_SLOWEST_REPLY)
    started = time.time()
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101', seconds=60)
    s.wintool('hide-consoles')
    try:
        events.next('event 100', 'exit_code=7', seconds=300)
    except Failure:
        numbers, missed = output_lines(events.lines())
        raise Failure('no exit event; the reading client got %d lines, the last %s' % (len(numbers), numbers[-1:]))
    took = time.time() - started
    poller.stop()
    numbers, missed = output_lines(events.lines())
    print('%d lines of output in %.1f s; the reading client got %d; the polling client\'s slowest reply %.2f s '
          '(its first, with its start, %.2f s)' % (FLOOD_LINES, took, len(numbers), poller.slowest, poller.first or 0))
    if missed or numbers != list(range(FLOOD_LINES)):
        gaps = [(a, b) for a, b in zip(numbers, numbers[1:]) if b != a + 1][:5]
        raise Failure('the reading client got %d of %d lines (missed notices %s, first gaps %s)'
                      % (len(numbers), FLOOD_LINES, missed, gaps))
    # The clients that read late lost output, were told how much, and lost nothing else.
    for proc in stuck:
        out, _ = proc.communicate(timeout=180)
        lines = out.decode('utf-8', 'replace').splitlines()
        got, told = output_lines(lines)
        if not any(l.startswith('event 100 ') for l in lines) or not any(l.startswith('event 101 ') for l in lines):
            raise Failure('a late reader lost the launch or the exit: %s' % [l for l in lines if
                                                                            not l.startswith('event 800')][:8])
        if len(got) + sum(told) != FLOOD_LINES or len(got) != len(set(got)):
            raise Failure('a late reader got %d lines and was told of %s missed, of %d' % (len(got), told,
                                                                                           FLOOD_LINES))
        print('a late reader got %d lines and was told of %d missed' % (len(got), sum(told)))
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot()


# --- mutated requests ---------------------------------------------------------------------------------------------

def mutated_requests(seed, count, paths):
    """count hex requests: valid ones of harmless commands with their ids and fields mutated."""
    rng = random.Random(seed)

    def text(value):
        data = value.encode('utf-8')
        return struct.pack('<H', len(data)) + data

    templates = [
        struct.pack('<H', 300),
        struct.pack('<H', 100),
        struct.pack('<H', 101),
        struct.pack('<H', 106),
        struct.pack('<H', 204),
        struct.pack('<H', 600),
        struct.pack('<HB', 700, 1),
        struct.pack('<HB', 701, 2) + text('g_total + 1') + text('soak'),
        struct.pack('<H', 604) + text(paths[0]) + struct.pack('<I', 3) + text(''),
        struct.pack('<H', 603) + text('main') + struct.pack('<I', 0) + text('x > 1'),
        struct.pack('<H', 200) + text(paths[0]) + struct.pack('<I', 2),
        struct.pack('<H', 107) + text(paths[1]) + text('a b') + text('') + text('') + bytes([1, 0]) + text('n'),
        struct.pack('<H', 606) + text('&g_total') + bytes([4, 1]) + text(''),
        struct.pack('<H', 612) + struct.pack('<I', 3),
        struct.pack('<H', 607) + struct.pack('<I', 3) + text('i == 2'),
        struct.pack('<H', 609) + struct.pack('<I', 3) + bytes([0]),
        struct.pack('<H', 702) + struct.pack('<I', 4) + text('g_total'),
        struct.pack('<H', 110),
        struct.pack('<H', 611),
        struct.pack('<HB', 705, 2),
        struct.pack('<H', 202),
        struct.pack('<H', 52),
    ]
    out = []
    for _ in range(count):
        message = bytearray(rng.choice(templates))
        how = rng.randrange(8)
        if how == 0 and len(message) > 2:
            message[rng.randrange(2, len(message))] = rng.randrange(256)  # a field byte
        elif how == 1:
            message[0:2] = struct.pack('<H', rng.choice([0, 1, 49, 53, 76, 99, 111, 205, 299, 315, 613, 706, 801,
                                                         65535, rng.randrange(65536)]))
        elif how == 2:
            message = message[:rng.randrange(0, len(message) + 1)]  # cut short, even to nothing
        elif how == 3:
            message += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))  # trailing bytes
        elif how == 4 and len(message) > 4:
            at = rng.randrange(2, len(message) - 1)
            message[at:at + 2] = struct.pack('<H', rng.choice([0, 1, 0x7FFF, 0xFFFF, 8190]))  # a length
        out.append(bytes(message).hex())
    return out


def check_soak_short(s):
    soak(s, messages=1500)


def check_soak(s):
    """The long run of the benchmark bench_pipe_soak."""
    soak(s, messages=int(os.environ.get('KESTRUNE_SOAK_MESSAGES', '100000')))


def soak(s, messages):
    server, events, pipe = start_with_pipes(s)
    source = control_test.write_lines(s, 'soak.c', 20)
    paths = [s.windows_path(source), s.windows_build_path('targets', 'proto_target.exe')]
    # Warm up the paths each command takes, then measure.
    requests = mutated_requests(7, messages, paths)
    script = os.path.join(s.tmp, 'soak.txt')

    def run(batch):
        with open(script, 'w') as f:
            f.write(''.join('--raw "%s"\n' % r for r in batch))
        started = time.time()
        with open(script, 'rb') as f:
            out = subprocess.run(wine(s, 'tools', 'kpipe.exe') + [server, '--script', '--timeout', '5000',
                                                                  '--end-lines'],
                                 env=s.env, stdin=f, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 timeout=600)
        return out.returncode, out.stdout.decode('utf-8', 'replace'), time.time() - started

    code, text, _ = run(requests[:200])
    before = stats(s, pipe)
    poller = Poller(s, server)
    code, text, took = run(requests)
    poller.stop()
    replies = text.count('\nend') + (1 if text.startswith('end') else 0)
    after = stats(s, pipe)
    if code != 0 or replies != len(requests):
        raise Failure('%d requests got %d replies (kpipe ended with %d): %s' % (len(requests), replies, code,
                                                                               text[-400:]))
    if s.app.poll() is not None:
        raise Failure('Kestrune ended during the soak')
    print('soak: %d messages, %d replies in %.1f s; the polling client had %d replies, the slowest %.2f s; '
          'handles %d before, %d after; memory %d KB before, %d KB after'
          % (len(requests), replies, took, poller.replies, poller.slowest, before[0], after[0], before[1] // 1024,
             after[1] // 1024))
    if before[0] == 0:
        raise Failure('no handle count of Kestrune')
    if after[0] > before[0] + 20:
        raise Failure('handles grew from %d to %d' % (before[0], after[0]))
    if after[1] > before[1] + 48 * 1024 * 1024:
        raise Failure('memory grew from %d to %d bytes' % (before[1], after[1]))
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot()


def stats(s, pipe):
    """Kestrune's handle count and committed bytes, as wintool reads them."""
    status, text = s.wintool('process-stats')
    found = re.search(r'handles=(\d+) committed=(\d+)', text)
    if status != 0 or not found:
        raise Failure('no process figures: %r' % text)
    return int(found.group(1)), int(found.group(2))


CHECKS = {
    'unattended': check_unattended,
    'attach_by_name': check_attach_by_name,
    'event_flood': check_event_flood,
    'soak_short': check_soak_short,
    'soak': check_soak,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'pipe-hostile-'))

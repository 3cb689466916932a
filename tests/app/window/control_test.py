#!/usr/bin/env python3
"""End-to-end checks of how other programs control kestrune.exe under Wine and Xvfb: one-shot commands that a
second instance forwards (how fast, to every running instance, the just-in-time start, a forwarded command that
arrives while another one's message box is open), the window and exit commands of the control pipe, the target
commands through the pipe and as forwarded commands, and pipe names that another process holds. One Kestrune
session per check; the pipe is driven by one kpipe script connection and the events are read in order.

Usage: control_test.py --build BUILD_DIR CHECK
"""
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

import stopped_session
import window_test
from window_test import Failure, eventually

PROTO_SOURCE = os.path.join(stopped_session.ROOT, 'tests', 'targets', 'protocol', 'proto_target.cpp')
# The control pipe's target states.
NO_TARGET, STOPPED, RUNNING = 1, 2, 3


def wine(s, *parts):
    return ['wine', os.path.join(s.build, *parts)]


class PipeScript:
    """One kpipe --script connection to the command pipe, a request at a time."""

    def __init__(self, s, server):
        self.proc = subprocess.Popen(wine(s, 'tools', 'kpipe.exe') + [server, '--script', '--end-lines', '--timeout',
                                                                        '60000'],
                                     env=s.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        s.others.append(self.proc)
        self.lines = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode('utf-8', 'replace').rstrip('\n'))
        self.lines.put(None)

    def send(self, line, seconds=90.0):
        """The reply's lines."""
        return self.send_together([line], seconds)[0]

    def send_together(self, lines, seconds=90.0):
        """Sends the requests at once, without waiting for a reply in between; each reply's lines in order."""
        self.proc.stdin.write(''.join(line + '\n' for line in lines).encode('utf-8'))
        self.proc.stdin.flush()
        replies, reply = [], []
        end = time.time() + seconds
        while len(replies) < len(lines):
            try:
                item = self.lines.get(timeout=max(0.1, end - time.time()))
            except queue.Empty:
                raise Failure('no reply to %r (so far %s %s)' % (lines[len(replies)], replies, reply))
            if item is None:
                raise Failure('the pipe connection ended at %r (%s %s)' % (lines[len(replies)], replies, reply))
            if item == 'end':
                replies.append(reply)
                reply = []
            else:
                reply.append(item)
        return replies

    def fields(self, line, expected_status=1):
        """The reply's fields by name, after checking its status."""
        reply = self.send(line)
        got = {}
        for item in reply:
            name, _, value = item.partition(' ')
            got[name] = value
        status = int(got.get('status', '0 ').split()[0] or 0)
        if status != expected_status:
            raise Failure('%s answered %s, expected status %d' % (line, reply, expected_status))
        return got

    def status(self, line):
        return self.status_of(self.send(line))

    @staticmethod
    def status_of(reply):
        found = [int(item.split()[1]) for item in reply if item.startswith('status ')]
        return found[0] if found else 0

    def ok(self, line):
        """Sends a request that must succeed."""
        if self.status(line) != 1:
            raise Failure('%s did not succeed' % line)

    def state(self):
        return int(self.fields('GET_TARGET_STATE')['state'])

    def wait_stopped_alive(self, what, seconds=60.0):
        """As wait_state(STOPPED), failing at once when the target is gone instead."""
        end = time.time() + seconds
        seen = []
        while time.time() < end:
            seen.append(self.state())
            if seen[-1] == NO_TARGET:
                raise Failure('%s: the program ended instead of stopping; seen %s' % (what, seen[-20:]))
            if seen[-2:] == [STOPPED, STOPPED]:
                return
        raise Failure('%s: the target did not stop; seen %s' % (what, seen[-20:]))

    def wait_state(self, wanted, seconds=60.0):
        """Asks until the target state reads as wanted twice in a row: the window answers after a frame, so the
        second answer comes after a frame that saw the state."""
        end = time.time() + seconds
        seen = []
        while time.time() < end:
            seen.append(self.state())
            if seen[-2:] == [wanted, wanted]:
                return
        raise Failure('the target state did not become %d; seen %s' % (wanted, seen[-20:]))


class Events:
    """The events of one server in the order they came; each wait takes the next event that matches."""

    def __init__(self, s, server):
        self.listener = s.listen(server)
        self.seen = 0

    def lines(self):
        with self.listener.lock:
            return [line for _, line in self.listener.lines]

    def next(self, prefix, *parts, seconds=60.0):
        """The next event after those taken that begins with prefix and holds every part, and its arrival."""
        end = time.time() + seconds
        while time.time() < end:
            with self.listener.lock:
                lines = list(self.listener.lines)
            for i in range(self.seen, len(lines)):
                when, line = lines[i]
                if line.startswith(prefix) and all(p in line for p in parts):
                    self.seen = i + 1
                    return line, when
            time.sleep(0.05)
        raise Failure('no event %r with %s; events after the last taken: %s' % (prefix, parts, self.lines()[self.seen:]))

    def since(self):
        """The events after the last one taken, taking them all."""
        lines = self.lines()
        found = lines[self.seen:]
        self.seen = len(lines)
        return found


def forward(s, *args, wait=True):
    """A second Kestrune with a command line; with wait, its exit code is checked and its start time returned."""
    started = time.time()
    proc = subprocess.Popen(wine(s, 'app', 'kestrune.exe') + list(args), env=s.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    if not wait:
        s.others.append(proc)
        return proc
    try:
        code = proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise Failure('the forwarding instance (%s) did not end' % ' '.join(args))
    if code != 0:
        raise Failure('the forwarding instance (%s) ended with %d' % (' '.join(args), code))
    return started


def write_lines(s, name, count):
    path = os.path.join(s.tmp, name)
    with open(path, 'w') as f:
        f.write(''.join('int line%d;\n' % i for i in range(1, count + 1)))
    return path


def quoted(text):
    """A path as kpipe prints a string field."""
    return '"%s"' % text.replace('\\', '\\\\')


def wait_ended(proc, what, seconds=30):
    try:
        return proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        raise Failure('%s did not end' % what)


def roaming_log(s):
    """The Linux path of app.log in the roaming settings folder (where instances started with a one-shot command
    write, since such a command line has no options)."""
    appdata = subprocess.run(['wine', 'cmd', '/c', 'echo %APPDATA%'], env=s.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout.decode('utf-8', 'replace').strip()
    return subprocess.run(['winepath', '-u', appdata + '\\kestrune\\app.log'], env=s.env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode('utf-8', 'replace').strip()


def file_size(path):
    return os.path.getsize(path) if os.path.exists(path) else -1


def wait_growth_stops(path, seconds=30.0):
    """Polls the size of a file a debuggee appends to every 50 ms until three reads half a second apart agree."""
    end = time.time() + seconds
    sizes = []
    while time.time() < end:
        sizes.append(file_size(path))
        if len(sizes) >= 3 and sizes[-1] == sizes[-2] == sizes[-3]:
            return
        time.sleep(0.5)
    raise Failure('%s still grows: %s' % (path, sizes[-6:]))


def wait_growth(path, seconds=30.0):
    before = file_size(path)
    end = time.time() + seconds
    while time.time() < end:
        if file_size(path) > before:
            return
        time.sleep(0.2)
    raise Failure('%s does not grow (%d bytes)' % (path, before))


def stop_debugging(pipe, events):
    """Ends the run and waits until no target is left."""
    pipe.fields('STOP_DEBUGGING')
    events.next('event 100')
    pipe.wait_state(NO_TARGET)


def start_with_pipes(s, *args):
    server = window_test.server_name()
    stopped_session.write_settings(s)
    s.start(extra_args=['--servername', server] + list(args))
    s.find_window()
    events = Events(s, server)
    return server, events, PipeScript(s, server)


# --- forwarding ----------------------------------------------------------------------------------------------

def check_forwarding(s):
    server, events, pipe = start_with_pipes(s)
    source = write_lines(s, 'forwarded.c', 40)

    # The command reaches the running instance, and the second instance ends, within a second beyond what a
    # Wine process takes to start (a window that does not answer would hold the sender for a second). The best
    # of three of each: starting a Wine process alone takes 0.4 to 1.2 s on a loaded machine.
    baseline = min(s.kpipe('--list')[2] for _ in range(3))
    times = []
    for line in (10, 11, 12):
        started = forward(s, 'open-file', s.windows_path(source), str(line))
        ended = time.time()
        _, arrived = events.next('event 200', 'forwarded.c', 'line=%d ' % line, 'reason=1')
        times.append(max(ended, arrived) - started)
    print('forwarded open-file done in %s s (a bare Wine process: %.2f s)' % (['%.2f' % t for t in times], baseline))
    if min(times) - baseline > 0.8:
        raise Failure('forwarding took %.2f s beyond a bare Wine process' % (min(times) - baseline))
    status, text = s.wintool('count')
    if 'windows=1' not in text:
        raise Failure('the forwarding instance opened a window: %s' % text)
    shown = pipe.fields('GET_OPEN_FILES')
    if shown.get('count') != '1' or shown.get('0.path') != quoted(s.windows_path(source)) or shown.get('0.line') != '12':
        raise Failure('open files after the forward: %s' % shown)

    # The same breakpoint twice is one; disabled, forwarding it again enables it.
    forward(s, 'add-breakpoint-at-file', s.windows_path(source), '5')
    forward(s, 'add-breakpoint-at-file', s.windows_path(source), '5')
    added, _ = events.next('event 602')
    breakpoint_id = added.split('breakpoint_id=')[1]
    if pipe.fields('GET_BREAKPOINTS')['count'] != '1':
        raise Failure('two forwards of one breakpoint made %s' % pipe.send('GET_BREAKPOINTS'))
    pipe.fields('SET_BREAKPOINT_ENABLED %s 0' % breakpoint_id)
    events.next('event 603', 'breakpoint_id=' + breakpoint_id)
    forward(s, 'add-breakpoint-at-file', s.windows_path(source), '5')
    events.next('event 603', 'breakpoint_id=' + breakpoint_id)
    if pipe.fields('GET_BREAKPOINT ' + breakpoint_id)['enabled'] != '1':
        raise Failure('the forward did not enable the disabled breakpoint')
    # Removing them all sends no event.
    events.since()
    mark = len(events.lines())
    forward(s, 'remove-all-breakpoints')
    if pipe.fields('GET_BREAKPOINTS')['count'] != '0':
        raise Failure('remove-all-breakpoints left %s' % pipe.send('GET_BREAKPOINTS'))
    forward(s, 'open-file', s.windows_path(source), '2')
    events.next('event 200', 'forwarded.c', 'line=2 ')
    if events.lines()[mark:events.seen - 1]:
        raise Failure('removing every breakpoint sent events: %s' % events.lines()[mark:events.seen - 1])

    # Two instances forwarding at once: both commands arrive whole.
    first, second = write_lines(s, 'first.c', 9), write_lines(s, 'second.c', 9)
    procs = [forward(s, 'open-file', s.windows_path(first), '3', wait=False),
             forward(s, 'open-file', s.windows_path(second), '4', wait=False)]
    if [wait_ended(p, 'a forwarding instance') for p in procs] != [0, 0]:
        raise Failure('a forwarding instance failed')
    deadline = time.time() + 60
    while not all(any(name in l and tail in l for l in events.lines()) for name, tail in
                  (('first.c', 'line=3 reason=1'), ('second.c', 'line=4 reason=1'))):
        if time.time() > deadline:
            raise Failure('the two forwards did not both arrive: %s' % events.lines()[-4:])
        time.sleep(0.1)
    events.since()

    check_a_forward_inside_a_message_box(s, events, pipe, source)
    check_every_running_instance(s, events, server)
    check_just_in_time(s)


def check_a_forward_inside_a_message_box(s, events, pipe, source):
    """"open-session" on a modified session asks whether to save it; a second forwarded command that arrives while
    the question is open runs, and the first command still opens its own file once answered."""
    config = pipe.fields('ADD_SESSION_CONFIG "%s" "" "" "" 0 0 kept' % s.windows_build_path('targets', 'basic_c.exe'))
    kept = os.path.join(s.tmp, 'kept.kstr')
    pipe.fields('SAVE_AS_SESSION "%s"' % s.windows_path(kept))
    forward(s, 'add-breakpoint-at-file', s.windows_path(source), '7')
    events.next('event 602')
    if pipe.fields('GET_IS_SESSION_MODIFIED')['modified'] != '1':
        raise Failure('the breakpoint did not modify the session')
    opening = forward(s, 'open-session', s.windows_path(kept), wait=False)
    status, text = s.wintool('wait-box', '30000')
    if status != 0 or 'save changes to the session kept.kstr' not in text:
        raise Failure('no save question: %s' % text)
    other = write_lines(s, 'while_asked.c', 9)
    forward(s, 'open-file', s.windows_path(other), '3')
    events.next('event 200', 'while_asked.c', 'line=3 ')
    status, text = s.wintool('dismiss', '10000', 'no')
    if status != 0:
        raise Failure('the save question went away by itself: %s' % text)
    wait_ended(opening, 'the instance that forwarded open-session')

    def opened():
        path = pipe.fields('GET_SESSION_FILENAME')['path']
        configs = pipe.send('GET_SESSION_CONFIGS')
        if path != quoted(s.windows_path(kept)) or '0.name "kept"' not in configs:
            raise Failure('after the answer the session is %s with %s' % (path, configs))
    eventually(opened, 20)
    print('open-session opened %s after a second forward ran under its question (configuration %s)'
          % (kept, config['config_id']))


def check_every_running_instance(s, events, server):
    """A forward reaches every running debugger; an instance started with options and a program runs on beside
    the first."""
    other_settings = os.path.join(s.tmp, 'second')
    os.makedirs(other_settings, exist_ok=True)
    other_server = server + 'b'
    other = subprocess.Popen(wine(s, 'app', 'kestrune.exe') + ['--settings', s.windows_path(other_settings),
                                                                '--servername', other_server,
                                                                s.windows_build_path('targets', 'basic_c.exe')],
                             env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    s.others.append(other)
    other_events = Events(s, other_server)

    def two():
        status, text = s.wintool('count')
        if 'windows=2' not in text:
            raise Failure('an instance started with options did not run on: %s' % text)
    eventually(two)
    both = write_lines(s, 'both.c', 5)
    forward(s, 'open-file', s.windows_path(both), '4')
    events.next('event 200', 'both.c', 'line=4 ')
    other_events.next('event 200', 'both.c', 'line=4 ')
    status, text, _ = s.kpipe(other_server, '--timeout', '20000', 'EXIT_DEBUGGER', '1', '2')
    if 'status 1 success' not in text:
        raise Failure('the second debugger did not take the exit command: %s' % text)
    if wait_ended(other, 'the second debugger') != 0:
        raise Failure('the second debugger ended with %d' % other.returncode)


def check_just_in_time(s):
    """A debugger started just in time attaches in an instance of its own, lets its starter go on at the first
    stop, and lets the target run; a handle that is no event is refused, and the refusal reaches its log."""
    ticks = os.path.join(s.tmp, 'ticks.txt')
    relay = subprocess.Popen(wine(s, 'tools', 'wintool.exe') + [
        'jit', '60000', s.windows_build_path('app', 'kestrune.exe'), s.windows_build_path('targets', 'proto_target.exe'),
        'sleeper', s.windows_path(ticks)], env=s.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL, start_new_session=True)
    s.others.append(relay)
    line = relay.stdout.readline().decode('utf-8', 'replace').strip()
    found = re.match(r'target=(\d+) debugger=(\d+) signalled=(\d)', line)
    if not found or found.group(3) != '1':
        raise Failure('the just-in-time start: %r' % line)
    debugger = found.group(2)
    status, text = s.wintool('--pid', debugger, 'find', '30000')
    if status != 0:
        raise Failure('the just-in-time debugger has no window: %s' % text)
    wait_growth(ticks)
    s.wintool('--pid', debugger, 'close')
    relay.stdin.close()
    wait_ended(relay, 'the just-in-time relay')

    # A handle that is no event of the new instance: refused, and said so in its log.
    log = roaming_log(s)
    refused = forward(s, 'attach-to-process-by-id', '0', '--jit-event-handle', '4242', wait=False)
    status, text = s.wintool('dismiss', '60000')  # the attach to process 0 fails
    found = re.search(r'pid=(\d+)', text)
    if status != 0 or not found:
        raise Failure('no message box from the refused just-in-time start: %s' % text)
    s.wintool('--pid', found.group(1), 'close')
    wait_ended(refused, 'the instance with a bad event handle')
    with open(log, 'rb') as f:
        text = f.read().decode('utf-8', 'replace')
    if "ERROR: the just-in-time event handle '4242' is no event of this process; it is not signalled." not in text:
        raise Failure('the refusal of the handle is not in %s: %s' % (log, text[-800:]))


# --- the window and exit commands ------------------------------------------------------------------------------

def check_window_commands(s):
    ticks = os.path.join(s.tmp, 'ticks.txt')
    server, events, pipe = start_with_pipes(s, s.windows_build_path('targets', 'proto_target.exe'), 'sleeper',
                                            s.windows_path(ticks))
    # 51 then 52: the placement asked for is the one reported and the one on the screen.
    pipe.ok('SET_WINDOW_POS 40 30 900 600')
    placement = pipe.fields('GET_WINDOW_POS')
    got = [placement[k] for k in ('x', 'y', 'width', 'height', 'maximized')]
    if got != ['40', '30', '900', '600', '0']:
        raise Failure('GET_WINDOW_POS after SET_WINDOW_POS 40 30 900 600: %s' % got)

    def placed():
        client = s.find_window()
        if not (40 <= client['x'] <= 56 and 30 <= client['y'] <= 70 and abs(client['w'] - 900) <= 16 and
                abs(client['h'] - 600) <= 40):
            raise Failure('the window is at %s' % client)
        return client
    client = eventually(placed, 15)
    eventually(lambda: window_test.check_menu_and_title_colours(s.screenshot(client)))
    s.keep_shot('placed')

    # 50: with another window in front the command brings the debugger forward.
    s.hold_inactive(30)
    pipe.ok('BRING_DEBUGGER_TO_FOREGROUND')

    # 75 with a running target and a modified session: each behaviour that aborts answers 3 and nothing ends.
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    wait_growth(ticks)
    session = os.path.join(s.tmp, 'exit.kstr')
    pipe.fields('SAVE_AS_SESSION "%s"' % s.windows_path(session))
    pipe.fields('ADD_WATCH 1 g_total "kept at exit"')
    for line in ('EXIT_DEBUGGER 2 2', 'EXIT_DEBUGGER 1 3'):
        if pipe.status(line) != 3:
            raise Failure('%s did not abort' % line)
    if s.app.poll() is not None or pipe.state() != RUNNING:
        raise Failure('an aborted exit ended something')
    # Stop the target, save the session first: the reply comes, then Kestrune ends with the target.
    pipe.ok('EXIT_DEBUGGER 1 1')
    if s.wait_exit() != 0:
        raise Failure('Kestrune ended with %d after the exit command' % s.app.returncode)
    with open(session, 'rb') as f:
        if b'kept at exit' not in f.read():
            raise Failure('the session was not saved before the exit')
    wait_growth_stops(ticks)


# --- target commands through the pipe --------------------------------------------------------------------------

def check_target_pipe(s):
    body = stopped_session.source_line(PROTO_SOURCE, 'step_body')
    src = s.windows_path(PROTO_SOURCE)
    target = s.windows_build_path('targets', 'proto_target.exe')
    server, events, pipe = start_with_pipes(s, target, 'stepper')
    if pipe.state() != NO_TARGET:
        raise Failure('a target before any start')
    for line in ('STOP_DEBUGGING', 'RESTART_DEBUGGING', 'STEP_INTO_BY_LINE', 'STEP_OVER_BY_INSTRUCTION', 'STEP_OUT',
                 'CONTINUE_EXECUTION', 'BREAK_EXECUTION', 'DETACH_FROM_PROCESS'):
        if pipe.status(line) != 9:
            raise Failure('%s without a target did not answer 9' % line)

    # No target: a run to a line launches the configuration and stops there.
    pipe.ok('RUN_TO_FILE_AT_LINE "%s" %d' % (src, body))
    events.next('event 101')
    events.next('event 200', 'line=%d ' % body, 'reason=6')
    s.wintool('hide-consoles')
    pipe.wait_state(STOPPED)
    # Out of step_body, over the rest of the loop's line (which calls Sleep in the first pass), then (stopped: a
    # run to a line continues to it) back into step_body and into its next line, and by instructions.
    steps = [('STEP_OUT', 'reason=10'), ('STEP_OVER_BY_LINE', 'reason=8'),
             ('RUN_TO_FILE_AT_LINE "%s" %d' % (src, body), 'line=%d reason=6' % body),
             ('STEP_INTO_BY_LINE', 'reason=9'), ('STEP_INTO_BY_INSTRUCTION', None), ('STEP_OVER_BY_INSTRUCTION', None)]
    for line, shown in steps:
        pipe.ok(line)
        events.next('event 104')
        if shown:
            events.next('event 200', shown)
        pipe.wait_state(STOPPED)
    pipe.ok('CONTINUE_EXECUTION')
    events.next('event 104')
    pipe.wait_state(RUNNING)
    pipe.ok('BREAK_EXECUTION')
    pipe.wait_state(STOPPED)
    s.keep_shot()
    pipe.ok('RESTART_DEBUGGING')
    events.next('event 100')
    events.next('event 101')
    pipe.wait_state(RUNNING)
    pipe.ok('STOP_DEBUGGING')
    events.next('event 100')
    pipe.wait_state(NO_TARGET)
    pipe.ok('START_DEBUGGING 1')
    events.next('event 101')
    pipe.wait_state(STOPPED)
    stop_debugging(pipe, events)

    # A step the engine refuses changes nothing: stopped in code of no module, there is no return address to
    # step out to. No resume event goes out for it, and the target stays stopped where it was.
    config = pipe.fields('ADD_SESSION_CONFIG "%s" nomodule "" "" 0 0' % target)['config_id']
    pipe.fields('SET_ACTIVE_SESSION_CONFIG ' + config)
    pipe.fields('START_DEBUGGING 0')
    events.next('event 101')
    s.wintool('hide-consoles')
    pipe.wait_state(STOPPED)
    events.since()
    if pipe.status('STEP_OUT') != 2:
        raise Failure('a step out of code in no module was not refused')
    s.wintool('hide-consoles')
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot('refused')
    if pipe.state() != STOPPED:
        raise Failure('the refused step out left the target state at %d' % pipe.state())
    pipe.ok('STEP_OVER_BY_INSTRUCTION')
    events.next('event 104')
    pipe.wait_state(STOPPED)
    check_one_resume_since(events)
    pipe.fields('STOP_DEBUGGING')
    events.next('event 100')


def check_one_resume_since(events):
    """The events between the refused step and the accepted one held a single resume."""
    lines = events.lines()
    resumes = [i for i, l in enumerate(lines) if l.startswith('event 104')]
    launched = max(i for i, l in enumerate(lines) if l.startswith('event 101'))
    after = [i for i in resumes if i > launched]
    if len(after) != 1:
        raise Failure('%d resume events after the stop in no module, expected 1 (the accepted step): %s'
                      % (len(after), lines[launched:]))


# --- target commands forwarded from a second instance ----------------------------------------------------------

def check_target_forwarded(s):
    body = stopped_session.source_line(PROTO_SOURCE, 'step_body')
    call = stopped_session.source_line(PROTO_SOURCE, 'stepper_call')
    src = s.windows_path(PROTO_SOURCE)
    server, events, pipe = start_with_pipes(s, s.windows_build_path('targets', 'proto_target.exe'), 'stepper')
    session = os.path.join(s.tmp, 'stepper.kstr')
    pipe.fields('SAVE_AS_SESSION "%s"' % s.windows_path(session))

    # start-debugging 1 stops at the entry point.
    forward(s, 'start-debugging', '1')
    events.next('event 101')
    s.wintool('hide-consoles')
    pipe.wait_state(STOPPED)
    # continue-execution on a stopped target continues it, to a breakpoint.
    forward(s, 'add-breakpoint-at-file', src, str(body))
    events.next('event 602')
    forward(s, 'continue-execution')
    events.next('event 104')
    events.next('event 200', 'line=%d ' % body, 'reason=6')
    events.next('event 600')
    pipe.wait_state(STOPPED)
    # run-to-cursor on a stopped target runs it to the line.
    forward(s, 'run-to-cursor', src, str(call))
    events.next('event 104')
    events.next('event 200', 'line=%d ' % call, 'reason=6')
    pipe.wait_state(STOPPED)
    forward(s, 'stop-debugging')
    events.next('event 100')
    pipe.wait_state(NO_TARGET)
    # continue-execution without a target launches the configuration.
    forward(s, 'continue-execution')
    events.next('event 101')
    events.next('event 600')
    pipe.wait_state(STOPPED)
    forward(s, 'stop-debugging')
    events.next('event 100')
    pipe.wait_state(NO_TARGET)
    # run-to-cursor without a target launches it and runs to the line.
    forward(s, 'remove-all-breakpoints')
    forward(s, 'run-to-cursor', src, str(call))
    events.next('event 101')
    events.next('event 200', 'line=%d ' % call, 'reason=6')
    pipe.wait_state(STOPPED)

    # open-session with a target on a modified session: the save question, then "stop debugging?"; the file
    # is loaded once the target has ended.
    other = os.path.join(s.tmp, 'other.kstr')
    pipe.fields('SAVE_AS_SESSION "%s"' % s.windows_path(other))
    pipe.fields('ADD_WATCH 1 g_total ""')
    opening = forward(s, 'open-session', s.windows_path(session), wait=False)
    status, text = s.wintool('dismiss', '30000', 'no')
    if status != 0 or 'save changes to the session other.kstr' not in text:
        raise Failure('no save question: %s' % text)
    status, text = s.wintool('dismiss', '30000', 'yes')
    if status != 0 or 'Do you want to stop debugging?' not in text:
        raise Failure('no question whether to stop debugging: %s' % text)
    wait_ended(opening, 'the instance that forwarded open-session')
    events.next('event 100')

    def loaded(path):
        def check():
            got = pipe.fields('GET_SESSION_FILENAME')['path']
            if got != quoted(s.windows_path(path)):
                raise Failure('the session is %s, not %s' % (got, path))
        return check
    eventually(loaded(session), 30)
    pipe.wait_state(NO_TARGET)
    # Without a target (and unmodified) it loads at once.
    forward(s, 'open-session', s.windows_path(other))
    loaded(other)()


# --- pipe names held by another process ------------------------------------------------------------------------

def check_pipe_squat(s):
    """Names taken before Kestrune starts: the command pipe's by a process whose pipe takes any number of
    instances (under Wine a later creator becomes one more instance of it, whatever it asks), the events pipe's
    by one whose pipe takes one. Kestrune serves neither while they are held, says so, and serves both once
    they are free."""
    server = window_test.server_name()
    squatter = subprocess.Popen(wine(s, 'tools', 'wintool.exe') + ['squat-pipe', server], env=s.env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    s.others.append(squatter)
    if squatter.stdout.readline().decode('utf-8', 'replace').strip() != 'squatting':
        raise Failure('the squatter could not take the names')
    stopped_session.write_settings(s)
    s.start(extra_args=['--servername', server])
    client = s.find_window()
    window_test.wait_for_log(s, 'the name is held by another process')
    answers = []
    for _ in range(4):
        status, text, _ = s.kpipe(server, '--timeout', '10000', 'GET_TARGET_STATE')
        answers.append(text.strip().splitlines()[0] if text.strip() else 'no reply (%d)' % status)
    # The squatter answers 51 51: status 20817.
    if any(not a.startswith('status 20817 ') for a in answers):
        raise Failure('clients of the held name did not all reach the process that holds it: %s' % answers)
    eventually(lambda: window_test.check_menu_and_title_colours(s.screenshot(client)))
    s.keep_shot('held')

    squatter.stdin.close()
    wait_ended(squatter, 'the squatter')

    def served():
        status, text, _ = s.kpipe(server, '--timeout', '5000', 'GET_TARGET_STATE')
        if 'status 1 success' not in text or 'state 1' not in text:
            raise Failure('the freed command pipe is not served: %s' % text)
    eventually(served, 40)
    window_test.wait_for_log(s, 'the name is free again')
    eventually(lambda: window_test.check_menu_and_title_colours(s.screenshot(client)))
    s.keep_shot('served')
    events = s.listen(server)  # the events pipe is served too
    if s.close() != 0:
        raise Failure('bad exit code')
    events.stop()


# --- a launch made on the engine's thread --------------------------------------------------------------------

def answered_before_made(s, server, events, pipe, line, made_event):
    """Sends a start (a launch or an attach) and checks that it is answered 1 before the event that it was made,
    and that a second client is answered meanwhile."""
    events.since()
    reply = pipe.send(line, seconds=60)
    if not any(item.startswith('status 1') for item in reply):
        raise Failure('%s did not succeed: %s' % (line, reply))
    replied = time.time()
    status, text, _ = s.kpipe(server, '--timeout', '20000', 'GET_TARGET_STATE', timeout=40)
    if status != 0 or 'state %d' % RUNNING not in text and 'state %d' % STOPPED not in text:
        raise Failure('a second client got no state during %s: %d %s' % (line, status, text))
    _, made = events.next(made_event)
    if made < replied:
        raise Failure('%s arrived %.3f s before the reply to %s' % (made_event, replied - made, line))


def check_slow_launch(s):
    """START_DEBUGGING is answered before the process is made (the debug thread makes it and reads its image and
    symbols while the window goes on): its reply comes before event 101, which follows; meanwhile a second
    client's GET_TARGET_STATE is answered, and the launch ends stopped at main. Twice: the second launch follows
    an ended one."""
    target = s.windows_build_path('targets', 'proto_target.exe')
    server, events, pipe = start_with_pipes(s, target)
    for attempt in range(2):
        answered_before_made(s, server, events, pipe, 'START_DEBUGGING 1', 'event 101')
        events.next('event 200', 'reason=')
        s.wintool('hide-consoles')
        pipe.wait_state(STOPPED)
        if attempt == 0:
            client = s.find_window()
            s.screenshot(client)
            s.keep_shot('stopped')
        stop_debugging(pipe, events)


# --- a break soon after the program ran on -------------------------------------------------------------------

def check_break_soon(s):
    """BREAK_EXECUTION sent together with CONTINUE_EXECUTION, and sent as soon as a launch is under way, stops
    the program, which lives on: under Wine a break-in thread made in the moments after the program's only
    thread came back from an exception event (a breakpoint, the loader's) could end the program instead."""
    src = s.windows_path(PROTO_SOURCE)
    body = stopped_session.source_line(PROTO_SOURCE, 'step_body')
    target = s.windows_build_path('targets', 'proto_target.exe')
    server, events, pipe = start_with_pipes(s, target, 'stepper')
    pipe.ok('RUN_TO_FILE_AT_LINE "%s" %d' % (src, body))
    events.next('event 101')
    events.next('event 200', 'line=%d ' % body, 'reason=6')
    s.wintool('hide-consoles')
    pipe.wait_stopped_alive('the run to step_body')
    for attempt in range(6):
        statuses = [pipe.status_of(reply) for reply in pipe.send_together(['CONTINUE_EXECUTION', 'BREAK_EXECUTION'])]
        if statuses != [1, 1]:
            raise Failure('continue and break together answered %s' % statuses)
        pipe.wait_stopped_alive('break %d sent with a continue' % attempt)
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot('stopped')
    stop_debugging(pipe, events)
    for attempt in range(3):
        pipe.ok('START_DEBUGGING 0')
        events.next('event 101')
        pipe.ok('BREAK_EXECUTION')
        pipe.wait_stopped_alive('break %d as the program starts' % attempt)
        s.wintool('hide-consoles')
        stop_debugging(pipe, events)
    # A breakpoint whose condition never holds, in a loop: the program is nearly always just back from one of
    # its events, and the break is made at the next of them.
    pipe.fields('ADD_BREAKPOINT_AT_FUNCTION step_body 0 "i < 0"')
    pipe.ok('START_DEBUGGING 0')
    events.next('event 101')
    s.wintool('hide-consoles')
    pipe.wait_state(RUNNING)
    for attempt in range(6):
        time.sleep(0.3)
        pipe.ok('BREAK_EXECUTION')
        pipe.wait_stopped_alive('break %d under a breakpoint that does not stop' % attempt)
        pipe.ok('CONTINUE_EXECUTION')
    stop_debugging(pipe, events)


# --- an attach made on the engine's thread --------------------------------------------------------------------

def check_slow_attach(s):
    """An attach is answered once its quick checks pass, before it is made (the debug thread attaches and reads
    the image and symbols while the window goes on): the reply comes before event 102, which follows; meanwhile a
    second client's GET_TARGET_STATE is answered, and the attach ends stopped at its break-in; detached, the
    program runs on. An attach to Kestrune itself is refused at once (2) without a message box and leaves no
    target; the next attach is made."""
    server, events, pipe = start_with_pipes(s)
    # A copy under a name of its own: no other program of that name runs while the check does.
    name = 'attach_check_%d.exe' % os.getpid()
    copy = os.path.join(s.tmp, name)
    shutil.copyfile(os.path.join(s.build, 'targets', 'proto_target.exe'), copy)
    ticks = os.path.join(s.tmp, 'attach_ticks.txt')
    sleeper = subprocess.Popen(['wine', copy, 'sleeper', s.windows_path(ticks)], env=s.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    s.others.append(sleeper)
    wait_growth(ticks)

    def attach():
        answered_before_made(s, server, events, pipe, 'ATTACH_TO_PROCESS_BY_NAME %s 0 1' % name, 'event 102')
        # The break-in stops in a thread of the system's own: no source, no event 200.
        pipe.wait_state(STOPPED)

    attach()
    client = s.find_window()
    s.screenshot(client)
    s.keep_shot('attached')
    pipe.fields('DETACH_FROM_PROCESS')
    events.next('event 103')
    pipe.wait_state(NO_TARGET)
    wait_growth(ticks)  # detached, it runs on

    # Kestrune itself: refused before anything is begun, said in the log, and no message box holds the pipe.
    status, text = s.wintool('find', '15000')
    found = re.search(r'pid=(\d+)', text)
    if status != 0 or not found:
        raise Failure('no pid of Kestrune: %s' % text)
    reply = pipe.send('ATTACH_TO_PROCESS_BY_PID %s 0 1' % found.group(1), seconds=60)
    if pipe.status_of(reply) != 2:
        raise Failure('the attach to Kestrune was not refused at once: %s' % reply)
    window_test.wait_for_log(s, '[FAIL] Unable to debug process: Kestrune cannot attach to itself', 20)
    status, text = s.wintool('windows')
    if any('class=#32770' in line for line in text.splitlines()):
        raise Failure('the refused attach opened a message box: %s' % text)
    pipe.wait_state(NO_TARGET)
    if any(line.startswith('event 102') for line in events.since()):
        raise Failure('the refused attach sent event 102')
    attach()
    pipe.fields('DETACH_FROM_PROCESS')
    events.next('event 103')
    pipe.wait_state(NO_TARGET)


# --- the process maker ----------------------------------------------------------------------------------------

def process_of(s, pid):
    """The parent's id and the executable's name of a running process, or None when it does not run."""
    status, text = s.wintool('process', str(pid))
    found = re.search(r'parent=(\d+) exe=(.*)', text)
    if status != 0 or not found:
        return None
    return int(found.group(1)), found.group(2).strip()


def check_process_maker(s):
    """Kestrune's process maker makes the programs it launches: the log names it, a child of Kestrune's; the
    engine's event log says it made the program, whose parent is Kestrune all the same, and which runs and stops
    as ever; and it ends with Kestrune."""
    event_log = os.path.join(s.tmp, 'events.log')
    s.env['KESTRUNE_EVENT_LOG'] = s.windows_path(event_log)
    server, events, pipe = start_with_pipes(s, s.windows_build_path('targets', 'proto_target.exe'), 'stepper')
    status, text = s.wintool('find', '15000')
    found = re.search(r'pid=(\d+)', text)
    if status != 0 or not found:
        raise Failure('no pid of Kestrune: %s' % text)
    kestrune = int(found.group(1))

    def named():
        said = [re.search(r'made by the process maker \(process (\d+)\)', l) for l in s.log_lines()]
        said = [m for m in said if m]
        if not said:
            raise Failure('the log does not name the process maker: %s' % s.log_lines()[-8:])
        return int(said[0].group(1))
    maker = eventually(named, 15)
    if process_of(s, maker) != (kestrune, 'kestrune_process_maker.exe'):
        raise Failure('the process maker %d is %s, not a child of Kestrune %d' % (maker, process_of(s, maker),
                                                                                 kestrune))

    pipe.ok('START_DEBUGGING 1')
    line, _ = events.next('event 101')
    program = int(re.search(r'pid=(\d+)', line).group(1))
    s.wintool('hide-consoles')
    pipe.wait_state(STOPPED)
    if process_of(s, program) != (kestrune, 'proto_target.exe'):
        raise Failure('the program %d is %s, not a child of Kestrune %d' % (program, process_of(s, program), kestrune))
    with open(event_log, errors='replace') as f:
        made = [l for l in f if ' pid %d ' % program in l and 'process made' in l]
    if len(made) != 1 or 'by the process maker' not in made[0]:
        raise Failure('the program was not made by the process maker: %s' % made)
    # It runs on from its first stop as a program Kestrune made itself would.
    pipe.ok('CONTINUE_EXECUTION')
    events.next('event 104')
    pipe.wait_state(RUNNING)
    pipe.ok('BREAK_EXECUTION')
    pipe.wait_state(STOPPED)
    stop_debugging(pipe, events)

    pipe.ok('EXIT_DEBUGGER 1 2')
    if s.wait_exit() != 0:
        raise Failure('Kestrune ended with %d after the exit command' % s.app.returncode)

    def maker_ended():
        if process_of(s, maker) is not None:
            raise Failure('the process maker %d still runs after Kestrune ended' % maker)
    eventually(maker_ended, 15)


MAKER = 'kestrune_process_maker.exe'


def makers_running(s):
    """The ids of the running process makers (every Kestrune of the prefix's)."""
    status, text = s.wintool('processes', MAKER)
    if status != 0:
        raise Failure('wintool could not list the processes: %s' % text)
    return [int(pid) for pid in re.findall(r'pid=(\d+)', text)]


def check_process_maker_killed(s):
    """A Kestrune killed in its first second takes its process maker with it, every time: ended by another
    program's TerminateProcess the moment its maker's process appears (while Kestrune is still making it, which
    left the maker waiting for good before) or a moment later, and its Wine process killed by a signal at moments
    of its first second. After each kill no maker runs within 10 s; a maker left behind is ended here and the
    rounds go on, so that the failure says how many kills left one."""
    if makers_running(s):
        raise Failure('a process maker runs before the check: %s' % makers_running(s))
    rounds = [('as its maker appears', 0)] * 10 + [('after its maker appeared', 20), ('after its maker appeared', 100)]
    rounds += [('by a signal', delay) for delay in (0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 1.0)]
    left = []
    for how, delay in rounds:
        if how == 'by a signal':
            s.start()
            time.sleep(delay)
            os.kill(s.app.pid, signal.SIGKILL)
            said = '%s %.2f s after its start' % (how, delay)
        else:
            killer = subprocess.Popen(wine(s, 'tools', 'wintool.exe') + ['end-parent-of', 'kestrune.exe', MAKER,
                                                                        str(delay), '30000'],
                                      env=s.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
            s.others.append(killer)
            if killer.stdout.readline().decode().strip() != 'waiting':
                raise Failure('wintool end-parent-of did not start')
            s.start()
            try:
                out = killer.communicate(timeout=60)[0].decode('utf-8', 'replace')
            except subprocess.TimeoutExpired:
                raise Failure('wintool end-parent-of did not come back')
            if killer.returncode != 0:
                raise Failure('Kestrune was not ended %s (%d ms): %s' % (how, delay, out))
            said = 'by TerminateProcess %s (%d ms)' % (how, delay)
        try:
            s.app.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure('Kestrune did not end when killed %s' % said)
        end = time.time() + 10
        while makers_running(s) and time.time() < end:
            time.sleep(0.25)
        remaining = makers_running(s)
        if remaining:
            left.append('killed %s: maker %s' % (said, remaining))
            for pid in remaining:
                s.wintool('end-process', str(pid))
    if left:
        raise Failure('the process maker outlived a Kestrune killed early in %d of %d rounds: %s'
                      % (len(left), len(rounds), '; '.join(left)))


CHECKS = {
    'forwarding': check_forwarding,
    'window_commands': check_window_commands,
    'target_pipe': check_target_pipe,
    'target_forwarded': check_target_forwarded,
    'pipe_squat': check_pipe_squat,
    'slow_launch': check_slow_launch,
    'slow_attach': check_slow_attach,
    'break_soon': check_break_soon,
    'process_maker': check_process_maker,
    'process_maker_killed': check_process_maker_killed,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'control-'))

#!/usr/bin/env python3
"""End-to-end check of the list windows across module unloads in Kestrune's real window under Wine and Xvfb: a
debuggee (tests/targets/engine/engine_dll_rounds.c) loads a DLL, calls a function of it that holds a
breakpoint, and frees it, round after round, while the Threads, Call Stack and Modules windows are shown. Each
stop is in a DLL loaded anew, where the record of the previous load has been freed; the window draws every
stop and runs on to the program's end (its exit code counts the rounds). Stops come from F5 and are read
from the events pipe and the control pipe.

Usage: unload_test.py --build BUILD_DIR CHECK
"""
import os
import sys

sys.dont_write_bytecode = True  # no caches in the source tree from the shared modules
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_test  # noqa: E402
from window_test import Failure  # noqa: E402
from stopped_session import ROOT, Stopped  # noqa: E402

DLL_SOURCE = os.path.join(ROOT, 'tests', 'targets', 'engine', 'engine_testdll.c')
EXE = 'engine_dll_rounds.exe'
ROUNDS = 12  # the debuggee's rounds without an argument
# Threads alone in the lower left area, Modules in the upper right and the Call Stack alone in the lower
# right: each is the front tab of its area, and so drawn at every frame.
LAYOUT = ('[Kestrune][ThreadsWindow]\nShowWnd=1\n\n[Kestrune][ModulesWindow]\nShowWnd=1\n\n'
          '[Kestrune][CallstackWindow]\nShowWnd=1\n\n[Kestrune][RegistersWindow]\nShowWnd=0\n\n'
          '[Kestrune][DisassemblyWindow]\nShowWnd=0\n\n[Kestrune][Watch-0]\nShowWnd=0\n\n'
          '[Kestrune][OutputWindow]\nShowWnd=0\n\n[Kestrune][BreakpointsWindow]\nShowWnd=0\n\n'
          '[Kestrune][Memory-0]\nShowWnd=0\n\n'
          '[Kestrune][Areas]\nSplits=0.4500,0.5000,0.5000\nWindow=2,Threads\nWindow=1,Modules\nWindow=3,Call Stack\n\n')


def line_of(path, text):
    with open(path, 'rb') as f:
        for number, raw in enumerate(f.read().decode('utf-8', 'replace').splitlines(), 1):
            if text in raw:
                return number
    raise Failure('no line with %r in %s' % (text, path))


def check_dll_rounds(s):
    """A breakpoint in the DLL's function: every round stops there, in the DLL's new load, with the three
    windows drawn, and the program ends with all its rounds done."""
    st = Stopped(s, EXE, LAYOUT)
    line = line_of(DLL_SOURCE, 'return value * 2;')
    st.stop_at_breakpoint(DLL_SOURCE, line)
    s.keep_shot('first-stop')
    for round_number in range(2, ROUNDS + 1):
        if s.app.poll() is not None:
            raise Failure('Kestrune ended (code %s) after %d stops' % (s.app.returncode, round_number - 1))
        try:
            st.continue_to_stop('line=%d ' % line)
        except Failure as failure:
            code = s.app.poll()
            raise Failure('stop %d did not come%s: %s' % (
                round_number, ' (Kestrune ended with code %s)' % code if code is not None else '', failure))
        st.shot()
        if round_number == ROUNDS // 2:
            s.keep_shot('stop-%d' % round_number)
    st.keys('f5')
    st.wait_event('event 100', 'exit_code=%d' % ROUNDS)
    if s.app.poll() is not None:
        raise Failure('Kestrune ended (code %s) at the program\'s end' % s.app.returncode)
    st.shot()
    s.keep_shot('ended')
    code = st.close()
    if code != 0:
        raise Failure('Kestrune closed with %d' % code)


CHECKS = {
    'dll_rounds': check_dll_rounds,
}

if __name__ == '__main__':
    sys.exit(window_test.run_checks(CHECKS, 'unload_'))

#pragma once
// Whether this machine's processor breakpoints fire for a debugged process. Some virtual machines
// accept the debug registers and never trap on them; tests of processor breakpoints skip there.

// True when a write breakpoint set through the debugging interface stops a child process at its
// write. Runs the check once per process (a debugged child of this very program) and caches it.
bool processor_breakpoints_fire();

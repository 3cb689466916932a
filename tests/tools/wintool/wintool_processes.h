#pragma once
// wintool's commands on processes found by their executable's name.
#include <windows.h>

// Prints "pid=<pid> parent=<pid>" for each running process whose executable has that name; returns 0.
int wintool_list_processes(const char* exe);
// Prints "waiting", then waits up to timeout_ms for a process named `child` whose parent is a process named
// `parent`, and ends that parent with TerminateProcess (exit code 9) delay_ms after the child appeared (the
// parent's handle is opened as soon as it runs, so that a delay of 0 ends it while it is still making the child);
// prints "parent=<pid> child=<pid>". Returns 0, or 1 when none came in time or the parent could not be ended.
int wintool_end_parent_of(const char* parent, const char* child, DWORD delay_ms, DWORD timeout_ms);

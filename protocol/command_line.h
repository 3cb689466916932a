#pragma once
// One-shot commands on the command line ("kestrune.exe open-file <path> <line>", ...): run by the first
// instance at start-up, or handed by a second instance to the running one, whose main window runs them.
#include <windows.h>

#include "foundation/types.h"

struct AppState;

constexpr u32 kOneShotCommandCount = 13;

// The command's index among the one-shot commands, or -1 for a name that is none (compared exactly; case
// matters).
i32 CmdFindCommand(const char* name);
// Runs argv[1] with its arguments (argv[0] is the program). Returns 0 when it is no command: argc below 2,
// an unknown name, or "attach-to-process-by-id" with argc outside 3 to 5; the options are then read.
// Returns 1 for every other command, also when it did nothing (a missing argument, a file that cannot be
// located, a target in the wrong state).
u8 CmdRunCommandLine(AppState* app, i32 argc, char** argv);

// Whether a second instance hands this command line to the running one: its first argument is a one-shot
// command and no argument is "--jit-event-handle" (an inherited handle means nothing to another process).
bool CmdShouldForward(i32 argc, char** argv);
// The single-instance rule, first thing at start-up: the first instance keeps the instance mutex in
// *out_mutex until it exits and returns false. A second instance whose first argument is a one-shot
// command, and that has no "--jit-event-handle" argument, forwards its command line to the running
// instance and returns true: it then exits with code 0. Any other second instance returns false with
// *out_mutex null and runs on as a further debugger window.
bool CmdForwardToRunningInstance(i32 argc, char** argv, HANDLE* out_mutex);
// The main window's part, for the registered forwarded-command message: copies the shared block, checks
// it, and runs the command line it holds. Returns false when there was none or it failed a check.
bool CmdRunForwardedCommand(AppState* app);

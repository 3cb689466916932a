#pragma once
// The one-shot commands of the command line ("open-file x.cpp 10", "start-debugging", ...): run by the first
// instance from its own command line at start-up, and by a running instance for the command line a second
// instance forwarded to it.
#include "foundation/types.h"

struct AppState;

constexpr u32 kCommandLineCommandCount = 13;

// The command's index among the thirteen, or -1 for a name that is none (names match exactly).
i32 CmdFindCommand(const char* name);
// Runs argv[1] with its arguments (argv[0] is the program). Returns 0 when argc is below 2, when argv[1] is
// no command, and for "attach-to-process-by-id" with argc outside 3 to 5; 1 for every other command, also
// when it did nothing for lack of an argument or of a file that can be located.
u8 CmdRunCommandLine(AppState* app, i32 argc, char** argv);

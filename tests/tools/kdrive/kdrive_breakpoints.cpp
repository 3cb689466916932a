// Breakpoints, stepping and running to a line. Until the engine's side of these is in, each
// answers "error 37 not available".
#include "kdrive.h"

static void run_not_available(KdriveContext&, int, char**, const char*) { kdrive_not_available(); }
KDRIVE_COMMAND("break", run_not_available);
KDRIVE_COMMAND("hbreak", run_not_available);
KDRIVE_COMMAND("delete", run_not_available);
KDRIVE_COMMAND("next", run_not_available);
KDRIVE_COMMAND("step", run_not_available);
KDRIVE_COMMAND("finish", run_not_available);
KDRIVE_COMMAND("nexti", run_not_available);
KDRIVE_COMMAND("stepi", run_not_available);
KDRIVE_COMMAND("runto", run_not_available);
KDRIVE_COMMAND("setnext", run_not_available);

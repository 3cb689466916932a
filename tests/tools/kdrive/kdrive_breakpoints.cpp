// Code and processor breakpoints. Until the engine's side of these is in, each answers
// "error 37 not available".
#include "kdrive.h"

static void run_not_available(KdriveContext&, int, char**, const char*) { kdrive_not_available(); }
KDRIVE_COMMAND("break", run_not_available);
KDRIVE_COMMAND("hbreak", run_not_available);
KDRIVE_COMMAND("delete", run_not_available);

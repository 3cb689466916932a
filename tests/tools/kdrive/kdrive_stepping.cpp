// Stepping, running to a line and moving the next statement; each waits for the stop it causes.
#include "kdrive.h"

static void run_not_available(KdriveContext&, int, char**, const char*) { kdrive_not_available(); }
KDRIVE_COMMAND("next", run_not_available);
KDRIVE_COMMAND("step", run_not_available);
KDRIVE_COMMAND("finish", run_not_available);
KDRIVE_COMMAND("nexti", run_not_available);
KDRIVE_COMMAND("stepi", run_not_available);
KDRIVE_COMMAND("runto", run_not_available);

// setnext <path>:<line>: the stop it reports is the debug thread's answer to the new context.
static void run_setnext(KdriveContext& k, int argc, char** argv, const char*) {
    std::string path;
    u32 line = 0;
    bool well_formed = argc == 1 && kdrive_split_file_line(argv[0], &path, &line);
    if (kdrive_begin_request(k, well_formed))
        kdrive_end_request(k, engine_set_next_statement_at_file_line(k.state, path.c_str(), line));
}
KDRIVE_COMMAND("setnext", run_setnext);

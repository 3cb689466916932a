// Stepping, running to a line and moving the next statement; each waits for the stop it causes.
#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/stepping.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "kdrive.h"

// A step asked of a running target does nothing: refuse it here rather than wait for a stop.
static void kdrive_step(KdriveContext& k, int argc, u32 (*request)(EngineState*)) {
    if (!kdrive_begin_request(k, argc == 0)) return;
    if (!kdrive_is_stopped(k)) {
        kdrive_error(kResultTargetRunning);
        return;
    }
    kdrive_end_request(k, request(k.state));
}

static void run_next(KdriveContext& k, int argc, char**, const char*) { kdrive_step(k, argc, engine_step_over_by_line); }
KDRIVE_COMMAND("next", run_next);

static void run_step(KdriveContext& k, int argc, char**, const char*) { kdrive_step(k, argc, engine_step_into_by_line); }
KDRIVE_COMMAND("step", run_step);

static void run_finish(KdriveContext& k, int argc, char**, const char*) { kdrive_step(k, argc, engine_step_out); }
KDRIVE_COMMAND("finish", run_finish);

static void run_nexti(KdriveContext& k, int argc, char**, const char*) {
    kdrive_step(k, argc, engine_step_over_by_instruction);
}
KDRIVE_COMMAND("nexti", run_nexti);

static void run_stepi(KdriveContext& k, int argc, char**, const char*) {
    kdrive_step(k, argc, engine_step_into_by_instruction);
}
KDRIVE_COMMAND("stepi", run_stepi);

// runto <path>:<line>: the one-shot breakpoint at the line, then a continue. A user breakpoint
// already there stops the run just as well.
static void run_runto(KdriveContext& k, int argc, char** argv, const char*) {
    std::string path;
    u32 line = 0;
    bool well_formed = argc == 1 && kdrive_split_file_line(argv[0], &path, &line);
    if (!kdrive_begin_request(k, well_formed)) return;
    u8 run_to = 1;
    BreakpointLocation* existing = nullptr;
    u32 result = engine_add_breakpoint_at_file_line(k.state, nullptr, path.c_str(), line, &run_to, &existing);
    if (result != 0 && result != kResultBreakpointExists) {
        kdrive_error(result == kResultLocationNotFound ? kResultFileLineNotFound : result);
        return;
    }
    kdrive_end_request(k, engine_continue_execution(k.state));
}
KDRIVE_COMMAND("runto", run_runto);

// setnext <path>:<line>: the stop it reports is the debug thread's answer to the new context.
static void run_setnext(KdriveContext& k, int argc, char** argv, const char*) {
    std::string path;
    u32 line = 0;
    bool well_formed = argc == 1 && kdrive_split_file_line(argv[0], &path, &line);
    if (kdrive_begin_request(k, well_formed))
        kdrive_end_request(k, engine_set_next_statement_at_file_line(k.state, path.c_str(), line));
}
KDRIVE_COMMAND("setnext", run_setnext);

// Starting and ending runs, and running and stopping the target.
#include <stdlib.h>

#include "kdrive.h"

// A refused image's own reason (refusal, may be null or empty) says more than the code's text.
static void kdrive_report_start(KdriveContext& k, u32 result, bool attach, const char* refusal = nullptr) {
    if (result != 0) {
        kdrive_print("error %u %s", result, refusal && refusal[0] ? refusal : engine_start_result_text(result, attach));
        return;
    }
    kdrive_print("started pid=%u", k.process_id);
}

static void kdrive_notify(EngineState*, u64 user) { SetEvent(reinterpret_cast<HANDLE>(user)); }

// A new run replaces an ended one; a live one must be ended by the script first.
static bool kdrive_ready_for_run(KdriveContext& k) {
    kdrive_pump(k);
    if (k.state && !k.ended) {
        kdrive_print("error %u a run is in progress", kResultOtherFailure);
        return false;
    }
    kdrive_finish(k);
    k.ended = k.detached = false;
    k.exit_code = 0;
    k.stop = KdriveStop{};
    k.breakpoints.clear();
    k.callstack.clear();
    k.run_number++;
    return true;
}

static void run_launch(KdriveContext& k, int argc, char** argv, const char* rest) {
    if (argc < 1) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_ready_for_run(k)) return;
    std::string executable = argv[0];
    // The arguments are the rest of the line after the executable, as written.
    const char* arguments = kdrive_after_word(rest);
    while (*arguments == ' ' || *arguments == '\t') arguments++;
    LaunchParams params = {};
    params.executable = &executable[0];
    params.arguments = *arguments ? arguments : nullptr;
    params.inherit_environment = 1;
    char refusal[160] = "";
    params.refusal = refusal;
    params.refusal_size = sizeof(refusal);
    EngineNotifier notifier = {reinterpret_cast<u64>(k.notified), kdrive_notify};
    u32 result = engine_create_process(&params, &notifier, &k.state, &k.process_id, nullptr);
    if (result != 0) k.state = nullptr;
    kdrive_report_start(k, result, false, refusal);
}
KDRIVE_COMMAND("launch", run_launch);

static void run_attach(KdriveContext& k, int argc, char** argv, const char*) {
    u32 pid = 0;
    if (argc != 1 || !kdrive_parse_u32(argv[0], &pid)) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_ready_for_run(k)) return;
    EngineNotifier notifier = {reinterpret_cast<u64>(k.notified), kdrive_notify};
    u32 result = engine_attach_to_process(pid, &notifier, &k.state);
    if (result != 0) k.state = nullptr;
    k.process_id = pid;
    kdrive_report_start(k, result, true);
    // The attach stops the program: the next command finds it stopped, never still running.
    if (result == 0) kdrive_wait_and_report(k);
}
KDRIVE_COMMAND("attach", run_attach);

static void run_continue(KdriveContext& k, int argc, char**, const char*) {
    if (kdrive_begin_request(k, argc == 0)) kdrive_end_request(k, engine_continue_execution(k.state));
}
KDRIVE_COMMAND("continue", run_continue);

static void run_break_in(KdriveContext& k, int argc, char**, const char*) {
    if (argc == 0 && k.state && !k.ended && kdrive_is_stopped(k)) {
        // Stopped already (at a launch, before the first continue, too): nothing to break into.
        kdrive_print("error %u the target is already stopped", kResultNotRunning);
        return;
    }
    if (kdrive_begin_request(k, argc == 0)) kdrive_end_request(k, engine_break_execution(k.state));
}
KDRIVE_COMMAND("break-in", run_break_in);

static void run_detach(KdriveContext& k, int argc, char**, const char*) {
    if (kdrive_begin_request(k, argc == 0)) kdrive_end_request(k, engine_detach(k.state));
}
KDRIVE_COMMAND("detach", run_detach);

// kill [exit code]: the default code is 1.
static void run_kill(KdriveContext& k, int argc, char** argv, const char*) {
    u32 code = 1;
    bool well_formed = argc == 0 || (argc == 1 && kdrive_parse_u32(argv[0], &code));
    if (kdrive_begin_request(k, well_formed)) kdrive_end_request(k, engine_terminate_process(k.state, code));
}
KDRIVE_COMMAND("kill", run_kill);

// Starting and ending runs, and running and stopping the target.
#include <stdlib.h>

#include <atomic>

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
    k.ended = k.detached = k.detaching = false;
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

// The stop that answers the break; an error when the target was stopped already (at a launch, before the
// first continue, too) with no stop left to report.
static void run_break_in(KdriveContext& k, int argc, char**, const char*) {
    if (kdrive_begin_request(k, argc == 0)) kdrive_break_in(k);
}
KDRIVE_COMMAND("break-in", run_break_in);

// The run ends with the detach; a stop met on the way (the program's own, reached as the detach was
// asked) is no answer to it.
static void run_detach(KdriveContext& k, int argc, char**, const char*) {
    if (!kdrive_begin_request(k, argc == 0)) return;
    u32 result = engine_detach(k.state);
    if (result != 0) {
        kdrive_error(result);
        return;
    }
    k.detaching = true;
    kdrive_wait_for_end(k);
}
KDRIVE_COMMAND("detach", run_detach);

// hold-stop <ms>: the debug thread waits ms milliseconds as it enters the run's next stop, its events
// posted and the stopped state not yet set, so that the next request meets a stop being entered.
static std::atomic<u32> g_kdrive_hold_ms{0};

static void kdrive_hold_stop(EngineState*, u32 point, u32, void*) {
    if (point != kPauseStopEntering) return;
    u32 ms = g_kdrive_hold_ms.exchange(0);
    if (ms) Sleep(ms);
}

static void run_hold_stop(KdriveContext& k, int argc, char** argv, const char*) {
    u32 ms = 0;
    if (argc != 1 || !kdrive_parse_u32(argv[0], &ms)) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    g_kdrive_hold_ms.store(ms);
    k.state->pause_hook = kdrive_hold_stop;
    kdrive_print("ok");
}
KDRIVE_COMMAND("hold-stop", run_hold_stop);

// kill [exit code]: the default code is 1.
static void run_kill(KdriveContext& k, int argc, char** argv, const char*) {
    u32 code = 1;
    bool well_formed = argc == 0 || (argc == 1 && kdrive_parse_u32(argv[0], &code));
    if (kdrive_begin_request(k, well_formed)) kdrive_end_request(k, engine_terminate_process(k.state, code));
}
KDRIVE_COMMAND("kill", run_kill);

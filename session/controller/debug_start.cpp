// Starting a run: launching a configuration, finishing a launch or an attach the debug thread has made,
// reporting a failed start, and what every new run gets from the session (its breakpoints, its watches,
// the stop of the start).
#include <stdio.h>
#include <stdlib.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/controller/debug_controller_internal.h"
#include "session/controller/debug_run_end.h"
#include "session/model/session_text.h"
#include "session/settings/settings.h"

const char* const kNominalEntryFunctions[kNominalEntryCount] = {
    "WinMain", "main", "wWinMain", "wmain", "WinMainCRTStartup", "wWinMainCRTStartup",
};

static void NotifySession(EngineState*, u64 user) { DebugWakeMainWindow(reinterpret_cast<AppState*>(user)); }

EngineNotifier DebugSessionNotifier(AppState* app) { return EngineNotifier{reinterpret_cast<u64>(app), NotifySession}; }

void DebugReportStartFailureText(AppState* app, const char* text, u32 process_id) {
    // The Output and the event clients first: a message box holds this thread until it is closed.
    SessionOutputPrintf(app, 0, "[FAIL] %s\n", text);
    SessionSendStartFailed(app, process_id, text);
    char message[384];
    snprintf(message, sizeof(message), "Unable to debug process: %s\n", text);
    app->hooks->show_failure(app, message);
}

void DebugReportStartFailure(AppState* app, u32 result, bool attach, u32 process_id) {
    DebugReportStartFailureText(app, engine_start_result_text(result, attach), process_id);
}

void DebugRegisterWatchLists(AppState* app) {
    for (u32 w = 0; w < kWatchWindowCount; w++)
        RegisterWatchList(&app->watch_windows[w].entries, app->engine, &app->watch_windows[w]);
}

// An empty text counts as none, like a null one.
static const char* Text(const char* text) { return text && text[0] ? text : nullptr; }

// The buffers of one launch request: copies, because the engine rewrites the paths in place.
struct LaunchBuffers {
    char* executable;
    char* working_directory;
    char* environment;
    EnvironmentPair* pairs;
};

static void FreeLaunchBuffers(LaunchBuffers* buffers) {
    free(buffers->executable);
    free(buffers->working_directory);
    free(buffers->environment);
    free(buffers->pairs);
}

u32 DebugLaunchConfig(AppState* app, SessionConfig* config, EngineState** out_engine, char* refusal, u32 refusal_size) {
    LaunchBuffers buffers = {};
    LaunchParams params = {};
    buffers.executable = SessionCopyString(Text(config->command));
    const char* directory = Text(config->working_directory);
    if (!directory) directory = Text(config->derived_directory);
    buffers.working_directory = SessionCopyString(directory);
    u32 capacity = DebugEnvironmentPairCapacity(Text(config->environment));
    if (capacity) {
        buffers.environment = SessionCopyString(config->environment);
        buffers.pairs = static_cast<EnvironmentPair*>(calloc(capacity, sizeof(EnvironmentPair)));
        if (buffers.environment && buffers.pairs)
            params.environment_count = DebugParseEnvironment(buffers.environment, buffers.pairs, capacity);
    }
    params.executable = buffers.executable;
    params.arguments = Text(config->arguments);
    params.working_directory = buffers.working_directory;
    params.environment = buffers.pairs;
    params.inherit_environment = config->inherit_environment;
    params.refusal = refusal;
    params.refusal_size = refusal_size;

    EngineNotifier notifier = DebugSessionNotifier(app);
    // The engine copies what its debug thread needs: the buffers go at once.
    u32 result = engine_begin_process(&params, &notifier, out_engine);
    FreeLaunchBuffers(&buffers);
    return result;
}

// Plants the one-shot breakpoint at which this start stops; true when the start will stop there (a
// breakpoint of the session already at that place stops it as well).
static bool PlantStartStop(AppState* app, u8 break_at_nominal_entry, u8 break_at_entry, const char* run_to_path,
                           u32 run_to_line, u64 entry_address) {
    EngineState* engine = app->engine;
    BreakpointLocation* location = nullptr;
    u8 one_shot = 1;
    if (run_to_path) {
        u32 result = engine_add_breakpoint_at_file_line(engine, nullptr, run_to_path, run_to_line, &one_shot, &location);
        return result == 0 || result == kResultBreakpointExists;
    }
    if (!break_at_entry) return false;
    if (break_at_nominal_entry) {
        for (const char* name : kNominalEntryFunctions) {
            u32 result = engine_add_breakpoint_at_function(engine, nullptr, name, 0, &one_shot, &location);
            if (result == 0 || result == kResultBreakpointExists) return true;
        }
    }
    u32 result = engine_add_breakpoint_at_address(engine, entry_address, &one_shot, &location);
    return result == 0 || result == kResultBreakpointExists;
}

static void ForgetStart(AppState* app) {
    free(app->starting.run_to_path);
    app->starting = {};
}

void DebugStart(AppState* app, SessionConfig* config, u8 break_at_entry, const char* run_to_path, u32 run_to_line,
                u32 run_reason) {
    if (app->target_state != kTargetNone || app->engine || app->starting.engine || !config || !Text(config->command))
        return;
    if (app->settings && app->settings->AutoClearOutputWindow) app->hooks->output_clear(app);
    app->exit_code = -1;
    app->exit_code_known = 0;
    app->exit_by_debugger = 0;
    // The launch's result completes this line.
    SessionOutputPrintf(app, 1, "Debugging new process...");
    EngineState* engine = nullptr;
    char refusal[192] = "";
    u32 result = DebugLaunchConfig(app, config, &engine, refusal, sizeof(refusal));
    if (result != 0) {
        if (refusal[0]) DebugReportStartFailureText(app, refusal, 0);
        else DebugReportStartFailure(app, result, false, 0);
        return;
    }
    DebugRecordStart(app, engine, run_reason);
    app->starting.break_at_entry = break_at_entry;
    app->starting.break_at_nominal_entry = config->break_at_nominal_entry;
    app->starting.run_to_line = run_to_line;
    app->starting.run_to_path = run_to_path ? SessionCopyString(run_to_path) : nullptr;
    app->attached = 0;
}

void DebugRecordStart(AppState* app, EngineState* engine, u32 run_reason) {
    // The debug thread makes or attaches the process and reads its image and symbols; the window goes on
    // meanwhile, and the event drain finishes the start once the engine says it is made.
    app->starting.engine = engine;
    app->starting.origin = ActionOriginNow(app);
    app->starting.run_reason = run_reason;
    app->starting.reason_before = app->reason;
    app->target_state = kTargetRunning;
    app->reason = run_reason;
}

// Completes a made attach: the run is the session's from here on. One cancelled meanwhile is
// detached at once, so that the process lives on.
static bool FinishAttach(AppState* app) {
    u32 process_id = app->starting.process_id;
    u8 continue_after_attach = app->starting.continue_after_attach;
    u8 cancelled = app->starting.cancelled;
    ForgetStart(app);
    app->process_id = process_id;
    app->attached = 1;
    SessionSendEventU32(app, kSessionEventAttached, process_id);
    SessionOutputPrintf(app, 0, "[OK]\n");
    if (cancelled) {
        DebugDetach(app);
        return true;
    }
    if (continue_after_attach) {
        app->pending_stop_action = kStopActionContinue;
        app->pending_stop_argument = kRunContinueCommand;
    }
    BreakpointRebindAll(app);
    DebugRegisterWatchLists(app);
    return true;
}

// Completes a start the debug thread has made or found impossible, as its caller would.
static bool FinishMadeStart(AppState* app, EngineState* engine, u32 result) {
    bool attach = app->starting.attach;
    if (result != 0) {
        u32 process_id = attach ? app->starting.process_id : 0;
        DebugReleaseEngine(app, engine);
        app->reason = app->starting.reason_before;
        ForgetStart(app);
        app->target_state = kTargetNone;
        app->attached = 0;
        app->process_id = 0;
        DebugReportStartFailureText(app, engine_start_result_text(result, attach), process_id);
        DebugOnStartFailed(app);
        return false;
    }
    app->engine = engine;
    if (attach) return FinishAttach(app);
    app->process_id = engine->process_id;
    app->target_state = kTargetStopped;
    u32 run_reason = app->starting.run_reason;
    app->reason = run_reason;
    SessionOutputPrintf(app, 0, "[OK] Process ID: %u\n", app->process_id);
    if (app->starting.cancelled) {
        // Stopped before it was made: it ends now, before its first instruction.
        ForgetStart(app);
        DebugTerminate(app, "Stop");
        return true;
    }
    BreakpointRebindAll(app);
    if (PlantStartStop(app, app->starting.break_at_nominal_entry, app->starting.break_at_entry,
                       app->starting.run_to_path, app->starting.run_to_line, engine->entry_point))
        app->run_mode = run_reason;
    ForgetStart(app);
    DebugRegisterWatchLists(app);
    u32 continued = engine_continue_execution(app->engine);
    if (continued != 0) {
        // The target stays stopped before its first instruction.
        DebugReportEngineRefusal(app, "Start", continued);
        return true;
    }
    app->target_state = kTargetRunning;
    SessionSendEventU32(app, kSessionEventTargetLaunched, app->process_id);
    return true;
}

bool DebugFinishStart(AppState* app) {
    EngineState* engine = app->starting.engine;
    if (!engine) return true;
    u32 result = engine_start_result(engine);
    if (result == kResultStartPending) return false;
    // The record of the start is forgotten on the way: its origin is kept for the whole completion.
    ActionOrigin origin = app->starting.origin;
    const SessionHooks* hooks = ActionOriginEnter(app, &origin);
    bool finished = FinishMadeStart(app, engine, result);
    ActionOriginLeave(app, hooks);
    return finished;
}

bool DebugWaitForStart(AppState* app, u32 timeout_ms) {
    if (!app->starting.engine) return true;
    engine_wait_for_start(app->starting.engine, timeout_ms);
    DebugFinishStart(app);
    return !app->starting.engine;
}

// Running a stopped target on, to a location, or to its end; detaching and restarting.
#include <windows.h>

#include <stdio.h>


#include "engine/breakpoints/breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "foundation/fnv1a.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/controller/debug_refusals.h"
#include "session/controller/debug_run_end.h"
#include "session/controller/event_drain.h"

constexpr u32 kStopWaitDrains = 1000;
constexpr DWORD kStopWaitSleepMs = 10;

u32 DebugContinue(AppState* app, u32 run_reason, u32 run_mode) {
    if (app->target_state != kTargetStopped) return 0;
    const char* action = DebugRunReasonAction(run_reason);
    if (!DebugStopActionReady(app, action)) return kResultTargetRunning;
    u32 result = engine_continue_execution(app->engine);
    if (result != 0) {
        DebugReportEngineRefusal(app, action, result);
        return result;
    }
    app->target_state = kTargetRunning;
    app->reason = run_reason;
    app->run_mode = run_mode;
    app->last_hit_breakpoint_id = 0;
    LocationMarkClear(&app->stop_mark);
    LocationMarkClear(&app->exception_mark);
    LocationMarkClear(&app->selected_frame_mark);
    DebugClearActionNote(app);
    SessionSendEventU32(app, kSessionEventTargetResumed, app->process_id);
    return 0;
}

void DebugContinueOnceStopEntered(AppState* app, u32 run_reason) {
    if (app->target_state != kTargetStopped || !app->engine) return;
    if (DebugStopEntered(app)) {
        DebugContinue(app, run_reason, 0);
        return;
    }
    // A continue already waiting for this stop (an attach's) lets the target go on all the same.
    if (app->pending_stop_action == kStopActionNone) {
        app->pending_stop_action = kStopActionContinue;
        app->pending_stop_argument = run_reason;
    }
    app->stop_work_due |= kStopWorkAction;
}

static u32 RunToReason(u32 kind) {
    if (kind == kRunToFromKey) return kRunToCursorKey;
    if (kind == kRunToFromCommand) return kRunToCursorCommand;
    return kRunToCursorMenu;
}

static void SetRunToMark(AppState* app, const char* path, u32 line) {
    app->run_to_mark.file_hash = path ? fnv1a_path(path, nullptr) : 0;
    app->run_to_mark.line = line;
    app->run_to_mark.address = 0;
}

// The run to a location did not go ahead: its one-shot breakpoint would stop a later run there, and its
// mark would show a run that is not under way.
static void TakeBackRunTo(AppState* app) {
    engine_cancel_run_to(app->engine);
    LocationMarkClear(&app->run_to_mark);
}

void DebugRunToLocation(AppState* app, const char* path, u32 line, u32 kind) {
    u32 reason = RunToReason(kind);
    if (app->target_state == kTargetStopped) {
        // Nothing is planted before the engine has entered the stop: its continue would be refused,
        // and the one-shot breakpoint left behind would stop a later run there.
        if (!DebugStopActionReady(app, "Run to Cursor")) return;
        BreakpointLocation* location = nullptr;
        u8 one_shot = 1;
        u32 result = engine_add_breakpoint_at_file_line(app->engine, nullptr, path, line, &one_shot, &location);
        // No code at the line: nothing happens (and the engine keeps no location for it). A
        // breakpoint already there stops the run instead.
        if (result != 0 && result != kResultBreakpointExists) {
            DebugReportEngineRefusal(app, "Run to Cursor", result);
            return;
        }
        SetRunToMark(app, path, line);
        if (DebugContinue(app, reason, reason) != 0) TakeBackRunTo(app);
        return;
    }
    if (app->target_state != kTargetNone) return;
    SessionConfig* config = SessionConfigCurrent(app);
    if (!config) return;
    SetRunToMark(app, path, line);
    DebugStart(app, config, 0, path, line, reason);
}

bool DebugSetNextStatement(AppState* app, u64 address, const char* path, u32 line, u32 reason) {
    const char* action = "Set Next Statement";
    if (!DebugIsStopped(app) || !app->engine || !DebugStopActionReady(app, action)) return false;
    if (path) address = engine_address_of_file_line(app->engine, path, line);
    if (address == 0) {
        DebugReportEngineRefusal(app, action, kResultFileLineNotFound);
        return false;
    }
    char function[256];
    u32 result = engine_next_statement_allowed(app->engine, address, function, sizeof(function));
    if (result == kResultOtherFailure) {
        // The program would run on in another function's code with this one's stack and registers.
        char why[400];
        if (function[0]) snprintf(why, sizeof(why), "the next statement must stay in the current function, %s", function);
        else snprintf(why, sizeof(why), "the current function is not known (no symbols hold the instruction)");
        DebugReportRefusal(app, action, why);
        return false;
    }
    if (result == kResultOk) result = engine_set_next_statement_at(app->engine, address);
    if (result != kResultOk) {
        DebugReportEngineRefusal(app, action, result);
        return false;
    }
    LocationMarkClear(&app->exception_mark);
    app->reason = reason;
    return true;
}

u32 DebugRunToAddress(AppState* app, u64 address, u32 run_reason) {
    if (app->target_state != kTargetStopped) return 0;
    if (!DebugStopActionReady(app, "Run to Cursor")) return kResultTargetRunning;
    u8 one_shot = 1;
    BreakpointLocation* location = nullptr;
    u32 result = engine_add_breakpoint_at_address(app->engine, address, &one_shot, &location);
    if (result != 0 && result != kResultBreakpointExists) {
        DebugReportEngineRefusal(app, "Run to Cursor", result);
        return result;
    }
    app->run_to_mark = LocationMark{0, 0, address};
    result = DebugContinue(app, run_reason, run_reason);
    if (result != 0) TakeBackRunTo(app);
    return result;
}

u32 DebugTerminate(AppState* app, const char* action) {
    if (app->starting.engine) {
        // Still being made: it ends as soon as it is (an attach by detaching).
        app->quit_on_clean_exit = 0;
        app->starting.cancelled = 1;
        return 0;
    }
    if (!SessionHasTarget(app)) return 0;
    app->quit_on_clean_exit = 0;
    u32 result = engine_terminate_process(app->engine, 0);
    if (result != 0) DebugReportRefusal(app, action, "the target could not be ended");
    return result;
}

void DebugDetach(AppState* app) {
    if (app->starting.engine && app->starting.attach) {
        // Still being attached: it is detached as soon as it is.
        app->starting.cancelled = 1;
        return;
    }
    if (app->target_state == kTargetNone || !app->engine) return;
    engine_detach(app->engine);
    SessionSendEventU32(app, kSessionEventDetachRequested, app->process_id);
}

void DebugRestart(AppState* app, u32 run_reason) {
    if (app->target_state == kTargetNone || !app->engine || app->attached) return;
    // The relaunch follows the target's exit; a target that cannot be ended keeps running, and
    // nothing waits for its exit.
    if (DebugTerminate(app, "Restart") == 0) DebugSetPendingExitAction(app, kExitActionRelaunch, run_reason, nullptr, 0);
}

// Drains the engine's events until no target is left or the drains run out.
static bool WaitForRunEnd(AppState* app) {
    for (u32 i = 0; i < kStopWaitDrains && app->target_state != kTargetNone; i++) {
        DebugProcessAllEngineEvents(app);
        if (app->target_state == kTargetNone) break;
        Sleep(kStopWaitSleepMs);
    }
    return app->target_state == kTargetNone;
}

bool DebugStopAndWait(AppState* app) {
    app->quit_on_clean_exit = 0;
    // The caller wants no target: nothing deferred to the exit may start a new one.
    DebugClearPendingExitAction(app);
    DebugTerminate(app, "Stop Debugging");
    return WaitForRunEnd(app);
}

bool DebugDetachAndWait(AppState* app) {
    if (app->target_state == kTargetNone) return true;
    if (!app->attached || (!app->engine && !app->starting.engine)) return false;
    DebugClearPendingExitAction(app);
    DebugDetach(app);
    return WaitForRunEnd(app);
}

void DebugRefreshTargetState(AppState* app) {
    if (app->target_state == kTargetNone || !app->engine) return;
    u8 running = 0;
    if (engine_is_target_running(app->engine, &running) != 0) return;
    if (!running) {
        app->stop_entering = 0;
        app->target_state = kTargetStopped;
        return;
    }
    // A drained stop the engine is still entering stays a stop; a resume the engine asked for itself
    // (ending the process, the automatic step out) shows once the stop was entered.
    if (app->target_state == kTargetStopped && app->stop_entering) return;
    app->target_state = kTargetRunning;
}

void DebugWakeMainWindow(AppState* app) { app->hooks->wake_main_loop(app); }

void DebugRaiseMainWindow(AppState* app) { app->hooks->raise_main_window(app); }

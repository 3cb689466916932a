#include "session/controller/debug_run_end.h"

#include <stdlib.h>
#include <windows.h>

#include "engine/interface/run_interface.h"
#include "session/model/app_state.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/files/session_file.h"
#include "session/settings/settings.h"

void DebugSetPendingExitAction(AppState* app, u32 action, u64 argument, char* owned_path, u8 continue_flag) {
    DebugClearPendingExitAction(app);
    app->pending_exit_action = action;
    app->pending_exit_argument = argument;
    app->pending_exit_path = owned_path;
    app->pending_exit_continue = continue_flag;
    app->pending_exit_origin = ActionOriginNow(app);
}

void DebugClearPendingExitAction(AppState* app) {
    free(app->pending_exit_path);
    app->pending_exit_path = nullptr;
    app->pending_exit_action = kExitActionNone;
    app->pending_exit_argument = 0;
    app->pending_exit_continue = 0;
    app->pending_exit_origin = {};
}

// A stop action cannot outlive its run: left pending, it would act on the next run's first stop. The
// event of a just-in-time attach is still signalled, so that whoever waits on it goes on.
static void DropPendingStopAction(AppState* app) {
    if (app->pending_stop_action == kStopActionContinueAndSignal && app->pending_stop_argument) {
        HANDLE event = reinterpret_cast<HANDLE>(app->pending_stop_argument);
        SetEvent(event);
        CloseHandle(event);
    }
    app->pending_stop_action = kStopActionNone;
    app->pending_stop_argument = 0;
}

void DebugReleaseEngine(AppState* app, EngineState* engine) {
    u32 released = engine_release_session_memory(engine);
    // The next run's debug thread is made now, while nothing is being started.
    engine_prepare_next_start(nullptr);
    if (released != kResultDebugThreadStillRunning) return;
    SessionOutputPrintf(app, 1,
                        "The ended run's debug thread did not finish within %u s: its memory is left in place "
                        "(a new run gets its own)\n",
                        kDebugThreadEndWaitMs / 1000);
}

// The engine's memory goes first (it waits for the debug thread to end), then the run's part of
// AppState; only then may anything start a new run.
static void EndRun(AppState* app) {
    DebugReleaseEngine(app, app->engine);
    DropPendingStopAction(app);
    DebugResetProcessState(app);
    app->hooks->run_ended(app);
}

static void RunPendingExitAction(AppState* app) {
    u32 action = app->pending_exit_action;
    u64 argument = app->pending_exit_argument;
    char* path = app->pending_exit_path;
    u8 continue_flag = app->pending_exit_continue;
    ActionOrigin origin = app->pending_exit_origin;
    // Cleared before it runs: the action may start a run whose own end sets a new one.
    app->pending_exit_path = nullptr;
    DebugClearPendingExitAction(app);
    // A relaunch a pipe command asked for fails as the command would have: told without a box.
    const SessionHooks* hooks = ActionOriginEnter(app, &origin);
    switch (action) {
    case kExitActionRelaunch: {
        SessionConfig* config = SessionConfigCurrent(app);
        if (config) DebugStart(app, config, 0, nullptr, 0, static_cast<u32>(argument));
        break;
    }
    case kExitActionLoadSession:
        if (path && SessionLoad(app, path)) app->hooks->retitle_main_window(app);
        break;
    case kExitActionNewSession:
        // The same new session as one made without a target: with the expressions every new session starts with.
        SessionReset(app);
        ParseNewSessionExprs(&app->watch_windows[0], app->settings->NewSessionExprs.text,
                             app->settings->NewSessionExprs.length);
        break;
    case kExitActionAttach: DebugAttachToProcessId(app, static_cast<u32>(argument), continue_flag); break;
    default: break;
    }
    ActionOriginLeave(app, hooks);
    free(path);
}

void DebugOnRunDetached(AppState* app) {
    u32 process_id = app->process_id;
    EndRun(app);
    BreakpointArrayResetResolution(&app->breakpoints);
    if (app->settings && app->settings->ShowProcessExit)
        SessionOutputPrintf(app, 1, "Detached from process (%u)\n", process_id);
    // What was to follow the target's end follows it however the run ended; left pending, it would
    // run at the end of some later run.
    RunPendingExitAction(app);
}

void DebugOnProcessExited(AppState* app, u32 exit_code) {
    // A process the debugger ended has no exit code of its own to report.
    bool by_debugger = app->engine && app->engine->terminate_requested;
    if (app->settings && app->settings->ShowProcessExit)
        SessionOutputPrintf(app, 1, "Process exited: with exit code %u (0x%x)%s\n", exit_code, exit_code,
                            by_debugger ? " (ended by the debugger)" : "");
    EndRun(app);
    app->exit_code = static_cast<i32>(exit_code);
    app->exit_code_known = 1;
    app->exit_by_debugger = by_debugger ? 1 : 0;
    // "-q": a run that never stopped and ended cleanly ends the program, unless the user cancels the
    // save prompt of a modified session.
    if (app->pending_exit_action == kExitActionNone && exit_code == 0 && app->quit_on_clean_exit) {
        if (!app->modified || !SessionPromptSaveChanges(app)) app->hooks->post_quit(app);
    }
    SessionSendEventU32(app, kSessionEventTargetExited, exit_code);
    RunPendingExitAction(app);
}

void DebugOnStartFailed(AppState* app) {
    DropPendingStopAction(app);
    RunPendingExitAction(app);
}

// The target commands: the target's state, starting, stopping, restarting, attaching and detaching,
// stepping, continuing, running to a line and breaking in.
//
// An engine that refuses what a command asks is reported as a failure (status 2): a client that was told
// "success" would wait for a stop or an exit that never comes.
#include "engine/interface/run_interface.h"
#include "protocol/command_table.h"
#include "protocol/handlers_internal.h"
#include "protocol/proto_log.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/controller/event_drain.h"
#include "session/headless/headless_actions.h"

namespace {

bool HasTarget(const AppState* app) { return SessionHasTarget(app); }

void ShowDisassembly(AppState* app) {
    app->disassembly.ShowWnd = 1;
    app->disassembly.requests.request[kTextRequestFocus] = 1;
}

u16 EngineStatus(u32 result) { return result == 0 ? kProtoSuccess : kProtoFailed; }

u16 GetTargetState(ProtoCommandContext* context, const ProtoRequest*, WireCursor* reply) {
    WireWriteU16(reply, static_cast<u16>(context->app->target_state + 1));
    return kProtoSuccess;
}

u16 StartDebugging(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    if (app->target_state != kTargetNone) return kProtoWrongTargetState;
    SessionConfig* config = SessionConfigCurrent(app);
    if (!config) return kProtoNoSessionConfig;
    DebugStart(app, config, FieldU32(request, 0) ? 1 : 0, nullptr, 0, kRunStartCommand);
    // A launch refused at once left no target (and said why on the Output, in the log and by event 105).
    return app->target_state != kTargetNone ? kProtoSuccess : kProtoFailed;
}

u16 StopDebugging(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    // A launch still being made ends as soon as it is made.
    if (app->starting.engine) return EngineStatus(DebugTerminate(app, "Stop Debugging"));
    if (!HasTarget(app)) return kProtoWrongTargetState;
    app->quit_on_clean_exit = 0;
    return EngineStatus(engine_terminate_process(app->engine, 0));
}

u16 RestartDebugging(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    if (!HasTarget(app) || app->attached) return kProtoWrongTargetState;
    DebugRestart(app, kRunRestartCommand);
    // The relaunch waits for the exit; without it the target could not be ended.
    return app->pending_exit_action == kExitActionRelaunch ? kProtoSuccess : kProtoFailed;
}

u16 Attach(AppState* app, u32 process_id, u32 continue_after_attach, u32 target_behavior) {
    // Before a current target is ended for it.
    if (DebugRefuseAttachToSelf(app, process_id)) return kProtoFailed;
    // A launch or attach still being made is a target too.
    if (app->target_state != kTargetNone && target_behavior == kstr_DebugggingTargetBehavior_Abort)
        return kProtoAborted;
    if (app->target_state != kTargetNone && !DebugStopAndWait(app)) return kProtoFailed;
    return EngineStatus(DebugAttachToProcessId(app, process_id, continue_after_attach ? 1 : 0));
}

u16 AttachById(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    return Attach(context->app, FieldU32(request, 0), FieldU32(request, 1), FieldU32(request, 2));
}

u16 AttachByName(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    const char* name = FieldText(request, 0);
    u32 skipped = 0;
    u32 process_id = DebugFindProcessIdByName(name, &skipped);
    if (process_id == 0) {
        ProtoLog("Unable to find 64-bit process with name '%s' in %s%s", name, request->command->log_name,
                 skipped ? " (Kestrune itself, and another instance of it, is never attached to by name)" : "");
        SessionOutputPrintf(context->app, 1, "[FAIL] No process named \"%s\" to attach to%s.\n", name,
                            skipped ? " (Kestrune is never attached to by name)" : "");
        return kProtoFailed;
    }
    // Several processes may bear the name: the client, the log and the Output learn which one it was.
    // Said before the attach begins: the attach's own line stays open until the attach is made.
    ProtoLog("%s: the name '%s' matched process ID %u.", request->command->log_name, name, process_id);
    SessionOutputPrintf(context->app, 1, "Process named \"%s\" is process ID %u.\n", name, process_id);
    return Attach(context->app, process_id, FieldU32(request, 1), FieldU32(request, 2));
}

u16 Detach(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    // An attach still being made is detached as soon as it is made.
    if (!HasTarget(app) && !(app->starting.engine && app->starting.attach)) return kProtoWrongTargetState;
    DebugDetach(app);
    return kProtoSuccess;
}

u16 StepIntoByLine(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    u16 status;
    if (!ProtoStopEntered(context, &status)) return status;
    // The target state stays "stopped" until the next frame reads it from the engine.
    return EngineStatus(HeadlessStepInto(app, kRunStepIntoLineCommand, 0));
}

u16 StepIntoByInstruction(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    u16 status;
    if (!ProtoStopEntered(context, &status)) return status;
    u32 result = HeadlessStepInto(app, kRunStepIntoInstructionCommand, 1);
    if (result != 0) return kProtoFailed;  // refused: nothing changed
    app->target_state = kTargetRunning;
    ShowDisassembly(app);
    return kProtoSuccess;
}

u16 StepOverByLine(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    u16 status;
    if (!ProtoStopEntered(context, &status)) return status;
    return EngineStatus(HeadlessStepOver(app, kRunStepOverLineCommand, 0));
}

u16 StepOverByInstruction(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    u16 status;
    if (!ProtoStopEntered(context, &status)) return status;
    u32 result = HeadlessStepOver(app, kRunStepOverInstructionCommand, 1);
    if (result != 0) return kProtoFailed;  // refused: nothing changed
    ShowDisassembly(app);
    return kProtoSuccess;
}

u16 StepOut(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    u16 status;
    if (!ProtoStopEntered(context, &status)) return status;
    return EngineStatus(HeadlessStepOut(app, kRunStepOutCommand));
}

u16 ContinueExecution(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    u16 status;
    if (!ProtoStopEntered(context, &status)) return status;
    return EngineStatus(DebugContinue(app, kRunContinueCommand, 0));
}

u16 RunToFileAtLine(ProtoCommandContext* context, const ProtoRequest* request, WireCursor*) {
    AppState* app = context->app;
    if (app->target_state == kTargetRunning) return kProtoWrongTargetState;
    const char* path = FieldText(request, 0);
    u32 line = FieldU32(request, 1);
    if (app->target_state == kTargetNone) {
        if (!SessionConfigCurrent(app)) return kProtoNoSessionConfig;
        DebugRunToLocation(app, path, line, kRunToFromCommand);
        return app->target_state != kTargetNone ? kProtoSuccess : kProtoFailed;
    }
    u16 status;
    if (!ProtoStopEntered(context, &status)) return status;
    DebugRunToLocation(app, path, line, kRunToFromCommand);
    // Still stopped: the line has no code, or the engine would not run the target on.
    return app->target_state == kTargetRunning ? kProtoSuccess : kProtoFailed;
}

u16 BreakExecution(ProtoCommandContext* context, const ProtoRequest*, WireCursor*) {
    AppState* app = context->app;
    if (app->target_state != kTargetRunning || !app->engine) return kProtoWrongTargetState;
    return EngineStatus(HeadlessBreak(app, kRunBreakCommand));
}

} // namespace

bool ProtoStopEntered(ProtoCommandContext* context, u16* status) {
    AppState* app = context->app;
    *status = kProtoWrongTargetState;
    if (app->target_state != kTargetStopped || !app->engine) return false;
    // The stop of a step into, whose state the session has not taken yet, is applied first.
    DebugProcessAllEngineEvents(app);
    if (app->target_state != kTargetStopped || !app->engine) return false;
    if (DebugStopEntered(app)) return true;
    // A stop reaches the session (and the event clients) before the engine has finished entering it (its
    // call stacks and watches made), and until then the engine takes no step or continue. The command
    // waits for it without holding the window: its connection keeps the request until then.
    if (context->may_wait) *status = kProtoWaitForStop;
    return false;
}

void ProtoInstallTargetHandlers(ProtoHandlerTable* table) {
    ProtoSetHandler(table, KSTR_COMMAND_GET_TARGET_STATE, GetTargetState);
    ProtoSetHandler(table, KSTR_COMMAND_START_DEBUGGING, StartDebugging);
    ProtoSetHandler(table, KSTR_COMMAND_STOP_DEBUGGING, StopDebugging);
    ProtoSetHandler(table, KSTR_COMMAND_RESTART_DEBUGGING, RestartDebugging);
    ProtoSetHandler(table, KSTR_COMMAND_ATTACH_TO_PROCESS_BY_PID, AttachById);
    ProtoSetHandler(table, KSTR_COMMAND_ATTACH_TO_PROCESS_BY_NAME, AttachByName);
    ProtoSetHandler(table, KSTR_COMMAND_DETACH_FROM_PROCESS, Detach);
    ProtoSetHandler(table, KSTR_COMMAND_STEP_INTO_BY_LINE, StepIntoByLine);
    ProtoSetHandler(table, KSTR_COMMAND_STEP_INTO_BY_INSTRUCTION, StepIntoByInstruction);
    ProtoSetHandler(table, KSTR_COMMAND_STEP_OVER_BY_LINE, StepOverByLine);
    ProtoSetHandler(table, KSTR_COMMAND_STEP_OVER_BY_INSTRUCTION, StepOverByInstruction);
    ProtoSetHandler(table, KSTR_COMMAND_STEP_OUT, StepOut);
    ProtoSetHandler(table, KSTR_COMMAND_CONTINUE_EXECUTION, ContinueExecution);
    ProtoSetHandler(table, KSTR_COMMAND_RUN_TO_FILE_AT_LINE, RunToFileAtLine);
    ProtoSetHandler(table, KSTR_COMMAND_BREAK_EXECUTION, BreakExecution);
}

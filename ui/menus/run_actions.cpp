// The menus' and the toolbar's way of running and stepping the target. Each action checks the
// target's state again when it acts, so a click that arrives after the state changed does nothing.
#include "ui/menus/run_actions.h"

#include "engine/interface/run_interface.h"
#include "session/app_state.h"
#include "session/debug_controller.h"
#include "session/headless_actions.h"

bool RunDisassemblyStepping(const AppState* app) {
    return app->target_state == kTargetStopped && app->disassembly.last_focused != 0;
}

static bool IsInstructionStep(u32 kind) { return kind == kStepOverInstruction || kind == kStepIntoInstruction; }

static u32 EngineStep(EngineState* engine, u32 kind) {
    switch (kind) {
    case kStepOverLine: return engine_step_over_by_line(engine);
    case kStepOverInstruction: return engine_step_over_by_instruction(engine);
    case kStepIntoLine: return engine_step_into_by_line(engine);
    case kStepIntoInstruction: return engine_step_into_by_instruction(engine);
    default: return engine_step_out(engine);
    }
}

u32 RunStep(AppState* app, u32 kind, u32 run_reason) {
    if (!DebugIsStopped(app) || !app->engine || kind > kStepOut) return 0;
    if (IsInstructionStep(kind)) {
        app->disassembly.ShowWnd = 1;
        app->disassembly.requests.request[kTextRequestFocus] = 1;
    }
    app->target_state = kTargetRunning;
    app->reason = run_reason;
    if (kind == kStepIntoLine) {
        const LocationMark& stop = app->stop_mark;
        if (stop.file_hash != 0 && stop.file_hash != kNoFileHash && stop.line != 0)
            app->step_flags |= kStepFlagIntoFromSourceLine;
    }
    app->last_hit_breakpoint_id = 0;
    LocationMarkClear(&app->stop_mark);
    LocationMarkClear(&app->exception_mark);
    LocationMarkClear(&app->selected_frame_mark);
    u32 result = EngineStep(app->engine, kind);
    if (kind == kStepOverLine && result != 0) {
        app->target_state = kTargetStopped;
        app->reason = 0;
        return result;
    }
    SessionSendEventU32(app, kSessionEventTargetResumed, app->process_id);
    return result;
}

void RunStepOrStart(AppState* app, u32 kind, u32 step_reason, u32 start_reason) {
    if (DebugIsStopped(app))
        RunStep(app, kind, step_reason);
    else if (app->target_state == kTargetNone)
        RunStartCurrent(app, 1, start_reason);
}

u32 RunTerminate(AppState* app) {
    if (app->target_state == kTargetNone || !app->engine) return 0;
    app->quit_on_clean_exit = 0;
    return engine_terminate_process(app->engine, 0);
}

void RunStopDebugging(AppState* app) {
    if (app->target_state == kTargetNone) return;
    if (app->attached)
        DebugDetach(app);
    else
        RunTerminate(app);
}

u32 RunBreak(AppState* app, u32 run_reason) {
    if (app->target_state != kTargetRunning || !app->engine) return 0;
    return HeadlessBreak(app, run_reason);
}

bool RunCanStart(const AppState* app) {
    const SessionConfig* config = SessionConfigCurrent(app);
    return app->target_state == kTargetNone && config && config->command && config->command[0];
}

bool RunStartCurrent(AppState* app, u8 break_at_entry, u32 run_reason) {
    if (!RunCanStart(app)) return false;
    DebugStart(app, SessionConfigCurrent(app), break_at_entry, nullptr, 0, run_reason);
    return true;
}

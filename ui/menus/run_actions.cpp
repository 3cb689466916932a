// The menus' and the toolbar's way of running and stepping the target. Each action checks the
// target's state again when it acts, so a click that arrives after the state changed does nothing.
#include "ui/menus/run_actions.h"

#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/headless/headless_actions.h"

bool RunDisassemblyStepping(const AppState* app) {
    return app->target_state == kTargetStopped && app->disassembly.last_focused != 0;
}

static bool IsInstructionStep(u32 kind) { return kind == kStepOverInstruction || kind == kStepIntoInstruction; }

u32 RunStep(AppState* app, u32 kind, u32 run_reason) {
    if (!DebugIsStopped(app) || !app->engine || kind > kStepOut) return 0;
    if (IsInstructionStep(kind)) {
        app->disassembly.ShowWnd = 1;
        app->disassembly.requests.request[kTextRequestFocus] = 1;
    }
    u32 result = 0;
    switch (kind) {
    case kStepOverLine: result = HeadlessStepOver(app, run_reason, 0); break;
    case kStepOverInstruction: result = HeadlessStepOver(app, run_reason, 1); break;
    case kStepIntoLine: result = HeadlessStepInto(app, run_reason, 0); break;
    case kStepIntoInstruction: result = HeadlessStepInto(app, run_reason, 1); break;
    default: result = HeadlessStepOut(app, run_reason); break;
    }
    // The menus and the toolbar show a step into as running at once; the key leaves it to the refresh.
    if (result == 0 && (kind == kStepIntoLine || kind == kStepIntoInstruction)) app->target_state = kTargetRunning;
    return result;
}

void RunStepOrStart(AppState* app, u32 kind, u32 step_reason, u32 start_reason) {
    if (DebugIsStopped(app))
        RunStep(app, kind, step_reason);
    else if (app->target_state == kTargetNone)
        RunStartCurrent(app, 1, start_reason);
}

u32 RunTerminate(AppState* app) { return DebugTerminate(app, "Stop Debugging"); }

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

#include "session/headless/headless_actions.h"

#include "engine/interface/run_interface.h"
#include "engine/breakpoints/stepping.h"
#include "session/model/app_state.h"
#include "session/controller/debug_refusals.h"

// What a step changes before the engine takes it: a step the engine refuses leaves all of it as it was.
struct StepUndo {
    u32 target_state;
    u32 reason;
    u32 step_flags;
    u32 last_hit_breakpoint_id;
    LocationMark stop_mark;
    LocationMark exception_mark;
    LocationMark selected_frame_mark;
};

static StepUndo Remember(const AppState* app) {
    return StepUndo{app->target_state,      app->reason,          app->step_flags,
                    app->last_hit_breakpoint_id, app->stop_mark, app->exception_mark,
                    app->selected_frame_mark};
}

// The target is still where it stopped: its marks and reason stay, and the user hears why.
static u32 Refused(AppState* app, const StepUndo& undo, const char* action, u32 result) {
    app->target_state = undo.target_state;
    app->reason = undo.reason;
    app->step_flags = undo.step_flags;
    app->last_hit_breakpoint_id = undo.last_hit_breakpoint_id;
    app->stop_mark = undo.stop_mark;
    app->exception_mark = undo.exception_mark;
    app->selected_frame_mark = undo.selected_frame_mark;
    DebugReportEngineRefusal(app, action, result);
    return result;
}

// The marks that a step or continue leaves behind (not the run-to mark).
static void ClearMarks(AppState* app) {
    LocationMarkClear(&app->stop_mark);
    LocationMarkClear(&app->exception_mark);
    LocationMarkClear(&app->selected_frame_mark);
}

static void Resumed(AppState* app) {
    DebugClearActionNote(app);
    SessionSendEventU32(app, kSessionEventTargetResumed, app->process_id);
}

u32 HeadlessStepOver(AppState* app, u32 run_reason, u8 by_instruction) {
    if (app->target_state != kTargetStopped) return 0;
    if (!DebugStopActionReady(app, "Step Over")) return kResultTargetRunning;
    StepUndo undo = Remember(app);
    app->target_state = kTargetRunning;
    app->reason = run_reason;
    ClearMarks(app);
    u32 result = by_instruction ? engine_step_over_by_instruction(app->engine) : engine_step_over_by_line(app->engine);
    if (result != 0) return Refused(app, undo, "Step Over", result);
    app->last_hit_breakpoint_id = 0;
    Resumed(app);
    return 0;
}

u32 HeadlessStepInto(AppState* app, u32 run_reason, u8 by_instruction) {
    if (app->target_state != kTargetStopped) return 0;
    if (!DebugStopActionReady(app, "Step Into")) return kResultTargetRunning;
    StepUndo undo = Remember(app);
    app->last_hit_breakpoint_id = 0;
    const LocationMark& stop = app->stop_mark;
    bool on_source_line = stop.file_hash != 0 && stop.file_hash != kNoFileHash && stop.line != 0;
    if (!by_instruction && on_source_line) app->step_flags |= kStepFlagIntoFromSourceLine;
    app->reason = run_reason;
    ClearMarks(app);
    // The target state follows at the next refresh, as after the frame driver's F11.
    u32 result = by_instruction ? engine_step_into_by_instruction(app->engine) : engine_step_into_by_line(app->engine);
    if (result != 0) return Refused(app, undo, "Step Into", result);
    Resumed(app);
    return 0;
}

u32 HeadlessStepOut(AppState* app, u32 run_reason) {
    if (app->target_state != kTargetStopped) return 0;
    if (!DebugStopActionReady(app, "Step Out")) return kResultTargetRunning;
    StepUndo undo = Remember(app);
    app->target_state = kTargetRunning;
    app->reason = run_reason;
    ClearMarks(app);
    app->last_hit_breakpoint_id = 0;
    u32 result = engine_step_out(app->engine);
    if (result != 0) return Refused(app, undo, "Step Out", result);
    Resumed(app);
    return 0;
}

u32 HeadlessBreak(AppState* app, u32 run_reason) {
    if (app->target_state != kTargetRunning) return 0;
    app->quit_on_clean_exit = 0;
    u32 result = engine_break_execution(app->engine);
    // Stopped as the break was asked, its stop still among the engine's events: that stop is the break's.
    if (result == kResultNotRunning) return 0;
    if (result == 0) app->reason = run_reason;
    return result;
}

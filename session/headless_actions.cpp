#include "session/headless_actions.h"

#include "engine/interface/run_interface.h"
#include "engine/breakpoints/stepping.h"
#include "session/app_state.h"

// The marks that a step or continue leaves behind (not the run-to mark).
static void ClearMarks(AppState* app) {
    LocationMarkClear(&app->stop_mark);
    LocationMarkClear(&app->exception_mark);
    LocationMarkClear(&app->selected_frame_mark);
}

static void Resumed(AppState* app) { SessionSendEventU32(app, kSessionEventTargetResumed, app->process_id); }

// Each step asks the engine first: a step it refuses changes nothing (the target stays stopped where it
// was, with its marks and reason, and no resume event goes out).

u32 HeadlessStepOver(AppState* app, u32 run_reason, u8 by_instruction) {
    if (app->target_state != kTargetStopped) return 0;
    u32 result = by_instruction ? engine_step_over_by_instruction(app->engine) : engine_step_over_by_line(app->engine);
    if (result != 0) return result;
    app->target_state = kTargetRunning;
    app->reason = run_reason;
    ClearMarks(app);
    app->last_hit_breakpoint_id = 0;
    Resumed(app);
    return 0;
}

u32 HeadlessStepInto(AppState* app, u32 run_reason, u8 by_instruction) {
    if (app->target_state != kTargetStopped) return 0;
    // The stop being left has been entered when the engine takes the step: the refresh must not hold it
    // any more. Asked before the step, after which the engine runs.
    bool entered = app->engine && engine_stopped_state(app->engine) == 1;
    u32 result = by_instruction ? engine_step_into_by_instruction(app->engine) : engine_step_into_by_line(app->engine);
    if (result != 0) return result;
    app->last_hit_breakpoint_id = 0;
    const LocationMark& stop = app->stop_mark;
    bool on_source_line = stop.file_hash != 0 && stop.file_hash != kNoFileHash && stop.line != 0;
    if (!by_instruction && on_source_line) app->step_flags |= kStepFlagIntoFromSourceLine;
    app->reason = run_reason;
    ClearMarks(app);
    // The target state follows at the next refresh, as after the frame driver's F11.
    if (entered) app->stop_entering = 0;
    Resumed(app);
    return 0;
}

u32 HeadlessStepOut(AppState* app, u32 run_reason) {
    if (app->target_state != kTargetStopped) return 0;
    u32 result = engine_step_out(app->engine);
    if (result != 0) return result;
    app->target_state = kTargetRunning;
    app->reason = run_reason;
    ClearMarks(app);
    app->last_hit_breakpoint_id = 0;
    Resumed(app);
    return 0;
}

u32 HeadlessBreak(AppState* app, u32 run_reason) {
    if (app->target_state != kTargetRunning) return 0;
    app->quit_on_clean_exit = 0;
    u32 result = engine_break_execution(app->engine);
    if (result == 0) app->reason = run_reason;
    return result;
}

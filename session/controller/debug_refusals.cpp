/*
 * Decides whether an action on a stopped target may go ahead, and tells the user when it may not.
 * DebugStopActionReady asks DebugStopEntered, which checks the engine's own stopped state, and
 * first runs any work the stop deferred. Every refusal becomes one "<action> not done: <why>"
 * text, cut to the note's size, kept in action_note and printed to Output. Engine result codes map
 * to the user's words, falling back to result_code_meaning.
 */
#include "session/controller/debug_refusals.h"

#include <stdio.h>
#include <string.h>

#include "engine/interface/run_interface.h"
#include "foundation/result_codes.h"
#include "session/model/app_state.h"
#include "session/controller/event_drain.h"
#include "session/model/session_text.h"

bool DebugStopEntered(AppState* app) {
    if (app->target_state != kTargetStopped || !app->engine) return false;
    // Only a value of exactly 1 counts as entered; any other value means the engine is still
    // entering the stop.
    if (engine_stopped_state(app->engine) != 1) return false;
    // Once entered, the stop no longer counts as entering, so DebugRefreshTargetState may show a
    // later resume as running.
    app->stop_entering = 0;
    return true;
}

bool DebugStopActionReady(AppState* app, const char* action) {
    // A target that is not stopped is refused silently, before any report below.
    if (app->target_state != kTargetStopped || !app->engine) return false;
    if (!DebugStopEntered(app)) {
        DebugReportRefusal(app, action, "the target has not finished stopping yet; try again");
        return false;
    }
    if (app->stop_work_due) {
        // What the stop itself asked for (an attach's continue, Source Mode's step out) comes first.
        DebugProcessAllEngineEvents(app);
        // It let the target go on: there is no stop left to act on, as for a key pressed while running.
        if (!DebugStopEntered(app)) return false;
    }
    return true;
}

void DebugReportRefusal(AppState* app, const char* action, const char* why) {
    char text[kActionNoteSize];
    // snprintf cuts the text to at most kActionNoteSize - 1 characters, so a long reason loses its
    // end rather than overflowing.
    snprintf(text, sizeof(text), "%s not done: %s", action, why);
    SessionCopyTextCut(app->action_note, sizeof(app->action_note), text, strlen(text));
    SessionOutputPrintf(app, 1, "%s\n", text);
}

const char* DebugRefusalText(u32 result) {
    switch (result) {
    case kResultNoProcess: return "there is no target";
    case kResultTargetRunning:
    case kResultTargetNotSuspended: return "the target is not stopped";
    case kResultLocationNotFound:
    case kResultFileLineNotFound: return "no code at that line";
    case kResultOtherFailure: return "the engine refused it (37)";
    default: return result_code_meaning(result);
    }
}

void DebugReportEngineRefusal(AppState* app, const char* action, u32 result) {
    DebugReportRefusal(app, action, DebugRefusalText(result));
}

const char* DebugRunReasonAction(u32 run_reason) {
    // The ranges depend on the order of the run reason constants; Step Out is tested value by
    // value.
    if (run_reason >= kRunToCursorMenu && run_reason <= kRunToCursorKeyOther) return "Run to Cursor";
    if (run_reason >= kRunStepIntoLineMenu && run_reason <= kRunStepIntoInstructionCommand) return "Step Into";
    if (run_reason == kRunStepOutMenu || run_reason == kRunStepOutToolbar || run_reason == kRunStepOutKey ||
        run_reason == kRunStepOutCommand)
        return "Step Out";
    if (run_reason >= kRunStepOverLineMenu && run_reason <= kRunStepOverInstructionCommand) return "Step Over";
    // Every other reason, including unknown ones, is reported as Continue.
    return "Continue";
}

void DebugClearActionNote(AppState* app) { app->action_note[0] = 0; }

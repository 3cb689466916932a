#pragma once
// Actions on the target that were not carried out, and why: every refusal reaches the user as an
// Output line and as a note after the status text, which stays until the next stop or the next
// action that lets the target run.
#include "foundation/types.h"

struct AppState;

constexpr u32 kActionNoteSize = 192;

// True when the target is stopped and the engine has entered that stop. A stop reaches the session
// before the engine has finished entering it (it still builds call stacks and evaluates watches);
// until then the engine takes no continue or step.
bool DebugStopEntered(AppState* app);
// For an action on a stopped target: true when it may go ahead. A stop the engine has not yet
// entered refuses the action and says so; what the stop itself deferred to that moment (an attach's
// continue, Source Mode's step out) is done first, and when that let the target go on the action is
// not done either. False without a report when the target is not stopped.
bool DebugStopActionReady(AppState* app, const char* action);
// Tells the user that the action was not done and why (an Output line and the status note).
void DebugReportRefusal(AppState* app, const char* action, const char* why);
// The same for a refusal of the engine, by its result code.
void DebugReportEngineRefusal(AppState* app, const char* action, u32 result);
// The user's words for why the engine refused an action on the target (its result code).
const char* DebugRefusalText(u32 result);
// The action a run reason stands for ("Step Over", "Continue", "Run to Cursor", ...).
const char* DebugRunReasonAction(u32 run_reason);
// Forgets the status note: the target went on, or stopped anew.
void DebugClearActionNote(AppState* app);

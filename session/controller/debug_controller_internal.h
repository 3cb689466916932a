#pragma once
// What the controller's files share and nothing else uses.
#include "engine/state/engine_state.h"

struct AppState;

// The engine's notifier of a run started for the session: it wakes the main loop.
EngineNotifier DebugSessionNotifier(AppState* app);
// Tells of a start that failed with the reason text: "[FAIL] ..." on the Output, event 105 with the
// process id (0 for a launch), then "Unable to debug process: ..." through the show_failure hook (a
// message box for a person, the log for a pipe command).
void DebugReportStartFailureText(AppState* app, const char* text, u32 process_id);
// The same with the text of the engine's result for a launch or an attach, through the show_failure hook.
void DebugReportStartFailure(AppState* app, u32 result, bool attach, u32 process_id);
// Registers the watches of the eight watch windows with the run's engine (not the quick watch).
void DebugRegisterWatchLists(AppState* app);
// Records a start begun on the debug thread (a launch or an attach) for the event drain to finish: the
// target is running with the run reason from here on.
void DebugRecordStart(AppState* app, EngineState* engine, u32 run_reason);

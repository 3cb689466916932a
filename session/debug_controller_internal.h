#pragma once
// What the controller's files share and nothing else uses.
#include "engine/state/engine_state.h"

struct AppState;

// The engine's notifier of a run started for the session: it wakes the main loop.
EngineNotifier DebugSessionNotifier(AppState* app);
// "Unable to debug process: ..." in a message box and "[FAIL] ..." on the Output, with the text of
// the engine's result for a launch or an attach.
void DebugReportStartFailure(AppState* app, u32 result, bool attach);
// Registers the watches of the eight watch windows with the run's engine (not the quick watch).
void DebugRegisterWatchLists(AppState* app);
// Records a start begun on the debug thread (a launch or an attach) for the event drain to finish: the
// target is running with the run reason from here on.
void DebugRecordStart(AppState* app, EngineState* engine, u32 run_reason);

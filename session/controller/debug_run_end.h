#pragma once
// The end of a debugging run (the engine's detach or exit event) and the work deferred to it.
#include "foundation/types.h"

struct AppState;
struct EngineState;

// Releases an ended (or failed) run's engine state; a debug thread that did not end in time keeps its
// memory, which the Output window says.
void DebugReleaseEngine(AppState* app, EngineState* engine);
// The engine detached: the run's memory is released and its part of AppState cleared.
void DebugOnRunDetached(AppState* app);
// The target exited: the run ends as above, the exit code is kept, "-q" may quit the program, event
// 100 goes out and the pending exit action runs.
void DebugOnProcessExited(AppState* app, u32 exit_code);
// A start failed after it was begun: what was to follow the run (the stop action of a just-in-time
// attach, the pending exit action) follows now, as after a run that ended.
void DebugOnStartFailed(AppState* app);
// Makes the action the one to run once the target has exited; a replaced action's path is freed.
// The path (for a session load) is owned by the action from here on.
void DebugSetPendingExitAction(AppState* app, u32 action, u64 argument, char* owned_path, u8 continue_flag);
// Forgets the pending exit action and frees its path.
void DebugClearPendingExitAction(AppState* app);

#pragma once
// The run and step actions that the Control menu, the Session menu and the toolbar share, each with
// the run reason its caller passes.
#include "foundation/types.h"

struct AppState;

// The five steps of the menus and the toolbar.
enum RunStepKind : u32 {
    kStepOverLine = 0,
    kStepOverInstruction = 1,
    kStepIntoLine = 2,
    kStepIntoInstruction = 3,
    kStepOut = 4,
};

// True while a stopped target's steps act on instructions: the disassembly window was the code
// window focused last.
bool RunDisassemblyStepping(const AppState* app);
// A step of a stopped target: an instruction step opens the disassembly window with a focus request,
// then the step as the keys make it (the headless steps: a step into by line that begins on a source
// line sets step-flag bit 0, the marks and the last-hit breakpoint are cleared, event 104; a stop the
// engine has not yet entered, or a step it refuses, changes nothing and is reported); a step into
// shows as running at once. Nothing unless the target is stopped. Returns the engine's result (0 when
// nothing was done).
u32 RunStep(AppState* app, u32 kind, u32 run_reason);
// A line step of a stopped target, or without a target a start of the current configuration that stops
// at its entry point (with the start's run reason); nothing while the target runs.
void RunStepOrStart(AppState* app, u32 kind, u32 step_reason, u32 start_reason);
// Terminates the target with exit code 0 after clearing the quit-on-clean-exit flag (a target that
// cannot be ended is reported); nothing without a target. Returns the engine's result (0 without one).
u32 RunTerminate(AppState* app);
// Detaches from an attached target, terminates a launched one; nothing without a target.
void RunStopDebugging(AppState* app);
// Breaks into a running target; on success the run reason becomes the given one. Returns the
// engine's result (0 when the target was not running).
u32 RunBreak(AppState* app, u32 run_reason);
// Starts the current configuration when no target exists and it has a command (to its entry point
// when asked); false when there was nothing to start.
bool RunStartCurrent(AppState* app, u8 break_at_entry, u32 run_reason);
// True when no target exists and the current configuration has a command.
bool RunCanStart(const AppState* app);

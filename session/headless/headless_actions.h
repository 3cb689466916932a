#pragma once
// The stepping and breaking keys of a program without a window (the tests, the script driver): the
// same engine calls, state changes and events as the frame driver's F10, F11, Shift+F11 and
// Ctrl+Shift+X, each with the run reason its caller passes. Each returns the engine's result. A step
// acts only once the engine has entered the stop (26 before, with a report); a step the engine refuses
// changes nothing (state, reason, marks, step flags) and is reported.
#include "foundation/types.h"

struct AppState;

// Step over a line (or an instruction): the target runs.
u32 HeadlessStepOver(AppState* app, u32 run_reason, u8 by_instruction);
// Step into a line (or an instruction); a step into by line that begins on a source line says so in
// the step flags (Source Mode steps out of code without source).
u32 HeadlessStepInto(AppState* app, u32 run_reason, u8 by_instruction);
// Step out of the current function.
u32 HeadlessStepOut(AppState* app, u32 run_reason);
// Breaks into a running target; on success the run reason becomes the break's.
u32 HeadlessBreak(AppState* app, u32 run_reason);

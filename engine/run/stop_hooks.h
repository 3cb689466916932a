#pragma once
// Where the debug loop calls into breakpoints, stepping, call stacks and watches; each is
// defined by its own part of the engine or of the expression code.
#include "engine/state/engine_state.h"

// A breakpoint exception at an address on a recorded thread; 1 = stop. A breakpoint instruction
// that is not the debugger's stops with foreign_reason.
u8 dbg_on_breakpoint(EngineState* state, ThreadRecord* thread, u64 address, u32 foreign_reason);
enum SingleStepOutcome : u8 {
    kSingleStepHandled = 0, // the engine's own trap: the thread runs on
    kSingleStepStop = 1,
    kSingleStepForeign = 2, // not the engine's: passed on to the program's handlers
};
// A single-step exception: one of SingleStepOutcome.
u8 dbg_on_single_step(EngineState* state, ThreadRecord* thread, u64 address);
// Retries every pending breakpoint location after a module load.
void bp_retry_pending(EngineState* state);
// True when any breakpoint location waits for a module to bind in.
bool bp_any_pending(EngineState* state);
// Removes a location from the active list, restoring its byte.
void bp_delete_location(EngineState* state, BreakpointLocation* location);
// Writes one code byte into the target, flushes the instruction cache and updates the current
// view's cached copy of that byte.
bool bp_write_code_byte(EngineState* state, u64 address, u8 byte);
void callstack_build(EngineState* state, ThreadRecord* thread);
void callstack_publish(EngineState* state);
// Returns every watch's named values and marks every watch dirty.
void watch_mark_all_dirty(EngineState* state);
void watch_evaluate_dirty(EngineState* state);

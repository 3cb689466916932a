#pragma once
// A line step's free run through its line under temporary breakpoints (the plan: line_run_types.h).
#include "engine/state/engine_state.h"

// A step by line begins: nothing planned yet.
void line_run_reset(EngineState* state);
// The step's thread stands at address inside its line, where it would single-step on: true when it
// runs on freely instead (the plan planted, the trap flag left off), false when it is to single-step.
bool line_run_try(EngineState* state, ThreadRecord* thread, u64 address) REQUIRES(state->breakpoint_byte_lock);
// Takes every planted int3 back (the step ended or was called off). Callers hold breakpoint_byte_lock.
void line_run_release(EngineState* state) REQUIRES(state->breakpoint_byte_lock);
// The planted point at an address, or null.
LineRunPoint* line_run_point_at(EngineState* state, u64 address);
// An int3 of a point was hit. Sets *handled when the plan answers for it: 1 when the step ended there
// (kind 1 posted), 0 when the thread runs on. Unhandled (a breakpoint of the user's on the same byte
// acts): the caller goes on as for any breakpoint.
u8 line_run_on_hit(EngineState* state, ThreadRecord* thread, u64 address, bool* handled)
    REQUIRES(state->breakpoint_byte_lock);
// A single step of the step's thread: true when it is no step position (the thread runs free and the
// step was a put-back byte's), so that the thread just runs on.
bool line_run_passes_single_step(EngineState* state, ThreadRecord* thread);

#pragma once
// Code breakpoints: resolution of addresses, functions and source lines into locations, the
// one-shot breakpoint of stepping and run-to, and the hits of both.
#include "engine/state/engine_state.h"
#include "foundation/result_codes.h"

constexpr u8 kBreakpointByte = 0xCC;

// Each resolver takes the caller's record slot: null for a new breakpoint (the new record is
// stored there), or a pending record to fill. With *run_to set no location is made: the one-shot
// breakpoint goes to the resolved address instead, and an unresolved one leaves no record.
u32 bp_resolve_address(EngineState* state, u64 address, u8* run_to, BreakpointLocation** record,
                       BreakpointLocation** out_existing);
u32 bp_resolve_function(EngineState* state, const char* name, u32 overload_key, u8* run_to,
                        BreakpointLocation** record, BreakpointLocation** out_existing);
u32 bp_resolve_file_line(EngineState* state, const char* path, u32 line, u8* run_to, BreakpointLocation** record,
                         BreakpointLocation** out_existing);
u32 bp_bind_location(EngineState* state, ModuleRecord* module, u32 section_index, u32 offset,
                     const SourceLocation* source, u32 overload_key, u8* run_to, BreakpointLocation** record,
                     BreakpointLocation** out_existing);

// Where the engine keeps the program's own byte at an address that one of its breakpoints covers
// (a bound location, the one-shot breakpoint, a repeated string instruction's resume byte), and
// whether the target holds the 0xCC there right now.
struct SavedByteRef {
    u8* saved;          // null when no breakpoint of the engine covers the address
    u8 int3_in_target;  // 0 while the real byte is put back for a thread's step over it
};
SavedByteRef bp_saved_byte_at(EngineState* state, u64 address);

// The bound location at an address, or null.
BreakpointLocation* bp_find_at_address(EngineState* state, u64 address);
// True when the location is in the active list.
bool bp_is_active(EngineState* state, const BreakpointLocation* location);

bool bp_set_temp_breakpoint(EngineState* state, u64 address, u64 expected_stack_pointer);
// Drops the one-shot breakpoint and ends any step in progress.
void bp_clear_temp_breakpoint(EngineState* state);
// Ends the step in progress, leaving the one-shot breakpoint as it is.
void bp_clear_step_state(EngineState* state);

// The thread is to execute the real instruction under the location at address: the byte goes
// back, the thread single-steps, and the other threads wait until its step has put the 0xCC back.
// Called with breakpoint_byte_lock held.
void bp_begin_rearm(EngineState* state, ThreadRecord* thread, u64 address);
// The thread's single step after bp_begin_rearm; true when the thread had a re-arm pending. Called
// with breakpoint_byte_lock held.
bool bp_finish_rearm(EngineState* state, ThreadRecord* thread);
// The thread runs a repeated string instruction whose breakpoint byte is put back: the re-arm
// waits for the breakpoint event at the address after it (planted here unless a 0xCC is there).
void bp_plant_rearm_resume(EngineState* state, ThreadRecord* thread, u64 after);
// Releases the threads held for a re-arm (any thread).
void bp_release_held_threads(EngineState* state);
// Holds a thread that has just started when another thread is stepping over a put-back byte.
void bp_hold_new_thread(EngineState* state, ThreadRecord* thread);

// Evaluates a breakpoint condition at a hit (debug thread); true = stop, also when it cannot be
// evaluated. The condition is read from its slot under the lock that its replacement takes. The
// error text (256 bytes) is empty when nothing failed.
bool bp_condition_says_stop(EngineState* state, ThreadRecord* thread, ExprNode* const* condition_slot,
                            ConditionScope* scope,
                            u32* hit_count, char* error_text);

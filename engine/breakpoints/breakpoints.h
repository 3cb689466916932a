#pragma once
// Code breakpoints: resolution of addresses, functions and source lines into locations, the
// one-shot breakpoint of stepping and run-to, and the hits of both.
#include "engine/state/engine_state.h"
#include "foundation/result_codes.h"

constexpr u8 kBreakpointByte = 0xCC;

// Each resolver takes the caller's record slot: null for a new breakpoint (the new record is
// stored there), or a pending record to fill. With *run_to set no location is made: the one-shot
// breakpoint goes to the resolved address instead, and an unresolved one leaves no record. The
// caller holds breakpoint_byte_lock: a location is set whole against any hit being handled.
u32 bp_resolve_address(EngineState* state, u64 address, u8* run_to, BreakpointLocation** record,
                       BreakpointLocation** out_existing) REQUIRES(state->breakpoint_byte_lock);
u32 bp_resolve_function(EngineState* state, const char* name, u32 overload_key, u8* run_to,
                        BreakpointLocation** record, BreakpointLocation** out_existing)
    REQUIRES(state->breakpoint_byte_lock);
u32 bp_resolve_file_line(EngineState* state, const char* path, u32 line, u8* run_to, BreakpointLocation** record,
                         BreakpointLocation** out_existing) REQUIRES(state->breakpoint_byte_lock);
u32 bp_bind_location(EngineState* state, ModuleRecord* module, u32 section_index, u32 offset,
                     const SourceLocation* source, u32 overload_key, u8* run_to, BreakpointLocation** record,
                     BreakpointLocation** out_existing) REQUIRES(state->breakpoint_byte_lock);
// bp_delete_location for a caller that holds breakpoint_byte_lock.
void bp_delete_location_held(EngineState* state, BreakpointLocation* location) REQUIRES(state->breakpoint_byte_lock);

// Where the engine keeps the program's own byte at an address that one of its breakpoints covers
// (a bound location, the one-shot breakpoint, a repeated string instruction's resume byte), and
// whether the target holds the 0xCC there right now.
struct SavedByteRef {
    u8* saved;          // null when no breakpoint of the engine covers the address
    u8 int3_in_target;  // 0 while the real byte is put back for a thread's step over it
};
SavedByteRef bp_saved_byte_at(EngineState* state, u64 address);

// Records that the engine's 0xCC at the address went back for good (callers hold
// breakpoint_byte_lock, so that a hit handled under it sees the byte and the record agree).
void bp_note_released(EngineState* state, u64 address);
// The thread runs on from one of its debug events (or starts): only bytes taken back from now on
// can have been executed by it before they went back.
void bp_note_ran_on(EngineState* state, ThreadRecord* thread);
// True when an 0xCC of the engine at the address went back after the thread last ran on, so that
// its breakpoint exception there may come from that byte. Should more have gone back since than are
// kept, true when the target no longer holds an 0xCC there.
bool bp_released_since(EngineState* state, const ThreadRecord* thread, u64 address);

// The bound location at an address, or null.
BreakpointLocation* bp_find_at_address(EngineState* state, u64 address);
// True when the location is in the active list.
bool bp_is_active(EngineState* state, const BreakpointLocation* location);

// Places the one-shot breakpoint; false when it cannot go there (unreadable, an 0xCC already, a
// location of the user's there).
bool bp_set_temp_breakpoint(EngineState* state, u64 address, u64 expected_stack_pointer);
// Drops the one-shot breakpoint: its byte goes back (unless a location took it over) and is put on
// record as taken back.
void bp_release_one_shot(EngineState* state) REQUIRES(state->breakpoint_byte_lock);
// Drops the one-shot breakpoint and ends any step in progress.
void bp_clear_temp_breakpoint(EngineState* state) REQUIRES(state->breakpoint_byte_lock);
// Ends the step in progress, leaving the one-shot breakpoint as it is.
void bp_clear_step_state(EngineState* state) REQUIRES(state->breakpoint_byte_lock);

// Sets the address whose put-back byte the thread steps over (0: none), counting the threads that have one.
void bp_set_rearm_address(EngineState* state, ThreadRecord* thread, u64 address) REQUIRES(state->breakpoint_byte_lock);
// The thread is to execute the real instruction under the location at address: the byte goes
// back, the thread single-steps, and the other threads wait until its step has put the 0xCC back.
void bp_begin_rearm(EngineState* state, ThreadRecord* thread, u64 address) REQUIRES(state->breakpoint_byte_lock);
// As a stop is left: a thread that is to step over a put-back byte (set at the stop's hit, where the
// other threads were not held yet) runs alone, the others held until its step is done.
void bp_hold_for_resume(EngineState* state);
// The thread's single step after bp_begin_rearm; true when the thread had a re-arm pending.
bool bp_finish_rearm(EngineState* state, ThreadRecord* thread) REQUIRES(state->breakpoint_byte_lock);
// A step over a put-back byte ended or was called off: the threads held for it run again, unless
// another thread still has such a step to make, which then runs alone.
void bp_hand_hold_on(EngineState* state) REQUIRES(state->breakpoint_byte_lock);
// The thread runs a repeated string instruction whose breakpoint byte is put back: the re-arm
// waits for the breakpoint event at the address after it (planted here unless a 0xCC is there).
void bp_plant_rearm_resume(EngineState* state, ThreadRecord* thread, u64 after);
// Releases the threads held for a re-arm (any thread).
void bp_release_held_threads(EngineState* state);
// Holds a thread that has just started when another thread is stepping over a put-back byte.
void bp_hold_new_thread(EngineState* state, ThreadRecord* thread);
// A breakpoint exception of the thread that the engine does not stop at (the run is ending, or the
// engine holds the thread): when its int3 was one of the engine's, the thread goes back onto the
// instruction under it, so that it runs the program's instruction (or meets the 0xCC again).
void bp_pass_hit(EngineState* state, ThreadRecord* thread, u64 address);

// Evaluates a breakpoint condition at a hit (debug thread); true = stop, also when it cannot be
// evaluated. The condition is read from its slot under the lock that its replacement takes. The
// error text (256 bytes) is empty when nothing failed.
bool bp_condition_says_stop(EngineState* state, ThreadRecord* thread, ExprNode* const* condition_slot,
                            ConditionScope* scope,
                            u32* hit_count, char* error_text);

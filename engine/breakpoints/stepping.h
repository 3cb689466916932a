#pragma once
// Stepping by line and by instruction, over and into calls, and out of the function.
#include "engine/disasm/disasm_decoder.h"
#include "engine/state/engine_state.h"

// 37 without a current thread, else 0 (UI thread, target stopped).
u32 step_begin(EngineState* state, u8 over, u8 by_instruction);
// 37 without a current thread or a readable return address, else 0.
u32 step_out_begin(EngineState* state);
// A step over by line reached an address; 1 = the step ended (kind 1 posted).
u8 step_line_continue(EngineState* state, u64 address) REQUIRES(state->breakpoint_byte_lock);
// A step into reached an address (a single step, or the one-shot breakpoint after a repeated
// string instruction); 1 = the step ended.
u8 step_into_continue(EngineState* state, ThreadRecord* thread, u64 address)
    REQUIRES(state->breakpoint_byte_lock);
// True for a call or a repeated string instruction; the length is output whenever it decodes.
bool step_is_call_or_rep(MemoryView* view, u64 address, u32* out_length);
// True for a string instruction under a repeat prefix.
bool step_is_rep_string_instruction(const ZydisDecodedInstruction* instruction);

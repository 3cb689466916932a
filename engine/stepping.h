#pragma once
// Stepping by line and by instruction, over and into calls, and out of the function.
#include "engine/disasm_decoder.h"
#include "engine/engine_state.h"

// 37 without a current thread, else 0 (UI thread, target stopped).
u32 step_begin(EngineState* state, u8 over, u8 by_instruction);
// 37 without a current thread or a readable return address, else 0.
u32 step_out_begin(EngineState* state);
// A step over by line reached an address; 1 = the step ended (kind 1 posted).
u8 step_line_continue(EngineState* state, u64 address);
// True for a call or a repeated string instruction; the length is output whenever it decodes.
// A step into reached an address (a single step, or the one-shot breakpoint after a repeated
// string instruction); 1 = the step ended.
u8 step_into_continue(EngineState* state, ThreadRecord* thread, u64 address);
bool step_is_call_or_rep(MemoryView* view, u64 address, u32* out_length);
bool step_is_rep_string_instruction(const ZydisDecodedInstruction* instruction);

// The step requests of the engine interface: while running they do nothing and return 0.
u32 engine_step_over_by_line(EngineState* state);
u32 engine_step_over_by_instruction(EngineState* state);
u32 engine_step_into_by_line(EngineState* state);
u32 engine_step_into_by_instruction(EngineState* state);
u32 engine_step_out(EngineState* state);

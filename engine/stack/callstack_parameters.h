#pragma once
// A frame's parameters for the call-stack snapshot: found by the evaluator, as a name of that frame
// is, so the Call Stack shows what an expression at the frame shows.
#include "engine/state/engine_state.h"
#include "expr/name_resolution.h"

// Fills out[0 .. count) with the parameters of the thread's frame `frame_index` at the stop, in
// record order. Returns how many were found; the rest are not located.
u32 callstack_frame_parameters(EngineState* state, ThreadRecord* thread, u32 frame_index, FrameParameterValue* out,
                               u32 count);
// Writes the value records of a parameter into [out, out + capacity): its value, the text of a value
// that has no place at the instruction, or for a parameter that was not located (null) or has no
// value to show one bare kind-0 header. Returns the bytes written; *out_full is set when the records
// were cut at the end of the space.
u64 callstack_write_parameter_value(EngineState* state, const ExprValue* value, u8* out, u64 capacity, bool* out_full);

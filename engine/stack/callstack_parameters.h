#pragma once
// Where a frame's parameters live, from its procedure's symbol records, and their values as value
// records.
#include "engine/state/engine_state.h"

// A parameter that cannot be located has no name, type 0 and address 0.
struct FrameParameter {
    const char* name;
    u32 type_index;
    u64 address;
};

// Records walked inside one procedure before the walk gives up on finding its end.
constexpr u32 kProcedureRecordWalkLimit = 0x10000;

// Fills out[0 .. count) with the frame's parameters in order: the procedure's S_REGREL32 records,
// then its S_LOCAL records flagged as parameters; those left over stay unlocated.
void callstack_locate_parameters(const StackFrame* frame, FrameParameter* out, u32 count);
// Writes the value records of a parameter into [out, out + capacity): its value, or for a parameter
// that was not located (or whose type writes nothing) one bare kind-0 header. Returns the bytes
// written; *out_full is set when the records were cut at the end of the space.
u64 callstack_write_parameter_value(EngineState* state, ModuleRecord* module, const FrameParameter* parameter,
                                    u8* out, u64 capacity, bool* out_full);

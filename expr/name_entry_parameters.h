#pragma once
// Parameters at their procedure's first instruction: the prologue has not stored them yet, so the
// places the debug records give are not theirs; the calling convention says where they are.
#include "expr/name_resolution.h"

struct EntryParameterPlace {
    bool in_register;
    u32 cv_register; // when in_register
    u64 address;     // the stack slot otherwise
    bool by_address; // the register or slot holds the object's address (a large aggregate)
};

// False when the frame is not the innermost one at its procedure's first instruction, or when the
// parameter (an S_LOCAL record of the procedure) has no place there that a value can be read from.
bool eval_entry_parameter_place(const EvalFrame* frame, const u8* local_record, EntryParameterPlace* out);

#pragma once
// One frame of a thread's call stack, symbolized with its module, procedure, scope and line.
#include "expr/eval_target.h"
#include "foundation/types.h"

struct ModuleRecord;
struct ProcedureEntry;

struct StackFrame {
    u64 instruction_pointer; // the entry after the last frame holds 0
    u64 stack_pointer;
    u64 frame_pointer;       // RBP
    u64 r13;
    ModuleRecord* module;
    ProcedureEntry* procedure;
    const void* scope;       // the procedure entry or the innermost block entry containing the address
    u32 line;                // for a collapsed placeholder: the frames it stands for
    u8 collapsed;
    // The unwound registers that calls preserve: what they hold in this frame (caller frames).
    PreservedRegisters preserved;
};

constexpr u32 kMaxStackFrames = 1024;

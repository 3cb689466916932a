#pragma once
// What an evaluation asks of the debugged process beyond its memory (a MemoryView) and its modules
// (the module list): the registers and call stack of a thread, the process's id and open handles,
// and the pool that named-value lists are taken from. The engine fills one per run with functions
// over its own records; an evaluation without a target sees no threads and no process.
#include <windows.h>

#include "foundation/types.h"

struct ModuleRecord;
struct NamedValuePool;
struct ProcedureEntry;
// The engine's thread record: evaluations only hand it back to the hooks and keep it in the values
// of vector registers, whose bytes the engine reads later.
struct ThreadRecord;

// The register context of one stop and its extended-state areas (null when absent).
struct RegisterAreas {
    CONTEXT* context;
    void* sse;
    void* avx;
    void* avx512_upper_zmm;
    void* avx512_zmm16_31;
    void* opmask;
};

// What the registers that calls preserve hold in a caller's frame, as unwinding restored them (RSP,
// RBP and R13 are the frame's own fields). The registers a call may change are not known there.
struct PreservedRegisters {
    u64 rbx;
    u64 rsi;
    u64 rdi;
    u64 r12;
    u64 r14;
    u64 r15;
    // XMM6 to XMM15, the low 8 bytes each: a variable is never read from more of a vector register.
    u64 xmm_low[10];
};

// One frame of a thread's call stack as the stop built it.
struct EvalStackFrame {
    u64 instruction_pointer;
    u64 stack_pointer;
    u64 frame_pointer; // RBP
    u64 r13;
    ModuleRecord* module;
    ProcedureEntry* procedure;
    const void* scope; // the procedure entry or the innermost block entry holding the address; may be null
    PreservedRegisters preserved; // caller frames only (index > 0)
};

// What the evaluator reads of a thread besides its registers and frames.
struct EvalThreadFacts {
    u32 id;
    u64 teb_address;
    u32 selected_frame; // frame numbers of expressions count from it
    u32 frame_count;    // frames of the call stack built at the stop; 0 before one is built
};

struct EvalTarget {
    void* user; // handed to every hook
    // The thread's registers of the current stop, fetched on first use; false when it has none.
    bool (*thread_registers)(void* user, ThreadRecord* thread, RegisterAreas* out);
    // The thread's id, TEB address, selected frame and call-stack length.
    void (*thread_facts)(void* user, ThreadRecord* thread, EvalThreadFacts* out);
    // Frame `index` of the thread's call stack; false beyond it.
    bool (*thread_frame)(void* user, ThreadRecord* thread, u32 index, EvalStackFrame* out);
    // The process's id; false without a process.
    bool (*process_id)(void* user, u32* out);
    // The count of the process's open handles; false when it cannot be asked.
    bool (*process_handle_count)(void* user, u32* out);
    // Named-value lists come from here; null: an evaluation makes none.
    NamedValuePool* named_values;
};

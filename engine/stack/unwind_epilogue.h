#pragma once
// Recognising a version-1 epilogue from the instruction bytes at the instruction pointer, and
// emulating it.
#include "engine/stack/unwind.h"

constexpr u32 kUnwindMaxEpiloguePops = 32;

enum UnwindStackAdjust : u8 {
    kUnwindAdjustNone = 0,
    kUnwindAdjustAdd = 1,  // add rsp, imm
    kUnwindAdjustLea = 2,  // lea rsp, [frame register + disp]
};

struct UnwindEpilogue {
    u8 adjust;
    i64 amount; // the immediate or the displacement
    u32 pop_count;
    u8 pops[kUnwindMaxEpiloguePops];
    u16 return_release; // ret imm16 releases that many bytes after the return address
};

// True when the bytes at the reader's address are an epilogue of the function; fills out.
bool unwind_recognise_epilogue(EngineState* state, UnwindCodeReader* reader, u64 image_base,
                               const RUNTIME_FUNCTION* function_entry, u32 frame_register, bool chained,
                               UnwindEpilogue* out);
// Runs the epilogue on the context: the adjustment, the pops, then the return address.
void unwind_emulate_epilogue(MemoryView* view, const UnwindEpilogue* epilogue, u32 frame_register,
                             CONTEXT* context, UnwindContextPointers* context_pointers);

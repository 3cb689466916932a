#pragma once
// Per-thread arena for temporaries whose lifetime is one scope. Memory is recycled when the
// outermost scope closes, so it is not zero-filled.
#include "foundation/arena.h"

struct ScratchArena {
    u32 depth;
    ArenaBlock* newest;
};

void scratch_begin();
// n bytes valid until the outermost open scope ends; null when the system refuses memory.
void* scratch_alloc(u64 n);
void scratch_end();
// The calling thread's scratch arena (tests and diagnostics look at its blocks).
const ScratchArena* scratch_current();

// Opens a scratch scope for the lifetime of a block.
struct ScratchScope {
    ScratchScope() { scratch_begin(); }
    ~ScratchScope() { scratch_end(); }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;
};

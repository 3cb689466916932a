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

// Scratch memory for count records of T, aligned for T (scratch allocations are not); null when the
// system refuses memory or the size would overflow.
template <typename T>
T* scratch_array(u64 count) {
    if (count > (~0ull >> 1) / sizeof(T)) return nullptr;
    u8* p = static_cast<u8*>(scratch_alloc(sizeof(T) * (count ? count : 1) + alignof(T)));
    if (!p) return nullptr;
    u64 pad = (alignof(T) - (reinterpret_cast<u64>(p) & (alignof(T) - 1))) & (alignof(T) - 1);
    return reinterpret_cast<T*>(p + pad);
}

#pragma once
// Bump allocation over a chain of system blocks; memory is zero-filled and freed only as a whole.
#include "foundation/types.h"

// Header in the first 32 bytes of every block.
struct ArenaBlock {
    u8* base;             // the block's own address
    u64 used;             // bytes in use, header included
    u64 size;             // total bytes, header included
    ArenaBlock* previous; // the block that was newest before this one
};
static_assert(sizeof(ArenaBlock) == 32, "arena block header is 32 bytes");

constexpr u64 kArenaBlockHeader = 32;
constexpr u64 kArenaMinBlock = 8ull * 1024 * 1024;

struct Arena {
    ArenaBlock* newest; // null: empty
    ArenaBlock* fixed;  // caller-supplied first block, never given to the system; may be null
};

// A new zero-filled system block of `size` bytes with its header written; null when refused.
ArenaBlock* arena_block_create(u64 size, ArenaBlock* previous);

void arena_init(Arena* arena);
// Starts the arena on a caller-owned buffer (at least 64 bytes); blocks beyond it come from the system.
void arena_init_fixed(Arena* arena, void* buffer, u64 size);
// n bytes, zero-filled, placed right after the previous allocation. Null when the system refuses memory.
void* arena_alloc(Arena* arena, u64 n);
// As arena_alloc, with the start aligned to `align` (a power of two) for records that need it.
void* arena_alloc_aligned(Arena* arena, u64 n, u64 align);
// Copies a NUL-terminated string (or its first n bytes) into the arena.
char* arena_strdup(Arena* arena, const char* s);
char* arena_strndup(Arena* arena, const char* s, u64 n);
// Returns every system block; a fixed first block is kept, cleared, as the only block.
void arena_release(Arena* arena);

template <typename T>
T* arena_push(Arena* arena, u64 count = 1) {
    return static_cast<T*>(arena_alloc_aligned(arena, sizeof(T) * count, alignof(T)));
}

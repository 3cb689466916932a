/*
 * Hands out memory by bumping an offset in the newest block of a chain. When that block cannot
 * hold a request, a VirtualAlloc block of at least kArenaMinBlock bytes is linked in front, and
 * its previous field names the old block. An optional caller-supplied fixed block stays at the
 * bottom of the chain: release clears it instead of freeing it. Aligned requests either pad the
 * newest block or size a new block with room for the pad, then defer to arena_alloc.
 */
#include "foundation/arena.h"

#include <string.h>
#include <windows.h>

void arena_init(Arena* arena) {
    arena->newest = nullptr;
    arena->fixed = nullptr;
}

void arena_init_fixed(Arena* arena, void* buffer, u64 size) {
    arena_init(arena);
    // A null buffer, or one smaller than two headers (64 bytes), leaves the arena empty, so the
    // first allocation goes to the system.
    if (!buffer || size < 2 * kArenaBlockHeader) return;
    memset(buffer, 0, size);
    ArenaBlock* block = static_cast<ArenaBlock*>(buffer);
    block->base = static_cast<u8*>(buffer);
    block->used = kArenaBlockHeader;
    block->size = size;
    block->previous = nullptr;
    arena->newest = block;
    arena->fixed = block;
}

ArenaBlock* arena_block_create(u64 size, ArenaBlock* previous) {
    void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!memory) return nullptr;
    ArenaBlock* block = static_cast<ArenaBlock*>(memory);
    block->base = static_cast<u8*>(memory);
    block->used = kArenaBlockHeader;
    block->size = size;
    block->previous = previous;
    return block;
}

static ArenaBlock* arena_new_block(Arena* arena, u64 n) {
    // Refuses an n so large that adding the header, with a page to spare, would wrap u64.
    if (n > ~0ull - kArenaBlockHeader - 4096) return nullptr;
    u64 size = n + kArenaBlockHeader;
    if (size < kArenaMinBlock) size = kArenaMinBlock;
    ArenaBlock* block = arena_block_create(size, arena->newest);
    if (block) arena->newest = block;
    return block;
}

void* arena_alloc(Arena* arena, u64 n) {
    ArenaBlock* block = arena->newest;
    // A request larger than what remains starts a new block, and the old block's unused tail is
    // never used again.
    if (!block || n > block->size - block->used) {
        block = arena_new_block(arena, n);
        if (!block) return nullptr;
    }
    void* result = block->base + block->used;
    block->used += n;
    return result;
}

void* arena_alloc_aligned(Arena* arena, u64 n, u64 align) {
    if (align <= 1) return arena_alloc(arena, n);
    ArenaBlock* block = arena->newest;
    if (block) {
        // Bytes to skip to the next multiple of align. Address 0x1028 with align 16 gives (16 - 8)
        // & 15 = 8; an address that is already aligned gives 0.
        u64 pad = (align - (reinterpret_cast<u64>(block->base + block->used) & (align - 1))) & (align - 1);
        // Checked in two steps so that pad + n cannot overflow.
        if (pad <= block->size - block->used && n <= block->size - block->used - pad) {
            block->used += pad;
            return arena_alloc(arena, n);
        }
    }
    // A fresh block starts page-aligned, so its first allocation after the header only needs
    // the header rounded up to the alignment.
    u64 pad = align > kArenaBlockHeader ? align - kArenaBlockHeader : 0;
    if (n > ~0ull - pad - 8192) return nullptr;
    block = arena_new_block(arena, n + pad);
    if (!block) return nullptr;
    u64 skip = (align - (reinterpret_cast<u64>(block->base + block->used) & (align - 1))) & (align - 1);
    block->used += skip;
    return arena_alloc(arena, n);
}

char* arena_strndup(Arena* arena, const char* s, u64 n) {
    char* copy = static_cast<char*>(arena_alloc(arena, n + 1));
    if (!copy) return nullptr;
    if (n) memcpy(copy, s, n);
    copy[n] = 0;
    return copy;
}

char* arena_strdup(Arena* arena, const char* s) {
    return arena_strndup(arena, s, s ? strlen(s) : 0);
}

void arena_release(Arena* arena) {
    ArenaBlock* block = arena->newest;
    while (block && block != arena->fixed) {
        ArenaBlock* previous = block->previous;
        VirtualFree(block->base, 0, MEM_RELEASE);
        block = previous;
    }
    arena->newest = nullptr;
    if (arena->fixed) {
        // Later allocations rely on zero-filled memory, so clear what the fixed block handed out.
        ArenaBlock* fixed = arena->fixed;
        memset(fixed->base + kArenaBlockHeader, 0, fixed->used - kArenaBlockHeader);
        fixed->used = kArenaBlockHeader;
        fixed->previous = nullptr;
        arena->newest = fixed;
    }
}

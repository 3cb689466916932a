/*
 * Keeps one chain of blocks per thread. Allocations bump inside the newest block or chain a new
 * one, and only the outermost scratch_end recycles, folding several blocks into one.
 */
#include "foundation/scratch_arena.h"

#include <windows.h>

static thread_local ScratchArena t_scratch;

static constexpr u64 kPage = 4096;

void scratch_begin() { t_scratch.depth++; }

const ScratchArena* scratch_current() { return &t_scratch; }

void* scratch_alloc(u64 n) {
    ArenaBlock* block = t_scratch.newest;
    if (!block || n > block->size - block->used) {
        // Keeps the page rounding below from wrapping; too large a request gets null.
        if (n > ~0ull - kArenaBlockHeader - kPage) return nullptr;
        // The header plus n, rounded up to whole pages.
        u64 size = (n + kArenaBlockHeader + kPage - 1) & ~(kPage - 1);
        block = arena_block_create(size, t_scratch.newest);
        if (!block) return nullptr;
        t_scratch.newest = block;
    }
    void* result = block->base + block->used;
    block->used += n;
    return result;
}

void scratch_end() {
    if (t_scratch.depth == 0) return;
    // Inner scopes free nothing, and an unmatched end is ignored.
    if (--t_scratch.depth != 0) return;
    ArenaBlock* newest = t_scratch.newest;
    if (!newest) return;
    if (!newest->previous) {
        // With a single block, used returns to the header, so the next scope reuses its bytes
        // unzeroed.
        newest->used = kArenaBlockHeader;
        return;
    }
    // Several blocks: replace them by one that holds as much as this scope used.
    u64 count = 0, sum = 0;
    for (ArenaBlock* b = newest; b; b = b->previous) {
        count++;
        sum += b->size;
    }
    for (ArenaBlock* b = newest; b;) {
        ArenaBlock* previous = b->previous;
        VirtualFree(b->base, 0, MEM_RELEASE);
        b = previous;
    }
    // Only one header is kept: blocks of 4096 and 8192 bytes with header H give 12288 - H, rounded
    // up to 12288.
    u64 size = (sum - kArenaBlockHeader * (count - 1) + kPage - 1) & ~(kPage - 1);
    t_scratch.newest = arena_block_create(size, nullptr);
}

/*
 * Tests an arena that hands out memory from a chain of blocks, each starting with a 32-byte header
 * that sits at the block's own base, so a block's first allocation lands at base + 32 and `used`
 * counts the header. Blocks link from `newest` back through `previous`. Allocations are packed and
 * zero-filled. A request that does not fit starts a new block. Release frees every allocated block
 * but keeps a fixed first block, resetting it to hold only its header.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include "foundation/arena.h"

namespace {

// Counts blocks by walking from the newest block back through `previous` until null.
u64 block_count(const Arena& arena) {
    u64 n = 0;
    for (ArenaBlock* b = arena.newest; b; b = b->previous) n++;
    return n;
}

TEST(Arena, FirstAllocationMakesMinimumBlockAndPacksAllocations) {
    Arena arena;
    arena_init(&arena);
    EXPECT_EQ(arena.newest, nullptr);
    u8* a = static_cast<u8*>(arena_alloc(&arena, 3));
    u8* b = static_cast<u8*>(arena_alloc(&arena, 5));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b, a + 3) << "no alignment is applied between allocations";
    EXPECT_EQ(arena.newest->size, kArenaMinBlock);
    // 32 header bytes plus the 3-byte and 5-byte allocations make 40.
    EXPECT_EQ(arena.newest->used, 32u + 8u);
    EXPECT_EQ(arena.newest->base, reinterpret_cast<u8*>(arena.newest));
    EXPECT_EQ(a, arena.newest->base + 32);
    arena_release(&arena);
    EXPECT_EQ(arena.newest, nullptr);
}

TEST(Arena, ExactTailIsUsedAndOneByteMoreChainsANewBlock) {
    Arena arena;
    arena_init(&arena);
    arena_alloc(&arena, 100);
    ArenaBlock* first = arena.newest;
    // What remains of the first block after its header and the 100-byte allocation; asking for
    // exactly this must still fit.
    u64 tail = first->size - first->used;
    u8* t = static_cast<u8*>(arena_alloc(&arena, tail));
    EXPECT_EQ(arena.newest, first);
    EXPECT_EQ(t + tail, first->base + first->size);
    EXPECT_EQ(first->used, first->size);

    // The block is now full, so even one byte chains a new block; it lands right after that
    // block's header.
    u8* next = static_cast<u8*>(arena_alloc(&arena, 1));
    EXPECT_NE(arena.newest, first);
    EXPECT_EQ(arena.newest->previous, first);
    EXPECT_EQ(next, arena.newest->base + 32);
    EXPECT_EQ(block_count(arena), 2u);

    // A block whose tail is one byte short is abandoned, not split.
    arena_alloc(&arena, arena.newest->size - arena.newest->used - 1);
    ArenaBlock* second = arena.newest;
    // Two bytes cannot fit in the one byte left, so a third block starts and the second keeps its
    // unused byte.
    arena_alloc(&arena, 2);
    EXPECT_EQ(arena.newest->previous, second);
    EXPECT_EQ(second->used, second->size - 1);
    arena_release(&arena);
}

TEST(Arena, LargeAllocationGetsABlockOfItsOwnSize) {
    Arena arena;
    arena_init(&arena);
    const u64 n = 20ull * 1024 * 1024;
    u8* p = static_cast<u8*>(arena_alloc(&arena, n));
    ASSERT_NE(p, nullptr);
    // A request bigger than the minimum block gets a block of exactly the request plus its 32-byte
    // header.
    EXPECT_EQ(arena.newest->size, n + 32);
    EXPECT_EQ(arena.newest->used, n + 32);
    p[n - 1] = 1; // the whole range is writable
    arena_release(&arena);
}

TEST(Arena, MemoryIsZeroFilledAndReleaseReturnsEveryBlock) {
    Arena arena;
    arena_init(&arena);
    for (int i = 0; i < 3; i++) {
        u8* p = static_cast<u8*>(arena_alloc(&arena, 5 * 1024 * 1024));
        ASSERT_NE(p, nullptr);
        // Reads one byte per 4096-byte page of the fresh block.
        for (u64 j = 0; j < 5 * 1024 * 1024; j += 4096) ASSERT_EQ(p[j], 0);
        memset(p, 0xAB, 5 * 1024 * 1024);
    }
    EXPECT_EQ(block_count(arena), 3u);
    MEMORY_BASIC_INFORMATION info;
    ArenaBlock* oldest = arena.newest->previous->previous;
    // The base is saved first because the header that holds it is freed by the release.
    void* oldest_base = oldest->base;
    arena_release(&arena);
    EXPECT_EQ(arena.newest, nullptr);
    ASSERT_NE(VirtualQuery(oldest_base, &info, sizeof(info)), 0u);
    // The oldest block's pages read back as MEM_FREE after release.
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_FREE));
}

TEST(Arena, AlignedAllocationsStartOnTheirBoundary) {
    Arena arena;
    arena_init(&arena);
    arena_alloc(&arena, 3);
    for (u64 align : {8u, 16u, 64u}) {
        void* p = arena_alloc_aligned(&arena, 24, align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<u64>(p) % align, 0u) << align;
        arena_alloc(&arena, 1);
    }
    // An aligned request that overflows the block lands aligned in the next one.
    arena_alloc(&arena, arena.newest->size - arena.newest->used - 10);
    void* q = arena_alloc_aligned(&arena, 64, 64);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<u64>(q) % 64, 0u);
    EXPECT_NE(arena.newest->previous, nullptr);
    arena_release(&arena);
}

TEST(Arena, FixedFirstBlockIsUsedFirstAndKeptByRelease) {
    alignas(16) static u8 buffer[32 * 1024];
    // The 0xCD fill lets the zero checks below show that the arena clears the fixed buffer itself.
    memset(buffer, 0xCD, sizeof(buffer));
    Arena arena;
    arena_init_fixed(&arena, buffer, sizeof(buffer));
    u8* a = static_cast<u8*>(arena_alloc(&arena, 1000));
    EXPECT_EQ(a, buffer + 32);
    EXPECT_EQ(a[999], 0) << "the fixed block is zero-filled too";
    a[0] = 7;
    u8* big = static_cast<u8*>(arena_alloc(&arena, 64 * 1024));
    ASSERT_NE(big, nullptr);
    // 64 KiB is more than the 32 KiB buffer holds, so it goes to a block outside the buffer,
    // chained after it.
    EXPECT_TRUE(big < buffer || big >= buffer + sizeof(buffer));
    EXPECT_EQ(arena.newest->previous, reinterpret_cast<ArenaBlock*>(buffer));

    arena_release(&arena);
    EXPECT_EQ(arena.newest, reinterpret_cast<ArenaBlock*>(buffer));
    // The fixed block survives release with only its header counted as used.
    EXPECT_EQ(arena.newest->used, 32u);
    u8* again = static_cast<u8*>(arena_alloc(&arena, 16));
    EXPECT_EQ(again, buffer + 32);
    // The buffer held 0xCD and a written 7 here, so a zero shows that reused memory is cleared
    // again.
    EXPECT_EQ(again[0], 0) << "memory handed out again must be zero-filled";
}

TEST(Arena, HugeRequestFailsWithNullInsteadOfWrapping) {
    Arena arena;
    arena_init(&arena);
    // Adding the header or the alignment to these sizes would overflow u64; each is refused with
    // null, and the arena still serves the 8-byte request below.
    EXPECT_EQ(arena_alloc(&arena, ~0ull - 8), nullptr);
    EXPECT_EQ(arena_alloc(&arena, 1ull << 60), nullptr);
    EXPECT_EQ(arena_alloc_aligned(&arena, ~0ull - 40, 64), nullptr);
    EXPECT_NE(arena_alloc(&arena, 8), nullptr);
    arena_release(&arena);
}

TEST(Arena, StrdupCopiesWithTerminator) {
    Arena arena;
    arena_init(&arena);
    char* s = arena_strdup(&arena, "Z:\\src\\main.c");
    EXPECT_STREQ(s, "Z:\\src\\main.c");
    char* t = arena_strndup(&arena, "abcdef", 3);
    EXPECT_STREQ(t, "abc");
    arena_release(&arena);
}

} // namespace

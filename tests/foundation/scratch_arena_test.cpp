/*
 * Exercises the per-thread scratch arena. scratch_begin and scratch_end nest scopes counted by
 * depth, and scratch_alloc carves from the newest block, which chains to older blocks through
 * previous. Each block is a whole number of 4096-byte pages covering a 32-byte header plus the
 * request. When the outermost scope ends, the chain is replaced by one emptied block as large as
 * all of them together, so the next scope of the same size needs no new block. Each test runs on
 * its own thread so that it starts from an empty arena.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/scratch_arena.h"

namespace {

// Counts the calling thread's blocks from newest to oldest and, if asked, sums their sizes.
u64 scratch_blocks(u64* total_size) {
    u64 n = 0, sum = 0;
    for (ArenaBlock* b = scratch_current()->newest; b; b = b->previous) {
        n++;
        sum += b->size;
    }
    if (total_size) *total_size = sum;
    return n;
}

// Each case runs on a fresh thread so it starts with an empty scratch arena.
template <typename F>
void on_new_thread(F f) {
    std::thread t(f);
    t.join();
}

TEST(ScratchArena, BlocksAreWholePagesAroundTheRequest) {
    on_new_thread([] {
        EXPECT_EQ(scratch_current()->newest, nullptr);
        scratch_begin();
        void* p = scratch_alloc(10);
        ASSERT_NE(p, nullptr);
        // The 32-byte header plus 10 bytes rounds up to one page.
        EXPECT_EQ(scratch_current()->newest->size, 4096u);
        scratch_alloc(4096 - 32 - 10); // exactly the rest of the page
        EXPECT_EQ(scratch_blocks(nullptr), 1u);
        // The first page is now full, so a new block opens: 32 + 5000 = 5032 rounds up to two
        // pages, 8192.
        scratch_alloc(5000);
        EXPECT_EQ(scratch_current()->newest->size, 8192u);
        EXPECT_EQ(scratch_blocks(nullptr), 2u);
        scratch_end();
    });
}

TEST(ScratchArena, NestedScopesConsolidateIntoOneBlockAtTheOutermostEnd) {
    on_new_thread([] {
        const u64 ten_mb = 10485760;
        scratch_begin();
        char* a = static_cast<char*>(scratch_alloc(ten_mb));
        ASSERT_NE(a, nullptr);
        // 32 + 10485760 needs one page more than 10 MB, giving 10489856.
        EXPECT_EQ(scratch_current()->newest->size, 10489856u);
        scratch_begin();
        char* b = static_cast<char*>(scratch_alloc(ten_mb));
        ASSERT_NE(b, nullptr);
        a[ten_mb - 1] = 1;
        b[ten_mb - 1] = 2;
        u64 sum = 0;
        EXPECT_EQ(scratch_blocks(&sum), 2u);
        EXPECT_EQ(sum, 2u * 10489856u);
        scratch_end();
        // The inner scope's end recycles nothing.
        EXPECT_EQ(scratch_blocks(nullptr), 2u);
        EXPECT_EQ(scratch_current()->depth, 1u);
        scratch_end();
        EXPECT_EQ(scratch_current()->depth, 0u);
        ASSERT_EQ(scratch_blocks(&sum), 1u);
        // The single block is as large as the two before it: 2 × 10489856 = 20979712.
        EXPECT_EQ(sum, 20979712u);
        EXPECT_EQ(scratch_current()->newest->used, 32u);
        EXPECT_EQ(scratch_current()->newest->previous, nullptr);

        // The next scope fits the same amount without a new block.
        ArenaBlock* kept = scratch_current()->newest;
        scratch_begin();
        // Two allocations need 32 + 2 × 10485760 = 20971552 bytes, which fits in 20979712.
        scratch_alloc(ten_mb);
        scratch_alloc(ten_mb);
        EXPECT_EQ(scratch_current()->newest, kept);
        scratch_end();
    });
}

TEST(ScratchArena, SingleBlockIsReusedFromItsStart) {
    on_new_thread([] {
        void* first;
        {
            ScratchScope scope;
            first = scratch_alloc(100);
        }
        {
            ScratchScope scope;
            // With a single block and nothing held, a new scope starts again at the block's
            // beginning, so the same address comes back.
            EXPECT_EQ(scratch_alloc(100), first);
        }
        EXPECT_EQ(scratch_blocks(nullptr), 1u);
    });
}

TEST(ScratchArena, ThreadsHaveTheirOwnArena) {
    on_new_thread([] {
        ScratchScope scope;
        void* mine = scratch_alloc(64);
        const ScratchArena* my_arena = scratch_current();
        const ScratchArena* other_arena = nullptr;
        void* other = nullptr;
        std::thread t([&] {
            ScratchScope inner;
            other = scratch_alloc(64);
            other_arena = scratch_current();
            EXPECT_EQ(other_arena->depth, 1u);
        });
        t.join();
        EXPECT_NE(my_arena, other_arena);
        EXPECT_NE(mine, other);
        EXPECT_EQ(scratch_current()->depth, 1u);
    });
}

TEST(ScratchArena, UnbalancedEndDoesNotUnderflow) {
    on_new_thread([] {
        scratch_end();
        EXPECT_EQ(scratch_current()->depth, 0u);
        ScratchScope scope;
        EXPECT_EQ(scratch_current()->depth, 1u);
        // Adding the header to this size overflows u64, and the call gives null.
        EXPECT_EQ(scratch_alloc(~0ull - 16), nullptr);
    });
}

} // namespace

#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <vector>

#include "foundation/record_pool.h"

namespace {

struct Record {
    Record* next;
    u8 payload[40];
};

// The state of the page holding the address: MEM_COMMIT or MEM_RESERVE.
u32 page_state(const void* address) {
    MEMORY_BASIC_INFORMATION info = {};
    VirtualQuery(address, &info, sizeof(info));
    return info.State;
}

} // namespace

TEST(RecordPool, ReservesAndCommitsOnlyWhatIsTaken) {
    // Records of 66 KB, as the engine's thread records: the first take commits one chunk, not the block.
    const u64 size = 66 * 1024;
    RecordPool pool;
    ASSERT_TRUE(record_pool_reserve(&pool, size, 64));
    EXPECT_EQ(pool.committed, 0u);
    EXPECT_EQ(page_state(pool.base), static_cast<u32>(MEM_RESERVE));
    EXPECT_EQ(record_pool_walk_free(&pool), 64u);

    u8* first = static_cast<u8*>(record_pool_take(&pool));
    ASSERT_EQ(first, pool.base);
    EXPECT_EQ(pool.committed, kRecordPoolCommitChunk);
    EXPECT_EQ(page_state(first + size - 1), static_cast<u32>(MEM_COMMIT));
    EXPECT_EQ(page_state(pool.base + kRecordPoolCommitChunk), static_cast<u32>(MEM_RESERVE));
    memset(first, 0xAB, size); // the whole record is usable

    // Block order, and the commit follows: the fourth record crosses into the second chunk.
    for (u32 i = 1; i < 4; i++) EXPECT_EQ(record_pool_take(&pool), pool.base + i * size);
    EXPECT_EQ(pool.committed, 2 * kRecordPoolCommitChunk);
    EXPECT_EQ(pool.free_count, 60u);
    record_pool_release(&pool);
    EXPECT_EQ(pool.base, nullptr);
}

TEST(RecordPool, FullGivesNullAndAFreedRecordIsReused) {
    struct Case {
        const char* name;
        bool own_block;
    };
    const Case cases[] = {{"reserved", true}, {"caller's block", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Record> block(3);
        memset(block.data(), 0x5A, block.size() * sizeof(Record));
        RecordPool pool;
        if (c.own_block)
            ASSERT_TRUE(record_pool_reserve(&pool, sizeof(Record), 3));
        else
            record_pool_init_block(&pool, block.data(), sizeof(Record), 3);
        // Setting the pool over a caller's block writes nothing into it.
        EXPECT_EQ(block[2].payload[0], 0x5A);

        Record* taken[3];
        for (u32 i = 0; i < 3; i++) {
            taken[i] = record_pool_take_as<Record>(&pool);
            ASSERT_EQ(reinterpret_cast<u8*>(taken[i]), pool.base + i * sizeof(Record));
        }
        EXPECT_EQ(record_pool_take(&pool), nullptr);
        EXPECT_EQ(record_pool_walk_free(&pool), 0u);

        // Given back: only the link is written, and the newest given is taken first.
        taken[1]->payload[0] = 7;
        record_pool_give(&pool, taken[1]);
        record_pool_give(&pool, taken[0]);
        EXPECT_EQ(taken[1]->payload[0], 7);
        EXPECT_EQ(record_pool_walk_free(&pool), 2u);
        EXPECT_EQ(pool.free_count, 2u);
        EXPECT_EQ(record_pool_take(&pool), taken[0]);
        EXPECT_EQ(record_pool_take(&pool), taken[1]);
        EXPECT_EQ(record_pool_take(&pool), nullptr);
        record_pool_release(&pool);
    }
}

TEST(RecordPool, RefusesRecordsTooSmallToLink) {
    RecordPool pool;
    EXPECT_FALSE(record_pool_reserve(&pool, 4, 16));
    EXPECT_EQ(record_pool_take(&pool), nullptr);
    EXPECT_FALSE(record_pool_reserve(&pool, sizeof(Record), 0));
    EXPECT_EQ(record_pool_take(&pool), nullptr);
}

// The page cache of a memory view, over a fake address space whose reads and queries are counted.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "foundation/memory_view.h"

// 0x10000 up to kEnd is mapped with a byte pattern, the rest is not; the page at 0x18000 is executable.
constexpr u64 kEnd = 0x510000;

struct FakeTarget {
    std::vector<u8> bytes = std::vector<u8>(kEnd - 0x10000);
    int reads = 0;
    FakeTarget() {
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<u8>(i * 13 + 1);
    }
    static bool read(u64 address, void* buffer, u64 size, u64* out_count, void* user) {
        FakeTarget* t = static_cast<FakeTarget*>(user);
        t->reads++;
        if (address >= 0x10000 && address < kEnd && address + size > kEnd) {
            // As the system does: the bytes up to the unmapped part are copied and counted.
            memcpy(buffer, &t->bytes[address - 0x10000], kEnd - address);
            if (out_count) *out_count = kEnd - address;
            return false;
        }
        if (address < 0x10000 || address + size > kEnd) return false;
        memcpy(buffer, &t->bytes[address - 0x10000], size);
        if (out_count) *out_count = size;
        return true;
    }
    static int query(u64 address, u32* out_flags, void*) {
        *out_flags = address >= 0x18000 && address < 0x19000 ? 1 : 0;
        return 1;
    }
    static bool write(u64 address, const void* data, u64 size, u64* out_count, void* user) {
        FakeTarget* t = static_cast<FakeTarget*>(user);
        if (address < 0x10000 || address + size > kEnd) return false;
        memcpy(&t->bytes[address - 0x10000], data, size);
        if (out_count) *out_count = size;
        return true;
    }
};

struct MemoryViewFixture : ::testing::Test {
    FakeTarget target;
    MemoryView view = {};
    std::vector<u8> store = std::vector<u8>(kMemoryViewStoreSize);
    void SetUp() override {
        view.pages = store.data();
        view.read = FakeTarget::read;
        view.query = FakeTarget::query;
        view.write = FakeTarget::write;
        view.user = &target;
        view.cache_enabled = 1;
    }
};

TEST_F(MemoryViewFixture, ReadsAcrossPagesOncePerPage) {
    u8 buffer[16];
    u64 count = 0;
    u32 flags = 7;
    ASSERT_TRUE(memview_cached_read(&view, 0x10FF8, buffer, 16, &count, &flags));
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(memcmp(buffer, &target.bytes[0xFF8], 16), 0);
    EXPECT_EQ(target.reads, 2);
    ASSERT_TRUE(memview_read(&view, 0x10FF0, buffer, 16, nullptr));
    EXPECT_EQ(target.reads, 2); // both pages cached
    ASSERT_TRUE(memview_cached_read(&view, 0x18000, buffer, 4, nullptr, &flags));
    EXPECT_EQ(flags, 1u);
}

// Neighbouring pages (a stack walk's) come in one read; pages the view holds are not replaced, so
// bytes the debugger wrote into them stay; a run into unmapped memory keeps its readable pages.
TEST_F(MemoryViewFixture, NeighbouringPagesLoadInOneRead) {
    u8 held = 0;
    ASSERT_TRUE(memview_read(&view, 0x21010, &held, 1, nullptr)); // page 0x21000 held
    u8 patched = static_cast<u8>(~target.bytes[0x11010]);
    memview_patch_cached(&view, 0x21010, &patched, 1);
    target.reads = 0;
    EXPECT_EQ(memview_load_pages(&view, 0x20008, 4 * 4096 - 8), 3u); // 0x20000..0x23FFF less the held one
    EXPECT_EQ(target.reads, 1);
    u8 buffer[4 * 4096];
    ASSERT_TRUE(memview_read(&view, 0x20000, buffer, sizeof(buffer), nullptr));
    EXPECT_EQ(target.reads, 1);
    EXPECT_EQ(memcmp(buffer, &target.bytes[0x10000], 0x1010), 0);
    EXPECT_EQ(buffer[0x1010], patched);
    EXPECT_EQ(memcmp(buffer + 0x1011, &target.bytes[0x11011], sizeof(buffer) - 0x1011), 0);
    // Everything held: no read at all.
    EXPECT_EQ(memview_load_pages(&view, 0x20000, 4 * 4096), 0u);
    EXPECT_EQ(target.reads, 1);
    // A longer run is cut to the most pages loaded together.
    EXPECT_EQ(memview_load_pages(&view, 0x40000, 64 * 4096), kMemoryViewRunPages);
    EXPECT_EQ(target.reads, 2);
    // Up to the end of mapped memory: the readable pages stay, the read of the last one fails.
    EXPECT_EQ(memview_load_pages(&view, kEnd - 2 * 4096, 4 * 4096), 2u);
    ASSERT_TRUE(memview_read(&view, kEnd - 2 * 4096, buffer, 2 * 4096, nullptr));
    EXPECT_EQ(memcmp(buffer, &target.bytes[kEnd - 2 * 4096 - 0x10000], 2 * 4096), 0);
    EXPECT_EQ(target.reads, 3);
    EXPECT_FALSE(memview_read(&view, kEnd, buffer, 1, nullptr));
}

TEST_F(MemoryViewFixture, ReadIntoUnmappedPageFailsWithCountUnchanged) {
    u8 buffer[16];
    u64 count = 3;
    u32 flags = 0;
    EXPECT_FALSE(memview_cached_read(&view, kEnd - 8, buffer, 16, &count, &flags));
    EXPECT_EQ(count, 3u);
    count = 0;
    EXPECT_TRUE(memview_cached_read(&view, kEnd - 8, buffer, 0, &count, &flags));
    EXPECT_EQ(count, 0u);
}

TEST_F(MemoryViewFixture, FifthPageOfASetEvictsTheLeastUsed) {
    // Pages 1 MB apart share a set. Use counts after this: A 3, B 2, C 0, D 1.
    const u64 a = 0x10000, b = 0x110000, c = 0x210000, d = 0x310000, e = 0x410000;
    u8 byte;
    for (u64 page : {a, b, c, d, a, a, a, b, b, d}) ASSERT_TRUE(memview_read(&view, page, &byte, 1, nullptr));
    u32 set = (a >> 12) & 0xFF;
    ASSERT_EQ(view.tags[set][2].page, c);
    ASSERT_TRUE(memview_read(&view, e + 5, &byte, 1, nullptr));
    EXPECT_EQ(byte, target.bytes[e + 5 - 0x10000]);
    EXPECT_EQ(view.tags[set][2].page, e);
    EXPECT_EQ(view.tags[set][0].page, a);
    EXPECT_EQ(view.tags[set][1].page, b);
    EXPECT_EQ(view.tags[set][3].page, d);
}

TEST_F(MemoryViewFixture, WriteUpdatesTargetAndCachedPage) {
    u8 byte = 0;
    ASSERT_TRUE(memview_read(&view, 0x11000, &byte, 1, nullptr));
    int reads = target.reads;
    u32 value = 0xA1B2C3D4;
    ASSERT_TRUE(memview_write(&view, 0x11FFE, &value, 4)); // across into an uncached page
    u32 back = 0;
    memcpy(&back, &target.bytes[0x1FFE], 4);
    EXPECT_EQ(back, value);
    u16 cached = 0;
    ASSERT_TRUE(memview_read(&view, 0x11FFE, &cached, 2, nullptr));
    EXPECT_EQ(cached, 0xC3D4);
    EXPECT_EQ(target.reads, reads);
    EXPECT_FALSE(memview_write(&view, kEnd, &value, 4));
}

TEST_F(MemoryViewFixture, CachedOnlyReadAndInvalidation) {
    u8 buffer[8];
    ASSERT_TRUE(memview_read(&view, 0x12000, buffer, 8, nullptr));
    u8 previous[8];
    EXPECT_EQ(memview_read_cached_only(&view, 0x12000, previous, 8, nullptr), 0u);
    EXPECT_EQ(memcmp(buffer, previous, 8), 0);
    EXPECT_EQ(memview_read_cached_only(&view, 0x13000, previous, 8, nullptr), 35u);
    EXPECT_EQ(memview_read_cached_only(&view, 0x12FFC, previous, 8, nullptr), 35u); // half cached
    memview_invalidate(&view);
    EXPECT_EQ(memview_read_cached_only(&view, 0x12000, previous, 8, nullptr), 35u);
}

// A long walk's read goes past the cache: one request for the whole range, no page kept (the walk would
// push out every page a stop needs); a range not readable whole fails.
TEST_F(MemoryViewFixture, AReadPastTheCacheIsOneRequestAndKeepsNoPage) {
    std::vector<u8> buffer(0x10000);
    ASSERT_TRUE(memview_read_past_cache(&view, 0x20000, buffer.data(), buffer.size()));
    EXPECT_EQ(target.reads, 1);
    EXPECT_EQ(memcmp(buffer.data(), &target.bytes[0x10000], buffer.size()), 0);
    u8 byte;
    EXPECT_EQ(memview_read_cached_only(&view, 0x20000, &byte, 1, nullptr), 35u);
    EXPECT_FALSE(memview_read_past_cache(&view, kEnd - 0x800, buffer.data(), 0x1000));
    EXPECT_FALSE(memview_read_past_cache(&view, ~0ull - 0x10, buffer.data(), 0x100));
}

TEST_F(MemoryViewFixture, UseCountSaturates) {
    u8 byte;
    ASSERT_TRUE(memview_read(&view, 0x14000, &byte, 1, nullptr));
    u32 set = (0x14000 >> 12) & 0xFF;
    for (int i = 0; i < 9000; i++) memview_read(&view, 0x14000, &byte, 1, nullptr);
    EXPECT_EQ(view.tags[set][0].flags >> 3, 0x1FFFu);
    EXPECT_TRUE(view.tags[set][0].flags & kPageValid);
}

TEST_F(MemoryViewFixture, DisabledCacheReadsStraightThrough) {
    view.cache_enabled = 0;
    u8 byte;
    ASSERT_TRUE(memview_read(&view, 0x15000, &byte, 1, nullptr));
    ASSERT_TRUE(memview_read(&view, 0x15000, &byte, 1, nullptr));
    EXPECT_EQ(target.reads, 2);
    u32 set = (0x15000 >> 12) & 0xFF;
    EXPECT_FALSE(view.tags[set][0].flags & kPageValid);
}

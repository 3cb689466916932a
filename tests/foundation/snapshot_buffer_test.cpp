/*
 * SnapshotBuffer copies a caller's bytes into storage it owns. When it must grow, the capacity
 * becomes the larger of two values: the old capacity plus the step given at init, or the size
 * needed. Smaller copies never shrink the capacity. A refused growth leaves the buffer empty
 * rather than holding its old storage, and later copies work again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/snapshot_buffer.h"

namespace {

constexpr u64 kMB = 1048576;

TEST(SnapshotBuffer, GrowsByItsStepOrToTheSizeNeeded) {
    SnapshotBuffer buffer;
    snapshot_buffer_init(&buffer, kMB);
    EXPECT_EQ(buffer.data, nullptr);
    std::vector<u8> bytes(4 * kMB);
    for (u64 i = 0; i < bytes.size(); i++) bytes[i] = static_cast<u8>(i * 7);

    ASSERT_TRUE(snapshot_buffer_set(&buffer, bytes.data(), 3 * kMB));
    // From empty, 0 + 1 MB falls short of 3 MB, so the capacity becomes the size needed.
    EXPECT_EQ(buffer.capacity, 3 * kMB);
    EXPECT_EQ(buffer.size, 3 * kMB);
    ASSERT_TRUE(snapshot_buffer_set(&buffer, bytes.data() + 1, 3 * kMB + kMB / 2));
    // 3.5 MB exceeds the 3 MB capacity, and the old capacity plus the step, 4 MB, is larger than
    // the need.
    EXPECT_EQ(buffer.capacity, 4 * kMB);
    EXPECT_EQ(memcmp(buffer.data, bytes.data() + 1, buffer.size), 0);

    // Smaller copies keep the largest capacity.
    const char text[] = "threads";
    ASSERT_TRUE(snapshot_buffer_set(&buffer, text, sizeof(text)));
    EXPECT_EQ(buffer.capacity, 4 * kMB);
    EXPECT_EQ(buffer.size, sizeof(text));
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data), "threads");

    ASSERT_TRUE(snapshot_buffer_set(&buffer, nullptr, 0));
    EXPECT_EQ(buffer.size, 0u);
    snapshot_buffer_free(&buffer);
    EXPECT_EQ(buffer.capacity, 0u);
}

TEST(SnapshotBuffer, RefusedGrowthLeavesItEmptyNotDangling) {
    SnapshotBuffer buffer;
    snapshot_buffer_init(&buffer, kMB);
    u8 small[16] = {1, 2, 3};
    ASSERT_TRUE(snapshot_buffer_set(&buffer, small, sizeof(small)));
    // 2^62 bytes cannot be allocated, so the set fails and the old storage is released.
    EXPECT_FALSE(snapshot_buffer_set(&buffer, small, 1ull << 62));
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_TRUE(snapshot_buffer_set(&buffer, small, sizeof(small)));
    EXPECT_EQ(buffer.data[2], 3);
    snapshot_buffer_free(&buffer);
}

} // namespace

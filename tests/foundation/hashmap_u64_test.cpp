#include <gtest/gtest.h>

#include "foundation/hashmap_u64.h"

namespace {

TEST(HashMapU64, GrowsToSixtyFourAtFirstPutAndDoublesAtHalfLoad) {
    HashMapU64 map{};
    EXPECT_FALSE(hashmap_u64_get(&map, 5, nullptr));
    for (u64 k = 1; k <= 33; k++) {
        ASSERT_TRUE(hashmap_u64_put(&map, k * 1000003, k));
        if (k == 1) EXPECT_EQ(map.capacity, 64u);
        if (k == 32) EXPECT_EQ(map.capacity, 64u);
    }
    EXPECT_EQ(map.capacity, 128u);
    EXPECT_EQ(map.count, 33u);
    for (u64 k = 1; k <= 33; k++) {
        u64 v = 0;
        ASSERT_TRUE(hashmap_u64_get(&map, k * 1000003, &v));
        EXPECT_EQ(v, k);
    }
    EXPECT_FALSE(hashmap_u64_get(&map, 34 * 1000003, nullptr));
    hashmap_u64_free(&map);
}

TEST(HashMapU64, ExistingKeyIsReplacedWithoutCounting) {
    HashMapU64 map{};
    hashmap_u64_put(&map, 42, 1);
    hashmap_u64_put(&map, 42, 2);
    EXPECT_EQ(map.count, 1u);
    u64 v = 0;
    ASSERT_TRUE(hashmap_u64_get(&map, 42, &v));
    EXPECT_EQ(v, 2u);
    hashmap_u64_free(&map);
}

TEST(HashMapU64, KeysLandInTheirHomeSlotOrProbeUpwardsWithWrap) {
    HashMapU64 map{};
    // Keys that share a home slot in a 64-slot table, including the last slot so the probe wraps.
    u64 want_home = 63;
    u64 keys[3];
    int found = 0;
    for (u64 k = 1; found < 3; k++)
        if (hashmap_u64_home_slot(k, 64) == want_home) keys[found++] = k;
    for (int i = 0; i < 3; i++) hashmap_u64_put(&map, keys[i], 100 + i);
    EXPECT_EQ(map.keys[63], keys[0]);
    EXPECT_EQ(map.keys[0], keys[1]);
    EXPECT_EQ(map.keys[1], keys[2]);
    // The home slot follows the documented mixer.
    u64 h = keys[0] * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
    EXPECT_EQ(h & 63, 63u);
    for (int i = 0; i < 3; i++) {
        u64 v = 0;
        ASSERT_TRUE(hashmap_u64_get(&map, keys[i], &v));
        EXPECT_EQ(v, 100u + i);
    }
    hashmap_u64_free(&map);
}

TEST(HashMapU64, KeyZeroIsRefused) {
    HashMapU64 map{};
    EXPECT_FALSE(hashmap_u64_put(&map, 0, 9));
    EXPECT_EQ(map.count, 0u);
    EXPECT_FALSE(hashmap_u64_get(&map, 0, nullptr));
    hashmap_u64_free(&map);
}

TEST(HashMapU64, ManyKeysSurviveRepeatedGrowth) {
    HashMapU64 map{};
    const u64 n = 100000;
    for (u64 k = 1; k <= n; k++) ASSERT_TRUE(hashmap_u64_put(&map, k << 12, ~k));
    EXPECT_EQ(map.count, n);
    EXPECT_LE(2 * map.count, map.capacity);
    for (u64 k = 1; k <= n; k++) {
        u64 v = 0;
        ASSERT_TRUE(hashmap_u64_get(&map, k << 12, &v));
        ASSERT_EQ(v, ~k);
    }
    hashmap_u64_free(&map);
}

} // namespace

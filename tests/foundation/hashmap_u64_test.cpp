#include <gtest/gtest.h>

#include "foundation/hashmap_u64.h"

#include <map>
#include <random>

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

// Keys of one run (a shared home slot, the run wrapping past the table's end) removed from its front,
// middle and end: the keys after the removed one stay reachable, and a removed key is gone.
TEST(HashMapU64, RemovalKeepsTheRestOfItsRunReachable) {
    u64 keys[4];
    int found = 0;
    for (u64 k = 1; found < 4; k++)
        if (hashmap_u64_home_slot(k, 64) == 62) keys[found++] = k;
    // A key at its own home (slot 0) inside the run: it must never move before its home.
    u64 later = 0;
    for (u64 k = keys[3] + 1; !later; k++)
        if (hashmap_u64_home_slot(k, 64) == 0) later = k;
    for (int removed = 0; removed < 4; removed++) {
        SCOPED_TRACE(removed);
        HashMapU64 map{};
        // Slots 62, 63 for the first two keys, 0 for the key at home, 1 and 2 for the other two.
        for (int i = 0; i < 2; i++) ASSERT_TRUE(hashmap_u64_put(&map, keys[i], 100 + i));
        ASSERT_TRUE(hashmap_u64_put(&map, later, 7));
        for (int i = 2; i < 4; i++) ASSERT_TRUE(hashmap_u64_put(&map, keys[i], 100 + i));
        ASSERT_EQ(map.keys[0], later);
        EXPECT_TRUE(hashmap_u64_remove(&map, keys[removed]));
        EXPECT_FALSE(hashmap_u64_get(&map, keys[removed], nullptr));
        EXPECT_FALSE(hashmap_u64_remove(&map, keys[removed]));
        EXPECT_EQ(map.count, 4u);
        for (int i = 0; i < 4; i++) {
            if (i == removed) continue;
            u64 v = 0;
            ASSERT_TRUE(hashmap_u64_get(&map, keys[i], &v)) << i;
            EXPECT_EQ(v, 100u + i);
        }
        u64 v = 0;
        ASSERT_TRUE(hashmap_u64_get(&map, later, &v));
        EXPECT_EQ(v, 7u);
        EXPECT_EQ(map.keys[0], later);
        hashmap_u64_free(&map);
    }
}

TEST(HashMapU64, RemovalOfAbsentKeysChangesNothing) {
    HashMapU64 map{};
    EXPECT_FALSE(hashmap_u64_remove(&map, 5));  // never grown
    ASSERT_TRUE(hashmap_u64_put(&map, 5, 1));
    EXPECT_FALSE(hashmap_u64_remove(&map, 0));
    EXPECT_FALSE(hashmap_u64_remove(&map, 6));
    EXPECT_EQ(map.count, 1u);
    EXPECT_TRUE(hashmap_u64_get(&map, 5, nullptr));
    hashmap_u64_free(&map);
}

// Puts and removals in a random order, as thread ids come and go (the system reuses them), checked
// against a reference map after each step; the table does not grow beyond what the live keys need.
TEST(HashMapU64, PutsAndRemovalsMatchAReferenceMap) {
    HashMapU64 map{};
    std::map<u64, u64> reference;
    std::mt19937_64 random(12345);
    for (int step = 0; step < 200000; step++) {
        u64 key = 4 * (1 + random() % 3000);  // ids in a small range, many reused
        if (random() % 2) {
            ASSERT_TRUE(hashmap_u64_put(&map, key, step));
            reference[key] = static_cast<u64>(step);
        } else {
            ASSERT_EQ(hashmap_u64_remove(&map, key), reference.erase(key) == 1) << step;
        }
        ASSERT_EQ(map.count, reference.size());
        if (step % 997 == 0) {
            for (u64 probe = 4; probe <= 4 * 3000; probe += 4) {
                u64 v = 0;
                auto it = reference.find(probe);
                ASSERT_EQ(hashmap_u64_get(&map, probe, &v), it != reference.end()) << probe;
                if (it != reference.end()) ASSERT_EQ(v, it->second);
            }
        }
    }
    EXPECT_LE(map.capacity, 8192u);
    hashmap_u64_free(&map);
}

} // namespace

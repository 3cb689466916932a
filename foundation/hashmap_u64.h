#pragma once
// Open-addressing map from non-zero 64-bit keys to 64-bit values (linear probing); load at most one half.
#include "foundation/types.h"

struct HashMapU64 {
    u64* keys;   // 0 marks an empty slot
    u64* values;
    u64 count;
    u64 capacity; // power of two, at least 64 once anything is stored
};

u64 hashmap_u64_home_slot(u64 key, u64 capacity);
// Inserts or replaces. False for key 0 or when the heap refuses to grow the map.
bool hashmap_u64_put(HashMapU64* map, u64 key, u64 value);
bool hashmap_u64_get(const HashMapU64* map, u64 key, u64* value);
// Removes the key; returns whether it was there. The keys after it in its run move back, so every
// other key stays reachable and the map never fills with marks of removed keys.
bool hashmap_u64_remove(HashMapU64* map, u64 key);
void hashmap_u64_free(HashMapU64* map);

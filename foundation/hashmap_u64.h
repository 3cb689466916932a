#pragma once
// Open-addressing map from non-zero 64-bit keys to 64-bit values; no removal, load at most one half.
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
void hashmap_u64_free(HashMapU64* map);

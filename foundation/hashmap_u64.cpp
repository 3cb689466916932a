/*
 * Keys and values live in two parallel heap arrays of power-of-two capacity, with 0 marking an
 * empty slot, so key 0 cannot be stored. A probe starts at a slot mixed from the key and walks
 * forward with wraparound. put doubles and rehashes once count reaches half the capacity, and
 * remove shifts later keys of a run back instead of leaving markers.
 */
#include "foundation/hashmap_u64.h"

#include <stdlib.h>

u64 hashmap_u64_home_slot(u64 key, u64 capacity) {
    // The multiply spreads the key's low bits upward and the fold brings high bits down. The mask
    // selects a slot only because capacity is a power of two.
    u64 h = key * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
    return h & (capacity - 1);
}

static void hashmap_u64_insert(u64* keys, u64* values, u64 capacity, u64* count, u64 key, u64 value) {
    u64 mask = capacity - 1;
    // The loop has no bound: it relies on the table always keeping an empty slot.
    for (u64 slot = hashmap_u64_home_slot(key, capacity);; slot = (slot + 1) & mask) {
        if (keys[slot] == key) {
            values[slot] = value;
            return;
        }
        if (keys[slot] == 0) {
            keys[slot] = key;
            values[slot] = value;
            (*count)++;
            return;
        }
    }
}

bool hashmap_u64_put(HashMapU64* map, u64 key, u64 value) {
    if (key == 0) return false;
    if (2 * map->count >= map->capacity) {
        // Starts at 64 slots. The keys come from calloc so every new slot reads as empty; values
        // need no clearing.
        u64 capacity = map->capacity ? 2 * map->capacity : 64;
        u64* keys = static_cast<u64*>(calloc(capacity, sizeof(u64)));
        u64* values = static_cast<u64*>(malloc(capacity * sizeof(u64)));
        if (!keys || !values) {
            free(keys);
            free(values);
            return false;
        }
        u64 count = 0;
        for (u64 i = 0; i < map->capacity; i++)
            if (map->keys[i]) hashmap_u64_insert(keys, values, capacity, &count, map->keys[i], map->values[i]);
        free(map->keys);
        free(map->values);
        map->keys = keys;
        map->values = values;
        map->count = count;
        map->capacity = capacity;
    }
    hashmap_u64_insert(map->keys, map->values, map->capacity, &map->count, key, value);
    return true;
}

bool hashmap_u64_get(const HashMapU64* map, u64 key, u64* value) {
    if (key == 0 || map->count == 0 || map->capacity == 0) return false;
    u64 mask = map->capacity - 1;
    u64 slot = hashmap_u64_home_slot(key, map->capacity);
    // At most half the slots are used, so the probe always meets an empty slot.
    for (u64 probes = 0; probes < map->capacity; probes++, slot = (slot + 1) & mask) {
        if (map->keys[slot] == key) {
            if (value) *value = map->values[slot];
            return true;
        }
        if (map->keys[slot] == 0) return false;
    }
    return false;
}

bool hashmap_u64_remove(HashMapU64* map, u64 key) {
    if (key == 0 || map->count == 0 || map->capacity == 0) return false;
    u64 mask = map->capacity - 1;
    u64 hole = hashmap_u64_home_slot(key, map->capacity);
    for (u64 probes = 0;; probes++, hole = (hole + 1) & mask) {
        if (probes == map->capacity || map->keys[hole] == 0) return false;
        if (map->keys[hole] == key) break;
    }
    // Each later key of the run whose home lies cyclically at or before the hole moves into it: a probe
    // for it from its home would otherwise stop at the hole.
    for (u64 next = (hole + 1) & mask; map->keys[next] != 0; next = (next + 1) & mask) {
        u64 home = hashmap_u64_home_slot(map->keys[next], map->capacity);
        // Distances are taken mod capacity. With capacity 64, a key at slot 5 whose home is 62
        // lies 7 from home and 2 past a hole at 3; since 7 >= 2, it moves.
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            map->keys[hole] = map->keys[next];
            map->values[hole] = map->values[next];
            hole = next;
        }
    }
    map->keys[hole] = 0;
    map->count--;
    return true;
}

void hashmap_u64_free(HashMapU64* map) {
    free(map->keys);
    free(map->values);
    *map = HashMapU64{};
}

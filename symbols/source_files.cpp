#include "symbols/source_files.h"

#include "foundation/fnv1a.h"

namespace {

// 0 marks an empty slot, so a path whose hash is 0 is kept under 1.
u64 path_key(const char* path) {
    u32 h = fnv1a_path(path, nullptr);
    return h ? h : 1;
}

u64 home_slot(u64 key, u64 capacity) {
    u64 m = key * 0xFF51AFD7ED558CCDull;
    m ^= m >> 32;
    return m % capacity;
}

}  // namespace

void source_files_register(SourceFileSet* set, const char* path, u32 names_offset) {
    if (set->capacity == 0) return;
    u64 key = path_key(path);
    u64 slot = home_slot(key, set->capacity);
    // At most one pass over the slots: a full set drops the path instead of probing forever.
    for (u64 probes = 0; probes < set->capacity; probes++) {
        if (set->keys[slot] == key) {
            set->values[slot] = names_offset;
            return;
        }
        if (set->keys[slot] == 0) {
            set->keys[slot] = key;
            set->values[slot] = names_offset;
            set->count++;
            return;
        }
        slot = slot + 1 == set->capacity ? 0 : slot + 1;
    }
}

u32 source_files_find(const SourceFileSet* set, const char* path) {
    if (set->count == 0 || set->capacity == 0) return 0xFFFFFFFFu;
    u64 key = path_key(path);
    u64 slot = home_slot(key, set->capacity);
    for (u64 probes = 0; probes < set->capacity; probes++) {
        if (set->keys[slot] == key) return static_cast<u32>(set->values[slot]);
        if (set->keys[slot] == 0) break;
        slot = slot + 1 == set->capacity ? 0 : slot + 1;
    }
    return 0xFFFFFFFFu;
}

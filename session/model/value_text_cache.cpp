/*
 * Sets up and empties the intern table and the system-message cache.
 */
#include "session/model/value_text_cache.h"

#include <string.h>

void InternTableInit(InternTable* table) {
    arena_init(&table->arena);
    table->map = HashMapU64{};
}

void InternTableRelease(InternTable* table) {
    arena_release(&table->arena);
    hashmap_u64_free(&table->map);
    table->map = HashMapU64{};
}

void SystemMessageCacheClear(SystemMessageCache* cache) {
    // Filling with 0xFF makes every u32 code kSystemMessageEmptyCode.
    memset(cache->codes, 0xFF, sizeof(cache->codes));
    memset(cache->slots, 0, sizeof(cache->slots));
}

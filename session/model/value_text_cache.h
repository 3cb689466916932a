#pragma once
// The two caches behind the value texts: interned strings, and the system's message texts by code.
// Both live until a debugging run ends.
#include "foundation/arena.h"
#include "foundation/hashmap_u64.h"

constexpr u32 kSystemMessageCacheSize = 1024;
constexpr u32 kSystemMessageEmptyCode = 0xFFFFFFFFu;

// One interned string, allocated from the table's arena; its bytes follow the header.
struct InternEntry {
    u64 length;
    InternEntry* next;  // an older entry with the same hash
};

// Maps the 64-bit FNV-1a hash of a string (0 taken as 1) to the newest entry with that hash.
struct InternTable {
    Arena arena;
    HashMapU64 map;
};

struct SystemMessageSlot {
    const char* text;  // interned
    u64 length;        // 0 = the system has no text for the code
};

struct SystemMessageCache {
    u32 codes[kSystemMessageCacheSize];  // kSystemMessageEmptyCode = empty slot
    SystemMessageSlot slots[kSystemMessageCacheSize];
};

void InternTableInit(InternTable* table);
// Releases the arena and frees and zeroes the map: every interned string is gone.
void InternTableRelease(InternTable* table);
// Every code empty, every slot zero.
void SystemMessageCacheClear(SystemMessageCache* cache);

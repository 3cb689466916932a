// How often each return address occurs in an overflowed stack: open addressing with linear
// probing over a fixed table in the message buffer.
#include <string.h>

#include "engine/stack/callstack.h"

static u32 recursion_slot(u64 address) {
    u64 x = address * 0xFF51AFD7ED558CCDull;
    return static_cast<u32>((x ^ (x >> 32)) & (kRecursionTableSlots - 1));
}

RecursionTable recursion_table_reset(u8* buffer) {
    RecursionTable table;
    table.addresses = reinterpret_cast<u64*>(buffer);
    table.entries = reinterpret_cast<RecursionEntry*>(buffer + kRecursionTableSlots * 8ull);
    table.inserted = 0;
    memset(buffer, 0, kRecursionTableBytes);
    return table;
}

// The slot holding the address, or the empty slot where it would go; kRecursionTableSlots when
// the table is full without it. Address 0 never reaches the table (it ends every walk).
static u32 recursion_probe(const RecursionTable* table, u64 address) {
    u32 slot = recursion_slot(address);
    for (u32 probes = 0; probes < kRecursionTableSlots; probes++) {
        u64 held = table->addresses[slot];
        if (held == address || held == 0) return slot;
        slot = (slot + 1) & (kRecursionTableSlots - 1);
    }
    return kRecursionTableSlots;
}

RecursionEntry* recursion_table_find(RecursionTable* table, u64 address) {
    if (address == 0) return nullptr;
    u32 slot = recursion_probe(table, address);
    if (slot == kRecursionTableSlots || table->addresses[slot] != address) return nullptr;
    return &table->entries[slot];
}

bool recursion_table_count(RecursionTable* table, u64 address, u32 module_index, u64 function_entry) {
    if (address == 0) return false;
    u32 slot = recursion_probe(table, address);
    if (slot == kRecursionTableSlots) return false;
    RecursionEntry* entry = &table->entries[slot];
    if (table->addresses[slot] == address) {
        if (entry->count != 0xFFFFFFFFu) entry->count++;
        return true;
    }
    table->addresses[slot] = address;
    entry->count = 1;
    entry->module_index = module_index;
    entry->function_entry = function_entry;
    table->inserted++;
    return true;
}

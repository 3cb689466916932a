/*
 * Test fixture that opens the values debuggee's PDB into an arena for each test and frees it
 * afterwards. It also maps a global variable's name to its type index by walking the global-data
 * hash chain and comparing each candidate record's stored name.
 */
#include "values_pdb.h"

#include <string.h>

#include "symbols/codeview.h"
#include "symbols/global_symbols.h"

void ValuesPdb::SetUp() {
    arena_init(&arena);
    ASSERT_EQ(pdb_open_any(&arena, KESTRUNE_TARGETS_DIR "/values_types.pdb", &tables, &types), 0u);
}

void ValuesPdb::TearDown() { arena_release(&arena); }

u32 ValuesPdb::global_type(const char* name) {
    GlobalDataEntry* entry = nullptr;
    if (!sym_find_global_data(&tables, name, strlen(name), &entry)) return 0;
    // S_GDATA32 / S_LDATA32: u16 length, u16 kind, u32 type, u32 offset, u16 segment, name.
    for (u32 guard = 0; entry && guard < tables.global_data_capacity; ++guard) {
        u64 slot = static_cast<u64>(entry - tables.global_data);
        const u8* record = tables.global_data_records[slot];
        // The name starts 14 bytes into the record (2 + 2 + 4 + 4 + 2). The strcmp skips entries
        // that share a hash bucket but have a different name.
        if (record && strcmp(reinterpret_cast<const char*>(record + 14), name) == 0) return entry->type_index;
        if (entry->next == 0xFFFFFFFFu) break;
        entry = &tables.global_data[entry->next];
    }
    return 0;
}

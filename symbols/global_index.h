#pragma once
// Global symbols found by name through the buckets of the global symbol hash stream: a lookup reads
// the hash records of the name's bucket and the symbol records they point to, never the whole symbol
// record stream. A name asked for once is kept with its records, so that asking again reads nothing
// (a watch of a global is evaluated at every stop).
#include "foundation/arena.h"
#include "foundation/types.h"
#include "symbols/msf.h"

// The hash stream's buckets: a name lies in bucket pdb_name_hash(name) modulo this.
constexpr u32 kGlobalHashBuckets = 4096;

// One name asked for: the global records of exactly that name (data, thread locals, constants,
// procedure references), in the order the hash stream lists them.
struct GlobalNameEntry {
    const char* name;     // a copy in the arena; null marks an empty slot
    u64 length;
    u32 hash;             // FNV-1a 32 of the name
    u32 count;
    const u8** records;   // copies of the records in the arena
};

struct GlobalNameIndex {
    u16 symbol_record_stream;
    u16 global_symbol_stream;
    u32 hash_record_count;
    u32* bucket_start;        // kGlobalHashBuckets + 1: bucket b holds hash records [start[b], start[b + 1])
    GlobalNameEntry* names;   // the names asked so far, open addressing by hash
    u32 name_capacity;
    u32 name_count;
};

// Reads the hash stream's header and bucket table into the arena. 0; 13 when the stream is missing,
// has no buckets or buckets that do not describe its records (only a whole read can then serve);
// 2 or 36.
u32 global_index_open(Arena* arena, MsfFile* file, u16 symbol_record_stream, u16 global_symbol_stream,
                      GlobalNameIndex* out);
// The entry of the name (count 0 when the PDB has no global of that name), read when first asked for.
// 0 with *out set; 2 or 36 with *out null.
u32 global_index_find(Arena* arena, MsfFile* file, GlobalNameIndex* index, const char* name, u64 length,
                      const GlobalNameEntry** out);

#pragma once
// The symbol tables that a PDB leaves in a module's arena, and the TPI view beside them.
// Records of the PDB's streams are used in place: tables point into stream copies in the arena.
#include "foundation/types.h"
#include "symbols/msf.h"

// One slot of the global data table (open addressing by FNV-1a name hash).
struct GlobalDataEntry {
    u32 name_hash;
    u16 section_index; // the symbol's section - 1
    u32 offset;
    u32 type_index;    // 0 marks an empty slot
    u32 next;          // slot of the next entry with the same name hash, 0xFFFFFFFF for none
};

// A global variable found by name: where it lies and its type.
struct GlobalDataMatch {
    u16 section_index;  // the symbol's section - 1
    u32 offset;
    u32 type_index;
};

// The symbol lists of one scope; "first" and "count" cover records directly in the scope. The
// pointers come first and the counts after them, so that no padding lies between (the procedure
// table holds one of these per slot).
struct ScopeLists {
    const u8* first_regrel;   // first S_REGREL32
    const u8* first_local;    // first S_LOCAL
    const u8* first_static;   // first S_LDATA32
    const u8* first_thread_local; // first S_LTHREAD32
    u32 regrel_count;         // S_REGREL32 records based on RBP or RSP
    u32 local_count;
    u32 defrange_count;       // the S_DEFRANGE_* records that follow the S_LOCALs
    u32 static_count;
    u32 thread_local_count;
};
static_assert(sizeof(ScopeLists) == 56, "scope lists without padding");

struct BlockEntry;

// One slot of the procedure references (open addressing by FNV-1a name hash): where the global
// symbols say a procedure's record lies, so that a lookup by name reads one module's stream.
struct ProcedureRef {
    const char* name;  // null marks an empty slot
    u32 name_hash;
    u32 module;        // index into the module list
    u32 offset;        // of the record in the module's stream
    u32 unused;
};

// One slot of the procedure table (open addressing by FNV-1a name hash). The two 32-bit fields
// sit side by side so that the slot carries no padding.
struct ProcedureEntry {
    const u8* record;        // S_LPROC32 / S_GPROC32; null marks an empty slot (the first field: see BlockEntry)
    const u8* frame_record;  // last S_FRAMEPROC inside the procedure, or null
    ScopeLists lists;
    BlockEntry* first_block;
    u32 name_hash;
    u32 block_count;         // nested blocks included
    // The first S_INLINESITE inside the procedure (null when nothing was inlined), and the end of
    // the procedure's records that the loader has checked whole: walks of inlined calls stop there.
    const u8* first_inline_site;
    const u8* records_end;
};
static_assert(sizeof(ProcedureEntry) == 104, "procedure slots without padding");

// One S_BLOCK32 scope. The blocks of a procedure are contiguous, in record order.
struct BlockEntry {
    const u8* record;
    ScopeLists lists;
    // The enclosing BlockEntry or ProcedureEntry: the kind of the record that its first field
    // points to tells which.
    const void* parent;
};

struct ProcedureRange {
    u32 section;  // 1-based
    u32 start;
    u32 end;      // exclusive
    ProcedureEntry* procedure;
};

struct LineRecord {
    const u8* file; // file checksum entry; null when the block's file id lay outside the checksums
    u32 line;
    u32 section;    // 1-based
    u32 offset;
    u32 length;
};

// Source paths of the line tables, by FNV-1a hash of the folded path.
struct SourceFileSet {
    u64* keys;   // path hash; 0 marks an empty slot
    u64* values; // "/names" offset of the path
    u64 count;
    u64 capacity;
};

// A source location: what an address maps to.
struct SourceLocation {
    const char* file_path;  // into the module's "/names" buffer
    u32 checksum_kind;      // 0 none, 1 MD5, 2 SHA1, 3 SHA256
    u8 checksum_size;
    const u8* checksum;     // into the PDB's checksum entry; null when the kind is 0
    u32 line;
};

struct SymbolTables {
    MsfFile msf;
    char* names;
    u32 names_size;
    SourceFileSet source_files;
    GlobalDataEntry* global_data;
    u32 global_data_capacity;
    u32* constant_hashes;
    const u8** constant_records;
    u32 constant_capacity;
    u32* thread_local_hashes;
    const u8** thread_local_records;
    u32 thread_local_capacity;
    ProcedureEntry* procedures;
    u32 procedure_capacity;
    u32* lines_by_file; // indices into lines_by_address in (file, line) order
    LineRecord* lines_by_address;
    u32 line_count;
    ProcedureRange* procedure_ranges;
    u32 procedure_range_count;
    // The S_LDATA32/S_GDATA32 record of each global data slot (null for an empty one), for the
    // names that the slots keep only as hashes.
    const u8** global_data_records;
    // When the by-address records are disjoint (as linkers write them), the start key
    // (section << 32 | offset) of every 32nd record: a small first step for address lookups.
    // Null otherwise, and lookups bisect the whole array.
    u64* line_address_index;
    u32 line_address_index_count;
    // The streams of the public symbols (the DBI header's indices), read when first needed.
    u16 public_symbol_stream;
    u16 symbol_record_stream;
    // The global symbols' procedure references; count 0 when the PDB has none (lookups by name
    // then take the procedure table).
    ProcedureRef* procedure_refs;
    u32 procedure_ref_capacity;
    u32 procedure_ref_count;
};

// The type records of a PDB's TPI stream with their per-index offsets and hash buckets.
struct TpiView {
    u8* records;       // each record: u16 length (bytes after it), u16 kind, ...
    u32* offsets;      // by type index - 0x1000
    i32 count;
    u64* buckets;      // {u32 start, u32 count} into items
    u32 bucket_count;  // 0 when the PDB has no usable hash data
    u32* items;        // type indices grouped by bucket
    // Set when the records are read by parts (tpi_lazy.h): then a record is read when first asked for,
    // and the buckets when first needed; every reader goes through tpi_record and the hash lookups.
    struct TpiLazy* lazy;
};

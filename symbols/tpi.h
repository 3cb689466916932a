#pragma once
// The TPI stream: type records by index, the hash buckets from its hash stream, and the lookups
// of a type by the hash of its name and of a forward-declared class's definition.
#include "foundation/arena.h"
#include "foundation/types.h"
#include "symbols/symbol_tables.h"

struct ModuleRecord;

// The record of a type index (at its u16 length), or null for basic types and indices outside the
// view. Every record the view names lies whole inside the records, with at least its kind.
const u8* tpi_record(const TpiView* view, u32 type_index);
// One past the last byte of a record given at its length.
inline const u8* tpi_record_end(const u8* record) {
    return record + 2 + (u32(record[0]) | u32(record[1]) << 8);
}

// A bucket is {u32 start, u32 count} into the view's items, start in the low half.
inline u32 tpi_bucket_start(u64 bucket) { return static_cast<u32>(bucket); }
inline u32 tpi_bucket_size(u64 bucket) { return static_cast<u32>(bucket >> 32); }
inline u64 tpi_make_bucket(u32 start, u32 size) { return static_cast<u64>(start) | static_cast<u64>(size) << 32; }

// Building a view from bytes in memory (pdb_load_tpi uses these after reading the streams).
// Indexes up to count records of size bytes; a record that would run past the end, or is too short
// to hold its kind, ends the records: the view's count is the number indexed. 0 or 36.
u32 tpi_index_records(Arena* arena, u8* records, u32 size, u32 count, TpiView* out);
// Groups the view's types into bucket_count buckets by their bucket numbers (one per type, in index
// order); numbers of bucket_count or more are left out. 0 or 36.
u32 tpi_build_buckets(Arena* arena, TpiView* view, const u32* bucket_numbers, u32 bucket_count);
// Applies a serialized hash-adjuster table: each adjusted type becomes the last of its bucket.
void tpi_apply_hash_adjusters(TpiView* view, const u8* buffer, u32 size, const char* names, u32 names_size);

// The hash that the PDB's bucket numbers were made from, for records of user-defined types; 0 for
// other kinds and for indices without a record.
u32 pdb_tpi_record_hash(const TpiView* view, u32 type_index);
// CRC-32 (reflected 0xEDB88320, initial 0, no final XOR) of a whole record, length field included.
u32 cv_record_crc32(const u8* record);
// Whether the view has hash buckets (a view read by parts builds them now).
bool tpi_has_buckets(const TpiView* view);
// The type whose record hash equals hash, scanning its bucket from the last item; 0 when none.
u32 cv_find_type_by_hash(const TpiView* view, u32 hash);

// As cv_find_type_by_hash for the hash of a name, taking only a type whose name (its unique name
// when it is scoped) is exactly that name: the name hash is weak and long names collide.
u32 cv_find_type_by_name(const TpiView* view, const char* name, u64 length);

// A type index and the module whose types it indexes.
struct CvModuleType {
    ModuleRecord* module;
    u32 type_index;
};
// The full definition of a forward-declared class, structure, interface or union; 0 when none.
u32 cv_resolve_forward_ref(const TpiView* view, u32 type_index);

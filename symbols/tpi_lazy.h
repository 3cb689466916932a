#pragma once
// The TPI stream read by parts: the hash stream's index offsets split the type records into runs of a
// few kilobytes, and a run is read when one of its types is first asked for. The records keep their
// places in one zero-filled area the size of the stream (pages never touched cost nothing), so a type
// record lies where a whole read would have put it. The hash buckets are built when a type is first
// looked up by name.
#include "foundation/types.h"
#include "symbols/symbol_tables.h"

struct LazyPdb;

// The flags are read and set with atomic loads and stores: a set flag publishes what it guards.
struct TpiLazy {
    LazyPdb* pdb;             // its lock guards every read, its file is read
    u16 hash_stream;
    u32 record_bytes;
    u32 run_count;
    u32* run_first_slot;      // run_count + 1: the runs' first type (index - 0x1000); the last is the count
    u32* run_offset;          // run_count + 1: the runs' first byte in the records; the last is record_bytes
    u8* run_read;             // 1 once a run is read (whole, or as far as its records go)
    u32 all_read;             // 1 once every record is read
    u32 hash_read;            // 1 once the buckets are built (or known to be absent)
    u32 declared;             // the header's type count, which the hash values must match
    u32 bucket_count;         // as the header says, for the buckets' build
    u32 hash_values_offset;
    u32 hash_values_length;
    u32 adjusters_offset;
    u32 adjusters_length;
    u32 damage;               // the first failed read (2), 0 while none
};

// Opens the PDB's TPI stream for reading by parts: 0 with out set (out->lazy set); 13 when the stream
// has no usable index offsets (the whole stream must then be read as before); 2 or 36. Called with the
// PDB's lock held.
u32 tpi_lazy_open(LazyPdb* pdb, TpiView* out);
// The record of a type of a view read by parts (tpi_record's path for such views); null when none.
const u8* tpi_lazy_record(const TpiView* view, u32 type_index);
// Builds the view's hash buckets when a view read by parts has not built them yet.
void tpi_lazy_read_buckets(const TpiView* view);
// Reads every record of a view read by parts (a question that looks at every type).
void tpi_lazy_read_all(const TpiView* view);

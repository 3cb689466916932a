#pragma once
// Reading a PDB file: the information stream, "/names", and pdb_open, which fills a module's
// SymbolTables and TpiView from the streams in a fixed order.
#include "foundation/arena.h"
#include "foundation/result_codes.h"
#include "foundation/types.h"
#include "symbols/msf.h"
#include "symbols/pdb_dbi.h"
#include "symbols/symbol_tables.h"

// The CodeView debug entry of an image: 'RSDS', the PDB's GUID and age.
struct RsdsRecord {
    u32 signature;
    u8 guid[16];
    u32 age;
};
static_assert(sizeof(RsdsRecord) == 24, "RSDS record is 24 bytes");

constexpr u32 kPdbInfoStream = 1;
constexpr u32 kPdbTpiStream = 2;
constexpr u32 kPdbDbiStream = 3;
constexpr u32 kNamesSignature = 0xEFFEEFFEu;

// Checks stream 1 against the image's RSDS record and finds the "/names" stream.
// 0, 13, 14, 15, 16; out is 0xFFFFFFFF unless found.
u32 pdb_read_info_stream(Arena* arena, const RsdsRecord* rsds, MsfFile* file, u32* out_names_stream);
// The PDB format's version-1 string hash.
u32 pdb_name_hash(const void* bytes, u32 length);
// Reads the whole PDB into the tables; 0 or the first error. The file is closed on return.
u32 pdb_open(Arena* arena, const RsdsRecord* rsds, const char* path, SymbolTables* tables, TpiView* types);
// As pdb_open, for a PDB whose GUID is not known beforehand (tools and tests): the GUID of the
// PDB's own information stream is taken as the image's.
u32 pdb_open_any(Arena* arena, const char* path, SymbolTables* tables, TpiView* types);
// Reads the GUID and age of a PDB's information stream (tools, tests); 0, 2 or 13.
u32 pdb_read_guid(Arena* arena, const char* path, RsdsRecord* out);

// What every use of a PDB reads first: the DBI header and the module info records.
struct PdbHead {
    DbiHeader dbi;
    const u8** modules;
    u32 module_count;
};
// The first steps of pdb_open: the container, the information stream (checked against rsds, or
// any GUID when rsds is null), "/names", the DBI header and the module list. On success the file
// stays open in tables->msf; on failure it is closed. 0 or pdb_open's error codes.
u32 pdb_open_head(Arena* arena, const RsdsRecord* rsds, const char* path, SymbolTables* tables, PdbHead* head);
// The rest of pdb_open on an open head: globals, module symbols and lines, types. The file stays
// open. 0 or the first error.
u32 pdb_build_tables(Arena* arena, const PdbHead* head, SymbolTables* tables, TpiView* types);
// The parts of pdb_build_tables, each on its own (a lazily opened PDB builds each when first asked).
// The global data, constants and thread locals; a PDB without usable globals leaves them empty.
void pdb_build_globals(Arena* arena, const PdbHead* head, SymbolTables* tables);
// The procedures, blocks, ranges, line records and source files of every module; 0 or 36.
u32 pdb_build_module_tables(Arena* arena, const PdbHead* head, SymbolTables* tables);
// The TPI stream's types; 0, 13 or a read error (types then empty).
u32 pdb_build_types(Arena* arena, SymbolTables* tables, TpiView* types);

// The TPI stream's header: the type indices and where its hash stream keeps hashes, offsets and adjusters.
struct TpiHeader {
    u32 first_index;
    u32 end_index;
    u16 hash_stream;
    u32 bucket_count;
    u32 hash_values_offset;
    u32 hash_values_length;
    u32 index_offsets_offset;
    u32 index_offsets_length;
    u32 adjusters_offset;
    u32 adjusters_length;
    u32 record_bytes; // the stream's bytes after the header
};

// Reads and checks the TPI stream's header; kResultMalformedPdb when the stream or its indices cannot be.
u32 pdb_read_tpi_header(MsfFile* file, TpiHeader* out);

// The TPI stream reader (its own file); pdb_open calls it after the symbols.
// 0, 13 or a read error.
u32 pdb_load_tpi(Arena* arena, MsfFile* file, u8** out_records, i32* out_count, u32** out_offsets,
                 u32* out_bucket_count, u64** out_buckets, u32** out_items, const char* names,
                 u32 names_size);

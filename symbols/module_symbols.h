#pragma once
// Module symbol streams: procedures with their scopes, and C13 line tables with file checksums.
#include "foundation/arena.h"
#include "foundation/types.h"
#include "symbols/msf.h"
#include "symbols/section_offset.h"
#include "symbols/symbol_tables.h"

struct ModuleSymbolTables {
    ProcedureEntry* procedures;
    u32 procedure_capacity;
    u32* lines_by_file; // indices into lines_by_address in (file, line) order
    LineRecord* lines_by_address;
    u32 line_count;
    ProcedureRange* ranges;
    u32 range_count;
    u64* line_address_index;  // see SymbolTables
    u32 line_address_index_count;
};

constexpr u32 kLineAddressIndexStride = 32;

// Builds the procedure, range and line tables of all modules; registers line-table paths in files.
// Always 0, except 36 when memory runs out.
u32 pdb_load_module_symbols(Arena* arena, MsfFile* file, const u8* const* modules, u32 module_count,
                            const char* names, u32 names_size, SourceFileSet* files, ModuleSymbolTables* out);

// Reads one module's stream (the piece of an address lookup before the full tables exist): its
// procedures, ranges and lines, as pdb_load_module_symbols builds them for that module alone.
// 0; 13 when the module's sizes disagree with its stream, 2 when the stream cannot be read (the
// tables are then empty); 36 when memory runs out.
u32 pdb_load_one_module(Arena* arena, MsfFile* file, const u8* info, const char* names, u32 names_size,
                        ModuleSymbolTables* out);

// Where a module's symbol records and line data lie in its stream.
struct ModuleStreamExtent {
    MsfStream* stream;  // null when the module has no symbols
    u32 symbol_bytes;   // the records after the stream's 4-byte signature
    u32 c11_bytes;
    u32 c13_bytes;
};
// 0 with the extent (its stream null for a module without symbols), or 13 when the module info's
// sizes do not fit in the stream that it names.
u32 pdb_module_stream_extent(MsfFile* file, const u8* info, ModuleStreamExtent* out);

// The "/names" offset of a line record's file (0 without a file).
inline u32 line_file_name_offset(const LineRecord* record) {
    if (!record->file) return 0;
    u32 v;
    __builtin_memcpy(&v, record->file, 4);
    return v;
}

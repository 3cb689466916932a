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

// The "/names" offset of a line record's file (0 without a file).
inline u32 line_file_name_offset(const LineRecord* record) {
    if (!record->file) return 0;
    u32 v;
    __builtin_memcpy(&v, record->file, 4);
    return v;
}

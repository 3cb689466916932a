#pragma once
// A PDB opened for lookups: the container, "/names", the DBI header, the module list and the
// section contributions are read at open, and the file stays open. An address lookup reads only
// the stream of the module whose contribution holds the address and keeps that module's tables
// for the next lookup; every other question builds the full tables (as pdb_open does) once.
#include <windows.h>

#include "foundation/arena.h"
#include "foundation/types.h"
#include "symbols/module_symbols.h"
#include "symbols/pdb.h"
#include "symbols/section_offset.h"
#include "symbols/symbol_tables.h"

// One section contribution: [offset, end) of a section belongs to a module.
struct SectionContribution {
    u32 section;  // 1-based
    u32 offset;
    u32 end;      // exclusive
    u32 module;   // index into the module list
};

struct LazyPdb {
    Arena* arena;          // the caller's; every allocation of the PDB happens under `lock`
    // "/names" (names, names_size: the paths of line records) and the open file from the start;
    // the rest once built.
    SymbolTables tables;
    TpiView types;
    PdbHead head;
    // Sorted by (section, offset), disjoint; null when the PDB has none that can be trusted, and
    // address lookups then use the full tables.
    SectionContribution* contributions;
    u32 contribution_count;
    ModuleSymbolTables* pieces;  // per module, filled by the first lookup that needs it
    u32* piece_results;          // per module: 0xFFFFFFFF not read, else the read's result
    SRWLOCK lock;
    volatile LONG built;         // 1 once the full tables (or their failure) are there
    u32 build_result;
};

// The answer of an address lookup: the procedure and line record that the full tables give.
struct PdbAddressAnswer {
    const ProcedureEntry* procedure;  // null when none
    const LineRecord* line;           // null when none
};

// Opens the PDB lazily; rsds null takes any GUID. 0 or pdb_open's error codes; on failure the
// file is closed and nothing is to be closed.
u32 pdb_lazy_open(Arena* arena, const RsdsRecord* rsds, const char* path, LazyPdb* out);
// The procedure and line at a section and offset. 0; 13 or 2 when the module that holds the
// address has a damaged or unreadable stream, or the full tables (when needed) failed; the
// answer is then empty. Safe from several threads.
u32 pdb_lazy_lookup(LazyPdb* pdb, SectionOffset place, PdbAddressAnswer* out);
// The full tables, built on first call (once, whichever thread asks); 0 or the build's error.
// The tables are read-only afterwards and need no lock.
u32 pdb_lazy_full_tables(LazyPdb* pdb, SymbolTables** out_tables, TpiView** out_types);
// Closes the file; the tables stay readable until the arena is released.
void pdb_lazy_close(LazyPdb* pdb);

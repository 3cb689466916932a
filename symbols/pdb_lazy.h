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
    // each table once built: the procedures, lines and source files, the globals, the types.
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
    volatile LONG opened;        // 1 while the file is open and tables may still be built
    // Each table's guard: 1 once the table (or its failure) is complete, set after it is written
    // (release), so a reader that sees 1 needs no lock. Built under `lock`, once.
    volatile LONG built;         // procedures, blocks, ranges, lines, source files
    volatile LONG globals_built;
    volatile LONG types_built;
    u32 build_result;            // the procedure and line tables' build
    u32 types_result;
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
// Finds the procedure named name through the global symbols' references, reading only the stream of
// the module that the one reference of the name points to. True with *out_record its S_GPROC32 or
// S_LPROC32 record (null when the references know no such name); false when only the full tables can
// answer (they are built, the PDB has no references, several procedures share the name, or the
// reference leads nowhere). Safe from several threads; the record lives as long as the arena.
bool pdb_lazy_find_procedure(LazyPdb* pdb, const char* name, const u8** out_record);
// The full tables, built on first call (once, whichever thread asks); 0 or the build's error.
// The tables are read-only afterwards and need no lock.
u32 pdb_lazy_full_tables(LazyPdb* pdb, SymbolTables** out_tables, TpiView** out_types);
// The procedure, block, range, line and source-file tables of every module, built on first call;
// 0 or the build's error (the tables then empty). *out_tables is always set.
u32 pdb_lazy_module_tables(LazyPdb* pdb, SymbolTables** out_tables);
// The global data, constants and thread locals, built on first call (empty when unusable).
SymbolTables* pdb_lazy_globals(LazyPdb* pdb);
// The types, built on first call; 0 or the TPI stream's error (the view then empty). *out_types is
// always set.
u32 pdb_lazy_types(LazyPdb* pdb, TpiView** out_types);
// Runs build(pdb, user) under the PDB's lock, the file still open (false, without calling it, once
// closed): for a table of the module's that reads the PDB's streams into its arena.
bool pdb_lazy_with_file(LazyPdb* pdb, void (*build)(LazyPdb* pdb, void* user), void* user);
// Closes the file; the tables stay readable until the arena is released.
void pdb_lazy_close(LazyPdb* pdb);

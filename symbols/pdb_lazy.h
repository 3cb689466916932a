#pragma once
// A PDB opened for lookups: the container, "/names", the DBI header, the module list and the
// section contributions are read at open, and the file stays open. Each question reads what it needs
// and keeps it for the next: an address lookup the stream of the module whose contribution holds the
// address, a name the global symbols' hash bucket of the name (and, for a procedure, the modules its
// references name), a file and line the modules whose source files name the file, a type the TPI
// records around its index. The full tables (as pdb_open builds them) are built only when a question
// needs them all, or when the PDB's indexes cannot answer.
#include <windows.h>

#include "foundation/arena.h"
#include "foundation/types.h"
#include "symbols/global_index.h"
#include "symbols/module_symbols.h"
#include "symbols/pdb.h"
#include "symbols/public_symbols.h"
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
    // Names through the global symbols' hash buckets (state 0 not opened, 1 usable, 2 unusable: the
    // full global tables answer).
    GlobalNameIndex global_index;
    u32 global_index_state;
    // Whether the global symbols reference the procedures (0 not known yet, 1 they do, 2 they do not:
    // procedures by name then take the full procedure table).
    u32 references_state;
    // The modules whose source files name each path (state 0 not read, 1 usable, 2 unusable: files and
    // lines then take the full tables).
    struct LazySourceFiles* source_files;
    u32 source_files_state;
    // The public symbols' address map, bisected where asked (state 0 not read, 1 usable, 2 none).
    struct LazyPublics* publics;
    u32 publics_state;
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
// The procedures named name in the full procedure table's order (module order, then record order):
// up to max of them in out and how many there are in *out_count, found through the global symbols'
// references by reading only the modules they name. False when only the full procedure table can
// answer (the references cannot be trusted or lead to a module that lacks the name, the file is
// closed, or the full tables are built). Safe from several threads; the entries live as long as the
// arena.
bool pdb_lazy_procedures_named(LazyPdb* pdb, const char* name, const ProcedureEntry** out, u32 max,
                               u32* out_count);
// The first of pdb_lazy_procedures_named: true with *out_record its S_GPROC32 or S_LPROC32 record
// (null when there is none); false when only the full tables can answer.
bool pdb_lazy_find_procedure(LazyPdb* pdb, const char* name, const u8** out_record);
// The global records named exactly name (data, thread locals, constants, procedure references),
// through the name's hash bucket. True with *out (count 0: none of that name); false when the hash
// stream cannot serve or the full global tables are built, and those answer.
bool pdb_lazy_global_named(LazyPdb* pdb, const char* name, u64 length, const GlobalNameEntry** out);
// The first line record of the path at line .. line + 9 (the first line that has one, in module
// order, then in the order of the module's line data), through the modules whose source files name
// the path. True with *out_record (null when none); false when only the full tables can answer.
bool pdb_lazy_file_line(LazyPdb* pdb, const char* path, u32 line, const LineRecord** out_record);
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
// The public symbol at the greatest place at or below `place` within its section (the first that the
// address map lists when several share that place), by bisecting the publics stream's address map,
// which lists them in address order. True with *out (its name a copy in the arena); false when none.
bool pdb_lazy_nearest_public(LazyPdb* pdb, SectionOffset place, PublicSymbol* out);
// The start of the first section contribution after the place in its section (known from the open;
// nothing is read), 0xFFFFFFFF when none. Without usable contributions, the full tables' next procedure.
u32 pdb_lazy_next_contribution(LazyPdb* pdb, SectionOffset place);
// The start of the next procedure after the place within the compiland whose contribution holds the
// place (that compiland read when first needed), 0xFFFFFFFF when none.
u32 pdb_lazy_next_procedure_start(LazyPdb* pdb, SectionOffset place);
// After the record was copied to another place (a preload handing its PDB to the module): the
// record's arena is now `arena`, and what points back at the record is set again.
void pdb_lazy_moved(LazyPdb* pdb, Arena* arena);
// Closes the file; the tables stay readable until the arena is released.
void pdb_lazy_close(LazyPdb* pdb);

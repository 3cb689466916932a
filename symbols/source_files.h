#pragma once
// The set of source paths named by a PDB's line tables, keyed by the FNV-1a hash of the folded path.
#include "foundation/types.h"
#include "symbols/symbol_tables.h"

// Adds the path (or refreshes its "/names" offset). A full set, or one of capacity 0, takes nothing.
void source_files_register(SourceFileSet* set, const char* path, u32 names_offset);
// The "/names" offset of the path (case and slash direction folded), or 0xFFFFFFFF when absent.
u32 source_files_find(const SourceFileSet* set, const char* path);

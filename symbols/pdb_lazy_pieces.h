#pragma once
// Inside the lazily opened PDB: the tables of one module, read when a question first needs them, and
// the once-guard of the tables built whole. Every function here is called with the PDB's lock held.
#include "symbols/pdb_lazy.h"

// Module m's own tables; 0 or the read's result (kept: a module is read once).
u32 lazy_read_piece_locked(LazyPdb* pdb, u32 m);
// A module's tables seen as a PDB's, for the queries that the full tables take.
SymbolTables lazy_piece_view(const ModuleSymbolTables& piece);
// True while the file is open and the full procedure and line tables are not built: the pieces serve.
bool lazy_pieces_serve(const LazyPdb* pdb);

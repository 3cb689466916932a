#pragma once
// The launched program's PDB read while the system makes its process. The image on disk names its
// PDB before any process exists, and making the process takes tens of milliseconds in which the
// debugger only waits: a thread of its own opens the PDB, reads its global symbols and the
// compiland of `main` (where a launch stops first) meanwhile, and the program's module record
// takes them over when the image the process maps names the same PDB.
#include "engine/state/engine_state.h"
#include "symbols/pdb.h"

// Starts reading the PDB the executable names; nothing when the thread or its memory is refused
// (the program's module then opens its PDB itself).
void engine_begin_program_preload(EngineState* state, const char* executable);
// For the run's first module: waits for the preload and gives the module its PDB when the loaded image
// names the same one (RSDS record and path); returns true when the module took it (its PDB fields are
// then set), false when the caller opens the PDB itself. The preload is over either way.
bool engine_take_program_preload(EngineState* state, ModuleRecord* module, const RsdsRecord* rsds,
                                 const char* pdb_path);
// Ends a preload nobody took (a start that failed): waits for its thread and releases what it read.
void engine_end_program_preload(EngineState* state);

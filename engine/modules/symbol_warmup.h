#pragma once
// The program's own symbol tables built beside the run: a launch binds its breakpoints from one
// compiland, and the first stop then asks for the whole tables (its disassembly, its locals), which
// are built meanwhile on a thread of their own while the program starts.
#include "engine/state/engine_state.h"

// Starts building the tables and types of the run's first module (the program) on a thread of its own,
// once per run; nothing when the module has no PDB or a build has begun.
void engine_begin_symbol_warmup(EngineState* state);
// Waits for that thread, if any, to end: before the run's memory is released.
void engine_end_symbol_warmup(EngineState* state);
// Waits for that thread only when it builds this module's tables: before the module's memory is released
// (another module's release, a DLL unloaded while the program starts, does not wait for the program's build).
void engine_end_symbol_warmup_of(EngineState* state, const ModuleRecord* module);

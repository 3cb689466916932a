#pragma once
// Lookups that start from an address in the target and walk the run's module list.
#include "engine/state/engine_state.h"

// The loaded module with base <= address < end, or null.
ModuleRecord* module_containing(EngineState* state, u64 address);
// The loaded module whose handle equals the given one, or null (a reused record has a new handle).
ModuleRecord* module_from_handle(EngineState* state, u16 handle);
// The source location of an address (all zero when unknown).
void sym_source_location(SourceLocation* out, EngineState* state, u64 address);
// The procedure containing an address, or null.
ProcedureEntry* sym_proc_at_address(EngineState* state, u64 address);

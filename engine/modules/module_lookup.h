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
// A loaded image of the target, read by RVA through the current memory view.
struct LoadedImage {
    EngineState* state;
    u64 base;
};
// The ImageRvaReader of a LoadedImage (user): true when the whole range was read.
bool engine_read_loaded_image(void* user, u32 rva, void* buffer, u32 size);
// The name of an address that lies in no procedure, read from the module's publics or exports
// (the loaded image is read through the current memory view): "module!symbol+0x1a",
// "module+0x1a30", or "?" outside every module. A return address is looked up one byte back.
// Returns the text's length.
u32 engine_address_symbol_text(EngineState* state, u64 address, bool return_address, char* out, u32 size);

#pragma once
// Loading a module of the live process: its record from the pool, its headers and sections from the
// image file, its CodeView entry through the target's memory, its PDB, and the module-loaded event.
#include <windows.h>

#include "engine/state/engine_state.h"

// Reads the image's headers and PDB and posts the module-loaded event. Debug thread only.
// 0, 2 read error, 10 32-bit image, 11 invalid PE header, 36 no free module record.
u32 sym_load_module(EngineState* state, HANDLE image_file, u64 image_base, u64* out_entry_point);

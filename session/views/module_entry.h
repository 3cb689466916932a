#pragma once
// The Modules window's rows: one per module the target has loaded, kept from the engine's module
// events.
#include "foundation/types.h"

struct ModuleRecord;

constexpr i32 kModuleEntryGrowStep = 256;

struct ModuleEntry {
    ModuleRecord* engine_module;  // the engine's record from the load event; the row's key
    const char* path;             // owned by the engine's module record, valid until its unload event
    const char* symbol_path;      // same owner
    u32 symbol_status;            // 0 symbols loaded, 1 symbol file out of sync, 2 no symbol file, 3 failed
    u64 base;
    u64 end;
    const char* file_name;        // the path after its last '\', or null
    u8 selected;                  // the Modules window's selection; 1 for the first module added (the image)
};

// Grows by kModuleEntryGrowStep records and never shrinks.
struct ModuleEntryArray {
    ModuleEntry* data;
    i32 count;
    i32 capacity;
};

// Appends a zeroed row, growing the array by kModuleEntryGrowStep; null when the heap refuses.
ModuleEntry* ModuleEntryAppend(ModuleEntryArray* array);
// The index of the row of the engine module, -1 when none has it.
i32 ModuleEntryFind(const ModuleEntryArray* array, const ModuleRecord* module);
// Removes the row at index and closes the gap; an index outside the array does nothing.
void ModuleEntryRemoveAt(ModuleEntryArray* array, i32 index);

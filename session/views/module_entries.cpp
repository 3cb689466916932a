/*
 * Keeps the Modules window's rows in a growable heap array: rows are appended zeroed, found by the
 * engine record pointer and removed by shifting the tail down, so order is kept.
 */
#include <stdlib.h>
#include <string.h>

#include "session/views/module_entry.h"

ModuleEntry* ModuleEntryAppend(ModuleEntryArray* array) {
    if (array->count == array->capacity) {
        // Grows only when full, by one step: a full array of 256 rows becomes 512.
        i32 capacity = array->capacity + kModuleEntryGrowStep;
        ModuleEntry* grown =
            static_cast<ModuleEntry*>(realloc(array->data, sizeof(ModuleEntry) * static_cast<u64>(capacity)));
        // On failure the array is left as it was.
        if (!grown) return nullptr;
        array->data = grown;
        array->capacity = capacity;
    }
    ModuleEntry* entry = &array->data[array->count++];
    memset(entry, 0, sizeof(*entry));
    return entry;
}

i32 ModuleEntryFind(const ModuleEntryArray* array, const ModuleRecord* module) {
    for (i32 i = 0; i < array->count; i++) {
        // Linear search by pointer identity; the first matching row wins.
        if (array->data[i].engine_module == module) return i;
    }
    return -1;
}

void ModuleEntryRemoveAt(ModuleEntryArray* array, i32 index) {
    if (index < 0 || index >= array->count) return;
    // Shifts count - index - 1 rows, so removing the last row moves nothing.
    memmove(&array->data[index], &array->data[index + 1],
            sizeof(ModuleEntry) * static_cast<u64>(array->count - index - 1));
    array->count -= 1;
}

#include "engine/modules/start_tables.h"

#include <string.h>

#include "engine/modules/module_lookup.h"
#include "engine/stack/unwind.h"
#include "symbols/nearest_symbol.h"

static ModuleRecord* module_with_file_name(EngineState* state, const char* name) {
    for (ModuleRecord* module = state->module_head; module; module = module->next)
        if (module->file_name && _stricmp(module->file_name, name) == 0) return module;
    return nullptr;
}

void engine_read_start_tables(EngineState* state, u64 loader_breakpoint) {
    MemoryView* view = engine_current_view(state);
    ModuleRecord* program = state->module_head;
    ModuleRecord* libraries[2] = {module_containing(state, loader_breakpoint),
                                  module_with_file_name(state, "kernel32.dll")};
    if (program) unwind_get_pdata(view, program);
    for (ModuleRecord* library : libraries) {
        if (!library || library == program) continue;
        unwind_get_pdata(view, library);
        LoadedImage image = {state, library->base};
        module_exports(library, engine_read_loaded_image, &image);
    }
}

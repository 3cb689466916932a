#include "engine/modules/start_tables.h"

#include "engine/modules/module_lookup.h"
#include "engine/stack/unwind.h"
#include "symbols/nearest_symbol.h"

void engine_read_start_tables(EngineState* state) {
    MemoryView* view = engine_current_view(state);
    ModuleRecord* program = state->module_head;
    if (program) unwind_get_pdata(view, program);
    // The system's libraries are mapped at the same address in every process: the debugger's own copies say
    // where the program's are.
    const char* names[2] = {"ntdll.dll", "kernel32.dll"};
    for (const char* name : names) {
        HMODULE own = GetModuleHandleA(name);
        ModuleRecord* library = own ? module_containing(state, reinterpret_cast<u64>(own)) : nullptr;
        if (!library || library == program) continue;
        unwind_get_pdata(view, library);
        LoadedImage image = {state, library->base};
        module_exports(library, engine_read_loaded_image, &image);
    }
}

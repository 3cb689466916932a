// Names of addresses outside every procedure, with the loaded images read through the engine's
// current memory view (whose image pages are kept across stops).
#include <stdio.h>

#include "engine/modules/module_lookup.h"
#include "foundation/memory_view.h"
#include "symbols/nearest_symbol.h"

// A table is built once per module: its export directory, read whole, comes in one request to the
// target rather than page by page through the view's cache; small reads (a name outside the
// directory) go through the view and the kept image pages.
bool engine_read_loaded_image(void* user, u32 rva, void* buffer, u32 size) {
    const LoadedImage* image = static_cast<const LoadedImage*>(user);
    MemoryView* view = engine_current_view(image->state);
    if (!view) return false;
    if (size > kMemoryViewPageSize && view->read) {
        u64 got = 0;
        return view->read(image->base + rva, buffer, size, &got, view->user) && got == size;
    }
    return memview_read(view, image->base + rva, buffer, size, nullptr);
}

u32 engine_address_symbol_text(EngineState* state, u64 address, bool return_address, char* out, u32 size) {
    if (size == 0) return 0;
    ModuleRecord* module = module_containing(state, address);
    if (!module) {
        int n = snprintf(out, size, "?");
        return n > 0 ? static_cast<u32>(n) : 0;
    }
    LoadedImage image = {state, module->base};
    return module_address_text(module, address, return_address, engine_read_loaded_image, &image, out, size);
}

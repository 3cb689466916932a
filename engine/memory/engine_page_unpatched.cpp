#include "engine/interface/memory_interface.h"

u32 engine_read_page_unpatched(EngineState* state, u64 page_address, u8* out_page) {
    if (!state || !out_page) return kResultBadArgument;
    u64 page = page_address & ~static_cast<u64>(kMemoryViewPageSize - 1);
    u64 got = 0;
    MemoryView* view = engine_current_view(state);
    kept_pages_refresh_view(state, view, page, page + kMemoryViewPageSize);
    // The copy shows the program's own bytes where breakpoint bytes stand, whatever the page's
    // protection says now (the program may have made its code page writable or data).
    if (!memview_read_program(view, page, out_page, kMemoryViewPageSize, &got) || got != kMemoryViewPageSize)
        return kResultMemoryAccessFailed;
    return kResultOk;
}

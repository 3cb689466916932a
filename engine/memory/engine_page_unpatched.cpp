#include "engine/disasm/disasm.h"
#include "engine/interface/memory_interface.h"

static bool engine_page_is_executable(HANDLE process, u64 page) {
    MEMORY_BASIC_INFORMATION info = {};
    if (!VirtualQueryEx(process, reinterpret_cast<void*>(page), &info, sizeof(info))) return false;
    const DWORD executable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return info.State == MEM_COMMIT && (info.Protect & executable) != 0;
}

u32 engine_read_page_unpatched(EngineState* state, u64 page_address, u8* out_page) {
    if (!state || !out_page) return kResultBadArgument;
    u64 page = page_address & ~static_cast<u64>(kMemoryViewPageSize - 1);
    u64 got = 0;
    MemoryView* view = engine_current_view(state);
    kept_pages_refresh_view(state, view, page, page + kMemoryViewPageSize);
    if (!memview_read(view, page, out_page, kMemoryViewPageSize, &got) || got != kMemoryViewPageSize)
        return kResultMemoryAccessFailed;
    // The copy shows the program's own instructions where breakpoint bytes stand.
    if (engine_page_is_executable(state->process, page)) disasm_hide_breakpoints(state, page, out_page, kMemoryViewPageSize);
    return kResultOk;
}

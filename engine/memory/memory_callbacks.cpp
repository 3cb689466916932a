#include "engine/memory/memory_callbacks.h"

#include "engine/disasm/disasm.h"
#include "engine/memory/kept_image_pages.h"
#include "engine/memory/region_query.h"
#include "engine/state/engine_state.h"

bool memview_read_process_memory(u64 address, void* buffer, u64 size, u64* out_count, void* user) {
    EngineState* state = static_cast<EngineState*>(user);
    if (kept_pages_read(state, address, buffer, size)) {
        if (out_count) *out_count = size;
        return true;
    }
    SIZE_T got = 0;
    BOOL ok = ReadProcessMemory(state->process, reinterpret_cast<LPCVOID>(address), buffer, size, &got);
    if (out_count) *out_count = got;
    return ok && got == size;
}

int memview_query_region(u64 address, u32* out_flags, void* user) {
    EngineState* state = static_cast<EngineState*>(user);
    MEMORY_BASIC_INFORMATION info = {};
    if (!target_query_region(state->process, address, &info)) return 0;
    *out_flags = (info.AllocationProtect & 0xF0) ? 1u : 0u;
    return 1;
}

// True when every page of the range may be written by a debugger: writable memory, or code, which
// the system makes writable for the moment of the write. Read-only data and inaccessible or guard
// pages are not: Windows refuses such a write, and Wine would carry it out, so it is refused here.
static bool memview_range_writable(HANDLE process, u64 address, u64 size) {
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    u64 at = address;
    u64 end = address + size;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info = {};
        if (!target_query_region(process, at, &info)) return false;
        if (info.State != MEM_COMMIT || (info.Protect & PAGE_GUARD) || !(info.Protect & writable)) return false;
        u64 region_end = reinterpret_cast<u64>(info.BaseAddress) + info.RegionSize;
        if (region_end <= at) return false;
        at = region_end;
    }
    return true;
}

bool memview_write_process_memory(u64 address, const void* data, u64 size, u64* out_count, void* user) {
    EngineState* state = static_cast<EngineState*>(user);
    if (out_count) *out_count = 0;
    if (size == 0) return true;
    if (address + size < address || !memview_range_writable(state->process, address, size)) return false;
    SIZE_T written = 0;
    BOOL ok = WriteProcessMemory(state->process, reinterpret_cast<LPVOID>(address), data, size, &written);
    if (out_count) *out_count = written;
    if (written) kept_pages_patch(state, address, data, written);
    return ok && written == size;
}

void memview_show_program_bytes(u64 address, u8* bytes, u64 size, void* user) {
    disasm_hide_breakpoints(static_cast<EngineState*>(user), address, bytes, size);
}

#include "engine/memory/memory_callbacks.h"

#include "engine/memory/kept_image_pages.h"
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
    if (!VirtualQueryEx(state->process, reinterpret_cast<LPCVOID>(address), &info, sizeof(info))) return 0;
    *out_flags = (info.AllocationProtect & 0xF0) ? 1u : 0u;
    return 1;
}

bool memview_write_process_memory(u64 address, const void* data, u64 size, u64* out_count, void* user) {
    EngineState* state = static_cast<EngineState*>(user);
    SIZE_T written = 0;
    BOOL ok = WriteProcessMemory(state->process, reinterpret_cast<LPVOID>(address), data, size, &written);
    if (out_count) *out_count = written;
    if (written) kept_pages_patch(state, address, data, written);
    return ok && written == size;
}

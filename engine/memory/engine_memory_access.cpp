#include "engine/interface/memory_interface.h"

u32 engine_read_memory(EngineState* state, u64 address, void* buffer, u64 size, u64* out_count) {
    if (!state) return kResultBadArgument;
    // Memory windows show code as it is now, even where the target rewrote a kept page.
    if (size <= 64 * kMemoryViewPageSize) kept_pages_refresh_view(state, engine_current_view(state), address, address + size);
    bool read = memview_read(engine_current_view(state), address, buffer, size, out_count);
    return read ? kResultOk : kResultMemoryAccessFailed;
}

u32 engine_read_previous_memory(EngineState* state, u64 address, void* buffer, u64 size, u64* out_count) {
    if (!state) return kResultBadArgument;
    return memview_read_cached_only(engine_previous_view(state), address, buffer, size, out_count);
}

u32 engine_write_memory(EngineState* state, u64 address, u64 value, u64 size) {
    if (!state) return kResultBadArgument;
    if (size > 8) return kResultBadArgument;
    return memview_write(engine_current_view(state), address, &value, size) ? kResultOk : kResultMemoryAccessFailed;
}

u32 engine_write_bitfield(EngineState* state, u64 address, u64 value, u64 size, u32 bit_width, u32 bit_offset) {
    if (!state) return kResultBadArgument;
    // A field must lie inside the bytes written back, or the write would change nothing.
    if (size > 8 || bit_width == 0 || bit_offset >= size * 8 || bit_width > size * 8 - bit_offset)
        return kResultBadArgument;
    u64 old = 0;
    if (!memview_read(engine_current_view(state), address, &old, size, nullptr)) return kResultMemoryAccessFailed;
    u64 ones = bit_width == 64 ? ~0ull : (1ull << bit_width) - 1;
    u64 mask = ones << bit_offset;
    u64 updated = ((value << bit_offset) & mask) | (old & ~mask);
    return memview_write(engine_current_view(state), address, &updated, size) ? kResultOk : kResultMemoryAccessFailed;
}

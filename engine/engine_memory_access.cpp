/*
 * Reads and writes target memory through the engine's memory views. Results are 0 on success, 1
 * for a null state or bad arguments, and 37 when the current view fails. Reads of the previous
 * view use only its cache and return its own result.
 */
#include "engine/engine_interface.h"

u32 engine_read_memory(EngineState* state, u64 address, void* buffer, u64 size, u64* out_count) {
    if (!state) return 1;
    return memview_read(engine_current_view(state), address, buffer, size, out_count) ? 0 : 37;
}

u32 engine_read_previous_memory(EngineState* state, u64 address, void* buffer, u64 size, u64* out_count) {
    if (!state) return 1;
    return memview_read_cached_only(engine_previous_view(state), address, buffer, size, out_count);
}

u32 engine_write_memory(EngineState* state, u64 address, u64 value, u64 size) {
    if (!state) return 1;
    if (size > 8) return 1;
    // The first size bytes of value are its low-order bytes on little-endian x64.
    return memview_write(engine_current_view(state), address, &value, size) ? 0 : 37;
}

u32 engine_write_bitfield(EngineState* state, u64 address, u64 value, u64 size, u32 bit_width, u32 bit_offset) {
    if (!state) return 1;
    // A field must lie inside the bytes written back, or the write would change nothing.
    if (size > 8 || bit_width == 0 || bit_offset >= size * 8 || bit_width > size * 8 - bit_offset) return 1;
    u64 old = 0;
    // Reading first keeps the bits outside the field. old starts at zero, so only its low size
    // bytes come from memory.
    if (!memview_read(engine_current_view(state), address, &old, size, nullptr)) return 37;
    // A shift by 64 is undefined, so a full-width field takes all ones. Example: width 3, offset 4
    // gives mask 0x70, and value 5 becomes 0x50.
    u64 ones = bit_width == 64 ? ~0ull : (1ull << bit_width) - 1;
    u64 mask = ones << bit_offset;
    u64 updated = ((value << bit_offset) & mask) | (old & ~mask);
    return memview_write(engine_current_view(state), address, &updated, size) ? 0 : 37;
}

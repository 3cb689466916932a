#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/interface/memory_interface.h"

u32 engine_read_memory(EngineState* state, u64 address, void* buffer, u64 size, u64* out_count) {
    if (!state) return kResultBadArgument;
    // Memory windows show code as it is now, even where the target rewrote a kept page.
    if (size <= 64 * kMemoryViewPageSize) kept_pages_refresh_view(state, engine_current_view(state), address, address + size);
    bool read = memview_read_program(engine_current_view(state), address, buffer, size, out_count);
    return read ? kResultOk : kResultMemoryAccessFailed;
}

u32 engine_read_previous_memory(EngineState* state, u64 address, void* buffer, u64 size, u64* out_count) {
    if (!state) return kResultBadArgument;
    // Compared with the current bytes, which show the program's bytes under breakpoints too.
    return memview_read_program_cached_only(engine_previous_view(state), address, buffer, size, out_count);
}

// Writes the program's bytes. A byte under one of the engine's breakpoints becomes the byte the
// breakpoint keeps while the 0xCC stays in the target: the breakpoint goes on firing, the memory
// and disassembly views show the new byte, and removing the breakpoint puts back the new byte
// instead of the old one. A plain write there would disarm the breakpoint unseen.
static u32 engine_write_program_bytes(EngineState* state, u64 address, const u8* bytes, u64 size) {
    u8 target[8];
    SavedByteRef refs[8];
    bool covered = false;
    for (u64 i = 0; i < size; i++) {
        refs[i] = bp_saved_byte_at(state, address + i);
        target[i] = refs[i].saved && refs[i].int3_in_target ? kBreakpointByte : bytes[i];
        covered = covered || refs[i].saved;
    }
    if (!memview_write(engine_current_view(state), address, target, size)) return kResultMemoryAccessFailed;
    for (u64 i = 0; i < size; i++) {
        if (refs[i].saved) *refs[i].saved = bytes[i];
    }
    if (covered) FlushInstructionCache(state->process, reinterpret_cast<void*>(address), size);
    return kResultOk;
}


u32 engine_write_memory(EngineState* state, u64 address, u64 value, u64 size) {
    if (!state) return kResultBadArgument;
    if (size > 8) return kResultBadArgument;
    if (address + size < address) return kResultMemoryAccessFailed;
    u8 bytes[8];
    memcpy(bytes, &value, sizeof(bytes));  // the low bytes first, as the target stores them
    return engine_write_program_bytes(state, address, bytes, size);
}

u32 engine_write_bitfield(EngineState* state, u64 address, u64 value, u64 size, u32 bit_width, u32 bit_offset) {
    if (!state) return kResultBadArgument;
    // A field must lie inside the bytes written back, or the write would change nothing.
    if (size > 8 || bit_width == 0 || bit_offset >= size * 8 || bit_width > size * 8 - bit_offset) return kResultBadArgument;
    if (address + size < address) return kResultMemoryAccessFailed;
    u64 old = 0;
    if (!memview_read_program(engine_current_view(state), address, &old, size, nullptr)) return kResultMemoryAccessFailed;
    u64 ones = bit_width == 64 ? ~0ull : (1ull << bit_width) - 1;
    u64 mask = ones << bit_offset;
    u64 updated = ((value << bit_offset) & mask) | (old & ~mask);
    u8 bytes[8];
    memcpy(bytes, &updated, sizeof(bytes));
    return engine_write_program_bytes(state, address, bytes, size);
}

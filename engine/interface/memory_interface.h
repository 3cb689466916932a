#pragma once
// The engine interface for the UI thread: the target's memory as the current and the previous stop
// see it, and writes to it.
#include "engine/state/engine_state.h"

// Reads through the current stop's view; returns 0 with out_count, 37 when the read fails, 1 for a
// null state.
u32 engine_read_memory(EngineState* state, u64 address, void* buffer, u64 size, u64* out_count);
// Reads the previous stop's cached pages only; returns 0, 35 as soon as a page is not cached there,
// 1 for a null state.
u32 engine_read_previous_memory(EngineState* state, u64 address, void* buffer, u64 size, u64* out_count);
// Reads the whole page holding the address into out_page (4096 bytes), an executable page showing the
// program's own bytes where breakpoint bytes stand; returns 0, 37 unreadable, 1 for a null argument.
u32 engine_read_page_unpatched(EngineState* state, u64 page_address, u8* out_page);
// Writes the low size bytes of the value; returns 0, 37 when the write fails, 1 for a size above 8. A
// byte under one of the engine's breakpoints replaces the byte the breakpoint keeps, and the
// breakpoint stays planted.
u32 engine_write_memory(EngineState* state, u64 address, u64 value, u64 size);
// Writes a bit field inside size bytes of storage; returns 0, 37 when the read or write fails, 1 for
// a field outside the storage. Breakpoint bytes are kept as engine_write_memory keeps them.
u32 engine_write_bitfield(EngineState* state, u64 address, u64 value, u64 size, u32 bit_width, u32 bit_offset);

#pragma once
// The engine interface for the UI thread: disassembly of the target's code between sync points.
#include "engine/state/engine_state.h"

// Returns 0 with the sync-point interval [start, end) holding an address, 28 when no module contains
// it, 29 when no section or interval holds it, or what building the section's sync points gave
// (1, 30 unreadable, 31 not code, 32 larger than 32 MB).
u32 engine_get_disassembly_range(EngineState* state, u64 address, u64* out_start, u64* out_end);

// Called once per instruction; bytes and text are valid during the call only.
typedef void (*DisasmInstructionCallback)(u64 address, const u8* bytes, u32 length, const char* text, void* user);

// Lists the instructions of [start, end) with breakpoint bytes hidden and call targets named; bytes
// that do not decode are listed one at a time as "??". Returns 0, 1 when the range holds more than
// 8192 bytes (or ends before it starts), 30 when its bytes cannot be read.
u32 engine_disassemble_range(EngineState* state, u64 start, u64 end, DisasmInstructionCallback callback, void* user);

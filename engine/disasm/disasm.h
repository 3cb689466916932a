#pragma once
// Disassembly of the target's code: per code section a table of sync points (addresses where
// decoding may safely start, at most about 8192 bytes apart), the interval around an address,
// and the listing of an interval with breakpoint bytes hidden and call targets named.
#include "engine/disasm/disasm_decoder.h"
#include <windows.h>

#include "foundation/result_codes.h"
#include "foundation/types.h"

struct EngineState;
struct ModuleRecord;

// Sync points lie at most about this far apart; also the most bytes one listing covers.
constexpr u64 kDisasmIntervalBytes = 8192;
constexpr u32 kDisasmMaxSectionSize = 0x2000000; // 32 MB
// A section whose characteristics have neither IMAGE_SCN_CNT_CODE nor IMAGE_SCN_MEM_EXECUTE.
constexpr u32 kDisasmCodeCharacteristics = 0x20000020;

// The state of a section's sync-point slot: the count when built (> 0), else one of these.
// A slot still zero from the record's clearing counts as not built.
constexpr i32 kSyncPointsNotBuilt = -1;
constexpr i32 kSyncPointsUnreadable = -2;
constexpr i32 kSyncPointsNotCode = -3;
constexpr i32 kSyncPointsTooLarge = -4;

// Table capacity for a section of virtual_size bytes: one point per 8192 bytes and the end, plus
// spare room for intervals that come out shorter than 8192 bytes.
u64 disasm_sync_point_capacity(u32 virtual_size);

// The first known instruction boundary above address, or ~0 when none: a function's start or end
// in the function table (entries ordered by address, as the image format requires), the start of
// the next object file's code in the PDB's section contributions, and with `procedures` the next
// procedure of the address's compiland in the PDB (which also knows leaf functions without unwind
// data; reads that one compiland). Decoding that runs through data (jump tables between
// functions) is cut there, so that each function is decoded from its first byte.
u64 disasm_next_code_boundary(const ModuleRecord* module, const RUNTIME_FUNCTION* functions, u32 count, u64 address,
                              bool procedures);

// Builds, once, the sync points of a 1-based section. 0 (built now or before), 1 section number
// out of range, 30 section unreadable, 31 not code, 32 larger than 32 MB; a failure is recorded
// and given again on every later request.
u32 disasm_build_sync_points(EngineState* state, ModuleRecord* module, u32 section);

// Puts the saved instruction bytes of the engine's breakpoints that lie in [start, start + size)
// back into a copy of the target's bytes, so that listings show the program's own instructions.
void disasm_hide_breakpoints(EngineState* state, u64 start, u8* bytes, u64 size);

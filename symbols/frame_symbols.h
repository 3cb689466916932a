#pragma once
// Symbols of call-stack frames and of addresses in disassembly, from a module's tables.
#include "foundation/types.h"
#include "symbols/module_record.h"
#include "symbols/symbol_tables.h"

constexpr u32 kDisasmSymbolNameCap = 128;

// Frame 0 is the innermost frame (address = current instruction); larger indices are callers
// (address = return address). Outs: the procedure, the innermost scope holding the address (a
// BlockEntry or the ProcedureEntry) and the line; null, null and 0 when unknown.
void sym_symbolize_frame(ModuleRecord* module, u64 address, u32 frame_index, ProcedureEntry** out_procedure,
                         const void** out_scope, u32* out_line);
// The symbolic-address callback of the disassembler (context: the ModuleRecord): names the
// procedure holding the address and gives the address's offset in it; 1 when named, else 0.
u32 sym_disasm_symbol_cb(u64 address, char* buffer, u32 buffer_length, u64* offset, void* context);

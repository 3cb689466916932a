#pragma once
// One x64 instruction at a time: decoding (64-bit long mode, 64-bit stack), the classes that
// stepping needs, and the Intel-syntax text of the disassembly with procedure names for targets.
#include <Zydis/Zydis.h>

#include "foundation/types.h"

struct MemoryView;

constexpr u32 kMaxInstructionLength = 15;
// Text of one formatted instruction, NUL included.
constexpr u32 kDisasmTextSize = 256;

// Names an address as a procedure: writes the name (NUL-terminated, at most buffer_length bytes)
// and the offset from the procedure's start; 1 when it named one, else 0.
typedef u32 (*DisasmSymbolCallback)(u64 address, char* buffer, u32 buffer_length, u64* offset, void* context);

// 64-bit long mode with a 64-bit stack; the decoder holds only its mode, so each caller sets up
// its own and the stepping code may decode on both threads.
void disasm_init_decoder(ZydisDecoder* decoder);
// Decodes the instruction at the start of bytes, looking at no more than 15 of them.
// False when they do not hold a whole valid instruction.
bool disasm_decode_bytes(const u8* bytes, u64 size, ZydisDecodedInstruction* out);
// Reads up to 15 bytes at the address through the view's read callback (never the cache) and
// decodes them. False when nothing there can be read or it does not decode.
bool disasm_decode_at(MemoryView* view, u64 address, ZydisDecodedInstruction* out);

// Classes for stepping, from the decoder's category and prefix flags, never from mnemonic text.
bool disasm_is_call(const ZydisDecodedInstruction* instruction);
bool disasm_is_unconditional_branch(const ZydisDecodedInstruction* instruction);
// A string instruction (movs, stos, lods, cmps, scas, ins, outs) under a repeat prefix.
bool disasm_is_rep_string(const ZydisDecodedInstruction* instruction);

// The Intel-syntax formatter with the disassembly's fixed settings; each caller sets up its own.
struct DisasmFormatter {
    ZydisFormatter formatter;
    ZydisFormatterFunc default_print_address_absolute; // the library's, for addresses the callback does not name
};
// Sets up a formatter; false when the library refuses one of the settings.
bool disasm_formatter_init(DisasmFormatter* out);

// Decodes and formats the instruction at the start of bytes (at most 15 looked at) as it sits at
// runtime_address. Branch and memory targets that the callback names are printed as name or
// name+0xN. Returns the instruction's length, or 0 (text "??") when it does not decode or there is
// no formatter.
u32 disasm_format_bytes(const DisasmFormatter* formatter, const u8* bytes, u64 size, u64 runtime_address,
                        DisasmSymbolCallback symbols, void* symbol_context, char* text, u32 text_size);

#pragma once
// The x64 unwinder: computes a caller's registers from a callee's through the target's function
// table (.pdata) and unwind information, read through a memory view.
#include <stddef.h>
#include <windows.h>

#include "foundation/memory_view.h"
#include "foundation/types.h"
#include "symbols/module_record.h"

struct EngineState;

enum UnwindResult : u32 {
    kUnwindOk = 0,
    kUnwindDataUnreadable = 0x8007001E, // also damaged data: a code whose slots run past the codes
    kUnwindChainTooLong = 0x80004005,   // more than kUnwindMaxChainHops chained records
    kUnwindBadOperation = 0x8000FFFF,   // an operation above 10
};

enum UnwindOperation : u8 {
    kUnwindOpPushNonvol = 0,
    kUnwindOpAllocLarge = 1,
    kUnwindOpAllocSmall = 2,
    kUnwindOpSetFpreg = 3,
    kUnwindOpSaveNonvol = 4,
    kUnwindOpSaveNonvolFar = 5,
    kUnwindOpEpilog = 6, // version 2; skipped in version 1
    kUnwindOpSpare = 7,
    kUnwindOpSaveXmm128 = 8,
    kUnwindOpSaveXmm128Far = 9,
    kUnwindOpPushMachframe = 10,
};

constexpr u8 kUnwindFlagChained = 0x20; // in the version-and-flags byte
constexpr u32 kUnwindMaxChainHops = 32;
constexpr u32 kUnwindMaxCodeSlots = 256; // 255 codes, made even for the chained entry

// The 4-byte header, the codes and, for chained information, the chained RUNTIME_FUNCTION.
struct UnwindInfo {
    u8 version_and_flags; // version in bits 0 to 2, flags in bits 3 to 7
    u8 prologue_size;
    u8 code_count;
    u8 frame;             // frame register in bits 0 to 3, offset / 16 in bits 4 to 7
    u16 codes[kUnwindMaxCodeSlots + sizeof(RUNTIME_FUNCTION) / 2];
};

// Target addresses each restored register was read from (0 where none); order as in the codes.
struct UnwindContextPointers {
    u64 integer[16];
    u64 xmm[16];
};

// Reads instruction bytes of a possible epilogue.
struct UnwindCodeReader {
    MemoryView* view;
    u64 address;
    // The address is a caller's return address: the call before it ran the whole prologue, and
    // no epilogue has begun, so the code there is not read as one (after a call that ends its
    // function the bytes there are the next function's, a lone ret perhaps).
    u8 at_return_address = 0;
};

inline u32 unwind_info_version(const UnwindInfo* info) { return info->version_and_flags & 7u; }
inline bool unwind_info_chained(const UnwindInfo* info) { return (info->version_and_flags & kUnwindFlagChained) != 0; }
inline u32 unwind_info_frame_register(const UnwindInfo* info) { return info->frame & 0xFu; }
inline u64 unwind_info_frame_offset(const UnwindInfo* info) { return static_cast<u64>(info->frame >> 4) * 16; }
// The chained entry follows the codes, their count made even. Only for chained information.
RUNTIME_FUNCTION unwind_info_chained_entry(const UnwindInfo* info);

inline u32 unwind_code_operation(u16 code) { return (code >> 8) & 0xFu; }
inline u32 unwind_code_info(u16 code) { return code >> 12; }
inline u32 unwind_code_prologue_offset(u16 code) { return code & 0xFFu; }
// Slots (2-byte records) a code takes, itself included; 0 for an operation above 10.
u32 unwind_code_slots(u16 code);

// Integer register 0 to 15 of the codes (RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8 to R15).
inline u64* unwind_context_register(CONTEXT* context, u32 reg) {
    return reinterpret_cast<u64*>(reinterpret_cast<u8*>(context) + offsetof(CONTEXT, Rax)) + (reg & 15u);
}
inline M128A* unwind_context_xmm(CONTEXT* context, u32 reg) {
    return reinterpret_cast<M128A*>(reinterpret_cast<u8*>(context) + offsetof(CONTEXT, Xmm0)) + (reg & 15u);
}
// Pops one stack word into an integer register, recording where it came from.
void unwind_pop_register(MemoryView* view, CONTEXT* context, u32 reg, UnwindContextPointers* context_pointers);
// Pops the return address into RIP.
void unwind_pop_return_address(MemoryView* view, CONTEXT* context);

// The module's copy of its function table, read through the view on first use; null without one.
RUNTIME_FUNCTION* unwind_get_pdata(MemoryView* view, ModuleRecord* module);
// The entry with BeginAddress <= address - base <= EndAddress, or null.
RUNTIME_FUNCTION* unwind_find_runtime_function(MemoryView* view, ModuleRecord* module, u64 address);
// Reads the unwind information at an address into the caller's record; false when unreadable.
bool unwind_read_unwind_info(MemoryView* view, u64 address, UnwindInfo* out);
// The last entry of the entry's chain (the entry itself when unchained or unreadable).
RUNTIME_FUNCTION unwind_primary_unwind_info(MemoryView* view, const RUNTIME_FUNCTION* entry, u64 image_base);
// 0 when unreadable.
u64 unwind_read_u64(MemoryView* view, u64 address);
// The byte at the reader's address plus offset; 0 when unreadable.
u8 unwind_peek_code_byte(UnwindCodeReader* reader, u64 offset);

// Unwinds one frame: context in, the caller's context out. handler_data is not read; *out_handler
// is always set to null. An UnwindResult.
u32 unwind_virtual_unwind(EngineState* state, u64 image_base, u64 instruction_pointer,
                          const RUNTIME_FUNCTION* function_entry, CONTEXT* context, void** handler_data,
                          u64* out_establisher_frame, UnwindContextPointers* context_pointers,
                          void** out_handler, UnwindCodeReader* code_reader);
// Unwinds a frame stopped in an epilogue described by version-2 EPILOG codes.
u32 unwind_in_epilogue(MemoryView* view, u64 image_base, u64 instruction_pointer, u64 epilogue_offset,
                       const RUNTIME_FUNCTION* function_entry, CONTEXT* context,
                       UnwindContextPointers* context_pointers);
// Undoes the executed codes of the entry and its chain, then pops the return address unless a
// machine frame gave it.
u32 unwind_apply_codes(MemoryView* view, u64 image_base, u64 instruction_pointer, u64 establisher_frame,
                       const RUNTIME_FUNCTION* function_entry, CONTEXT* context,
                       UnwindContextPointers* context_pointers, RUNTIME_FUNCTION* out_last_entry);

#pragma once
// A small hand-made target: an image with a function table, unwind information and code bytes,
// and a stack, placed in this process's memory. The unwinder reads it through a memory view whose
// callback serves only these two regions; the system's own unwinder can read the same bytes.
#include <windows.h>

#include <vector>

#include "engine/stack/unwind.h"
#include "engine/state/engine_state.h"

constexpr u64 kFixtureImageSize = 0x10000;
// Reserved after the image and never served, so reads past the image fail.
constexpr u64 kFixtureImageGuard = 0x10000;
constexpr u64 kFixtureStackSize = 0x30000;
constexpr u32 kFixturePdataRva = 0x1000;
constexpr u32 kFixtureMaxFunctions = 64;

struct FixtureFunction {
    u32 begin;
    u32 end;
    u32 unwind_rva;
};

// Builds the UNWIND_INFO bytes: header, codes, padding and (when chained) the chained entry.
std::vector<u8> fixture_unwind_info(u8 version, u8 flags, u8 prologue_size, u8 frame_register, u8 frame_offset,
                                    const std::vector<u16>& codes, const RUNTIME_FUNCTION* chained = nullptr);
// One code word: prologue offset, operation, operation info.
inline u16 fixture_code(u8 prologue_offset, u8 op, u8 info) {
    return static_cast<u16>(prologue_offset | (op << 8) | (info << 12));
}

struct FixtureTarget {
    u8* image;
    u64 base;
    u8* stack;
    u64 stack_base;
    // Readable ranges: the callback fails for anything else or anything inside the hole.
    u64 hole_start;
    u64 hole_end;
    u32 read_calls;
    std::vector<FixtureFunction> functions;
    EngineState* state;
    ModuleRecord* module;
    MemoryView view;
    u8* page_store; // for the cached variant
    UnwindCodeReader reader;
    bool registered; // the table was given to the system's unwinder
};

// Maps the image and stack, fills the stack word k with the value fixture_stack_value(k).
void fixture_create(FixtureTarget* target);
void fixture_destroy(FixtureTarget* target);
inline u64 fixture_stack_value(u64 index) { return 0x5A5A000000000000ull + index * 0x10001ull; }

// Adds a function and its unwind information (functions must be added in address order), and code bytes.
void fixture_add_function(FixtureTarget* target, u32 begin, u32 end, u32 unwind_rva, const std::vector<u8>& info);
void fixture_put_bytes(FixtureTarget* target, u32 rva, const std::vector<u8>& bytes);
// Writes the function table and points the module record at it; call after the last function.
void fixture_finish(FixtureTarget* target);
// Switches the view's page cache on or off (the results must not depend on it).
void fixture_set_cache(FixtureTarget* target, bool enabled);

// A context with distinct values in every register, RSP at the stack's middle plus the given offset.
void fixture_context(FixtureTarget* target, CONTEXT* context, u64 stack_offset);
// Stack word index of an address in the stack.
inline u64 fixture_stack_index(FixtureTarget* target, u64 address) { return (address - target->stack_base) / 8; }

RUNTIME_FUNCTION* fixture_entry(FixtureTarget* target, u32 begin);

struct UnwindOutcome {
    u32 result;
    CONTEXT context;
    u64 establisher;
    UnwindContextPointers pointers;
};

// Kestrune's unwinder on the fixture.
UnwindOutcome fixture_unwind(FixtureTarget* target, u32 function_begin, u64 instruction_pointer, const CONTEXT& start);
// The system's unwinder (RtlVirtualUnwind) on the same bytes; pointers converted to addresses.
UnwindOutcome system_unwind(FixtureTarget* target, u32 function_begin, u64 instruction_pointer, const CONTEXT& start);

// Compares two outcomes register by register with gtest expectations (RIP, RSP, the 16 integer
// registers, XMM0 to 15, establisher frame and the context pointers of both).
void expect_same_unwind(const UnwindOutcome& ours, const UnwindOutcome& reference, const char* what);

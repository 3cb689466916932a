#pragma once
// Call stacks: every thread's frames unwound and symbolized at each stop, and the current thread's
// frames serialized, with their parameters, into the call-stack snapshot.
#include "engine/state/engine_state.h"

// Frames a thread holds; its frame array keeps one more entry for the terminating frame.
constexpr u32 kCallStackFrameLimit = kMaxStackFrames - 1;
// An address seen this often in an overflowed stack belongs to an endless recursion.
constexpr u32 kRepeatedFrameCount = 32;
// Steps of one walk over an overflowed stack, hidden frames included: far more frames than any
// stack holds, so only a stack whose unwinding never ends reaches it.
constexpr u32 kCallStackMaxWalkSteps = 1u << 20;

// Recursion table of a collapsing walk, in the engine's message buffer: return-address slots
// (0 = empty), then one entry per slot.
constexpr u32 kRecursionTableSlots = 0x20000;
constexpr u32 kRecursionNoModule = 0xFFFFFFFFu;
struct RecursionEntry {
    u32 count;
    u32 module_index; // pool index, kRecursionNoModule when none
    u64 function_entry;
};
constexpr u64 kRecursionTableBytes = kRecursionTableSlots * (8ull + sizeof(RecursionEntry));
static_assert(sizeof(RecursionEntry) == 16, "recursion entries are 16 bytes");
static_assert(kRecursionTableBytes <= kMessageBufferSize, "the recursion table fits the message buffer");

struct RecursionTable {
    u64* addresses;
    RecursionEntry* entries;
    u32 inserted;
};

// Fills the thread's frames and frame count from its current context.
void callstack_build(EngineState* state, ThreadRecord* thread);
// A caller frame's procedure names the thread's top function when nothing has named it yet (the
// thread list shows it); the innermost frame never does.
void callstack_name_top_function(ThreadRecord* thread, u32 frame_index, const ProcedureEntry* procedure);
// Serializes the current thread's frames into the message buffer and posts the snapshot.
void callstack_publish(EngineState* state);
// The snapshot of a thread's frames (none for a null thread) in [out, out + capacity); returns its
// length. A snapshot longer than the space is cut after the last field that fits whole.
u64 callstack_serialize(EngineState* state, ThreadRecord* thread, u8* out, u64 capacity);
// Module, procedure and innermost scope holding the thread's current instruction pointer; each
// null when unknown (no module: all three).
void sym_scope_at_ip(EngineState* state, ThreadRecord* thread, ModuleRecord** out_module,
                     ProcedureEntry** out_procedure, const void** out_scope);

// The recursion table laid over the message buffer, emptied.
RecursionTable recursion_table_reset(u8* buffer);
// The entry of an address, or null when it is not in the table.
RecursionEntry* recursion_table_find(RecursionTable* table, u64 address);
// Adds one sighting of an address; false when the table is full and the address is new.
bool recursion_table_count(RecursionTable* table, u64 address, u32 module_index, u64 function_entry);

#pragma once
// One processor-breakpoint slot; slot k drives debug register k of every thread.
#include "foundation/types.h"

struct ExprNode;
struct ModuleRecord;
struct ProcedureEntry;

struct ConditionScope {
    ModuleRecord* module;
    ProcedureEntry* procedure;
    const void* block;
};

struct HardwareSlot {
    u64 address; // 0: free
    u32 size;    // 1, 2, 4 or 8
    u32 access;  // 0 write, 1 read or write, 2 execute
    ExprNode* condition;
    ConditionScope condition_scope;
    u32 hit_count;  // accesses caught in this run, the condition held or not
};

constexpr u32 kHardwareSlotCount = 4;

#pragma once
// A code breakpoint of the engine: an int3 written over the first byte of an instruction.
#include "engine/breakpoints/hardware_slot.h"
#include "symbols/symbol_tables.h"

struct BreakpointLocation {
    BreakpointLocation* next; // active list, newest first; the free list links through this field too
    BreakpointLocation* previous;
    u8 pending;
    char* file_path;
    u32 line;
    char* function_name;
    u32 overload_key;
    u8 saved_byte;
    ModuleRecord* module;
    u64 address;
    SourceLocation source;
    ExprNode* condition;
    ConditionScope condition_scope;
    u32 hit_count;  // arrivals at the location in this run, the condition held or not
};

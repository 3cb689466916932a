#pragma once
// The pool of named values: entries of the lists made by "__locals", "__params" and ambiguous
// globals. The engine keeps one per run; an evaluation reaches it through its target.
#include "expr/eval_value.h"
#include "foundation/record_pool.h"

constexpr u32 kNamedValuePoolSize = 32768;

struct NamedValuePool {
    RecordPool records; // entries link through their first word, `next`, while free
    // Entries that the UI thread gave up; the debug thread returns them to the free list, so that
    // the pool never changes under a breakpoint condition that runs meanwhile.
    NamedValue* released;
    u32 released_count;
};

// Sets the pool over a caller-owned block of count entries (nothing released, nothing written).
void named_value_pool_init(NamedValuePool* pool, NamedValue* entries, u32 count);
// Reserves a block of count entries of the pool's own, committed as entries are first taken; false
// when the system refuses.
bool named_value_pool_reserve(NamedValuePool* pool, u32 count);
// Entries a list can still take, counted by walking the free list (for checks and tests).
u32 named_value_free_count(const NamedValuePool* pool);

// Starts a list of the evaluation; false when the evaluation may make no more lists or has no pool.
bool named_list_begin(EvalContext* context, u32* out_slot);
// Appends an entry to the list begun in the slot; null when the pool is empty.
NamedValue* named_list_append(EvalContext* context, u32 slot, const char* name, const ExprValue* value);
// The list value (kind 4) of the slot.
void named_list_value(ExprValue* out, EvalContext* context, u32 slot, ModuleRecord* module, const char* description);

// Gives a chain of count entries back to the free list.
void named_values_return(NamedValuePool* pool, NamedValue* first, u32 count);
// Gives back every list the evaluation made, except the one that `keep` (a value of kind 4, or null)
// holds: its owner returns that one later with named_values_return.
void eval_release_named_values(EvalContext* context, const ExprValue* keep);

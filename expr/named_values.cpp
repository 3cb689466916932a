/*
 * Keeps the named-value lists of one evaluation. Each list takes a slot of the EvalContext, and
 * its entries come from the pool that the context's target holds, chained through next.
 * named_list_begin opens a slot, named_list_append fills it and named_list_value wraps it as a
 * list value. eval_release_named_values then gives every list back to the pool except one that a
 * result still holds; named_values_return frees that one later.
 */
#include "expr/named_values.h"

#include "expr/eval_target.h"

#include <stddef.h>

namespace {

NamedValuePool* pool_of(const EvalContext* context) {
    return context->target ? context->target->named_values : nullptr;
}

} // namespace

// The record pool keeps its free-list link in an entry's first word, so next must sit there for a
// free entry to be walked as a chain.
static_assert(offsetof(NamedValue, next) == 0, "a free entry links through its first word");

// Zeroing the whole struct first leaves released empty and released_count 0 before the record pool
// is set up.
void named_value_pool_init(NamedValuePool* pool, NamedValue* entries, u32 count) {
    *pool = NamedValuePool{};
    record_pool_init_block(&pool->records, entries, sizeof(NamedValue), count);
}

bool named_value_pool_reserve(NamedValuePool* pool, u32 count) {
    *pool = NamedValuePool{};
    return record_pool_reserve(&pool->records, sizeof(NamedValue), count);
}

u32 named_value_free_count(const NamedValuePool* pool) { return record_pool_walk_free(&pool->records); }

bool named_list_begin(EvalContext* context, u32* out_slot) {
    if (!pool_of(context) || context->list_total >= kEvalMaxLists) return false;
    u32 slot = context->list_total++;
    context->lists[slot] = nullptr;
    context->list_counts[slot] = 0;
    *out_slot = slot;
    return true;
}

NamedValue* named_list_append(EvalContext* context, u32 slot, const char* name, const ExprValue* value) {
    NamedValuePool* pool = pool_of(context);
    NamedValue* entry = pool ? record_pool_take_as<NamedValue>(&pool->records) : nullptr;
    // An empty pool leaves the list as it was; entries appended earlier stay in it and are still
    // given back by eval_release_named_values.
    if (!entry) return nullptr;
    entry->next = nullptr;
    entry->name = name;
    entry->value = *value;
    // Appended at the end: the lists keep record order, and are short (ten globals, one scope's locals).
    NamedValue** link = &context->lists[slot];
    while (*link) link = &(*link)->next;
    *link = entry;
    context->list_counts[slot]++;
    return entry;
}

void named_list_value(ExprValue* out, EvalContext* context, u32 slot, ModuleRecord* module, const char* description) {
    *out = ExprValue{};
    out->kind = kValueNamedList;
    out->list.module = module;
    out->list.description = description;
    out->list.first = context->lists[slot];
    out->list.count = context->list_counts[slot];
}

void named_values_return(NamedValuePool* pool, NamedValue* first, u32 count) {
    if (!pool) return;
    // Stops after count entries or at a null link, whichever comes first.
    for (u32 i = 0; first && i < count; ++i) {
        NamedValue* next = first->next;
        record_pool_give(&pool->records, first);
        first = next;
    }
}

void eval_release_named_values(EvalContext* context, const ExprValue* keep) {
    // The kept list is recognised by its first entry alone; its slot is cleared like the others,
    // so afterwards only the value refers to that chain.
    const NamedValue* kept = keep && keep->kind == kValueNamedList ? keep->list.first : nullptr;
    for (u32 i = 0; i < context->list_total; ++i) {
        if (context->lists[i] && context->lists[i] != kept)
            named_values_return(pool_of(context), context->lists[i], context->list_counts[i]);
        context->lists[i] = nullptr;
        context->list_counts[i] = 0;
    }
    context->list_total = 0;
}

#include "expr/named_values.h"

#include "engine/engine_state.h"

void named_value_pool_init(EngineState* engine, NamedValue* entries, u32 count) {
    engine->named_value_free = nullptr;
    for (u32 i = count; i > 0; --i) {
        entries[i - 1].next = engine->named_value_free;
        engine->named_value_free = &entries[i - 1];
    }
}

u32 named_value_free_count(const EngineState* engine) {
    u32 n = 0;
    for (const NamedValue* v = engine->named_value_free; v && n <= kNamedValuePoolSize; v = v->next) ++n;
    return n;
}

bool named_list_begin(EvalContext* context, u32* out_slot) {
    if (!context->engine || context->list_total >= kEvalMaxLists) return false;
    u32 slot = context->list_total++;
    context->lists[slot] = nullptr;
    context->list_counts[slot] = 0;
    *out_slot = slot;
    return true;
}

NamedValue* named_list_append(EvalContext* context, u32 slot, const char* name, const ExprValue* value) {
    NamedValue* entry = context->engine->named_value_free;
    if (!entry) return nullptr;
    context->engine->named_value_free = entry->next;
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

void named_values_return(EngineState* engine, NamedValue* first, u32 count) {
    if (!engine) return;
    for (u32 i = 0; first && i < count; ++i) {
        NamedValue* next = first->next;
        first->next = engine->named_value_free;
        engine->named_value_free = first;
        first = next;
    }
}

void eval_release_named_values(EvalContext* context, const ExprValue* keep) {
    const NamedValue* kept = keep && keep->kind == kValueNamedList ? keep->list.first : nullptr;
    for (u32 i = 0; i < context->list_total; ++i) {
        if (context->lists[i] && context->lists[i] != kept)
            named_values_return(context->engine, context->lists[i], context->list_counts[i]);
        context->lists[i] = nullptr;
        context->list_counts[i] = 0;
    }
    context->list_total = 0;
}

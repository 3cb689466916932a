// The scope of a thread's current instruction, for breakpoint conditions.
#include "engine/modules/module_lookup.h"
#include "engine/stack/callstack.h"
#include "symbols/line_queries.h"

void sym_scope_at_ip(EngineState* state, ThreadRecord* thread, ModuleRecord** out_module,
                     ProcedureEntry** out_procedure, const void** out_scope) {
    *out_module = nullptr;
    *out_procedure = nullptr;
    *out_scope = nullptr;
    ContextSlot* slot = thread ? thread_get_context(thread) : nullptr;
    if (!slot || !slot->context) return;
    u64 ip = slot->context->Rip;
    ModuleRecord* module = module_containing(state, ip);
    if (!module) return;
    *out_module = module;
    SectionOffset place;
    if (image_address_to_section(module, ip, &place) != 0) return;
    ProcedureEntry* procedure = module_procedure_at(module, place);
    if (!procedure) return;
    *out_procedure = procedure;
    // Frame 0's rule: a block holds the offsets [start, start + length).
    *out_scope = sym_scope_at(procedure, place.offset, 0);
}

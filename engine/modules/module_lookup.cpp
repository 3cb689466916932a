/*
 * Maps a target address to its module, then to a section offset, and from there to a source
 * location or procedure. An address outside every module, or one that cannot be converted, gives
 * an all-zero location or null.
 */
#include "engine/modules/module_lookup.h"

#include <string.h>

#include "symbols/line_queries.h"

ModuleRecord* module_containing(EngineState* state, u64 address) {
    return module_list_containing(state->module_head, address);
}

ModuleRecord* module_from_handle(EngineState* state, u16 handle) {
    return module_list_with_handle(state->module_head, handle);
}

void sym_source_location(SourceLocation* out, EngineState* state, u64 address) {
    memset(out, 0, sizeof(*out));
    ModuleRecord* module = module_containing(state, address);
    SectionOffset place;
    // The location is already zeroed, so an early return leaves it empty.
    if (!module || image_address_to_section(module, address, &place) != kResultOk) return;
    module_source_location_at(out, module, place);
}

ProcedureEntry* sym_proc_at_address(EngineState* state, u64 address) {
    ModuleRecord* module = module_containing(state, address);
    SectionOffset place;
    if (!module || image_address_to_section(module, address, &place) != kResultOk) return nullptr;
    return module_procedure_at(module, place);
}

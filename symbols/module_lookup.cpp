/*
 * Finds which loaded module owns an address or a handle by walking the engine state's module list
 * from module_head, then answers symbol questions about that address. Each answer turns the
 * address into a section and offset with image_address_to_section, then asks the module's symbol
 * tables. When no module or section fits, the answer is empty or null.
 */
#include "symbols/module_lookup.h"

#include <string.h>

#include "engine/engine_state.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"

// Linear walk in list order: the first module whose half-open range [base, end) holds the address
// wins.
ModuleRecord* module_containing(EngineState* state, u64 address) {
    for (ModuleRecord* m = state->module_head; m; m = m->next) {
        if (m->base <= address && address < m->end) return m;
    }
    return nullptr;
}

ModuleRecord* module_from_handle(EngineState* state, u16 handle) {
    for (ModuleRecord* m = state->module_head; m; m = m->next) {
        if (m->handle == handle) return m;
    }
    return nullptr;
}

void sym_source_location(SourceLocation* out, EngineState* state, u64 address) {
    // Zeroed first, so every early return leaves an all-zero location.
    memset(out, 0, sizeof(*out));
    ModuleRecord* module = module_containing(state, address);
    SectionOffset place;
    // Addresses in a module's range but outside every kept section give no answer.
    if (!module || image_address_to_section(module, address, &place) != 0) return;
    sym_source_location_at(out, &module->symbols, place);
}

ProcedureEntry* sym_proc_at_address(EngineState* state, u64 address) {
    ModuleRecord* module = module_containing(state, address);
    SectionOffset place;
    if (!module || image_address_to_section(module, address, &place) != 0) return nullptr;
    return sym_proc_at_section_offset(&module->symbols, place);
}

ProcedureEntry* module_procedure_range_at(ModuleRecord* module, u64 address, u64* out_start, u64* out_end) {
    SectionOffset place;
    if (image_address_to_section(module, address, &place) != 0) return nullptr;
    ProcedureEntry* procedure = sym_proc_at_section_offset(&module->symbols, place);
    if (!procedure || !procedure->record) return nullptr;
    u32 length = cv_read_u32(procedure->record + kProcLength);
    u32 offset = cv_read_u32(procedure->record + kProcOffset);
    u16 section = cv_read_u16(procedure->record + kProcSection);
    // The record's section number is 1-based; 0 or one past section_count would index outside
    // sections.
    if (section == 0 || section > static_cast<u32>(module->section_count)) return nullptr;
    // For example, base 0x140000000, section VirtualAddress 0x1000 and offset 0x20 give start
    // 0x140001020, and end is start plus the record's length.
    u64 start = module->base + module->sections[section - 1].VirtualAddress + offset;
    *out_start = start;
    *out_end = start + length;
    return procedure;
}

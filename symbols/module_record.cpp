// Questions about loaded modules that need nothing but their records: sections, procedure ranges
// and the module list.
#include "symbols/module_record.h"

#include "foundation/result_codes.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"

// Binary search, so sections must be in ascending VirtualAddress order; the rva keeps only the low
// 32 bits of address minus base.
u32 image_address_to_section(const ModuleRecord* module, u64 address, SectionOffset* out) {
    u32 rva = static_cast<u32>(address - module->base);
    i32 lo = 0, hi = module->section_count - 1;
    while (lo <= hi) {
        i32 mid = (lo + hi) / 2;
        const IMAGE_SECTION_HEADER& section = module->sections[mid];
        if (rva < section.VirtualAddress) {
            hi = mid - 1;
        } else if (static_cast<u64>(rva) <= static_cast<u64>(section.VirtualAddress) + section.Misc.VirtualSize) {
            // Section numbers are 1-based, so sections[0] is section 1.
            out->section = static_cast<u32>(mid) + 1;
            out->offset = rva - section.VirtualAddress;
            return kResultOk;
        } else {
            lo = mid + 1;
        }
    }
    return kResultNoSection;
}

ProcedureEntry* module_procedure_range_at(ModuleRecord* module, u64 address, u64* out_start, u64* out_end) {
    SectionOffset place;
    if (image_address_to_section(module, address, &place) != kResultOk) return nullptr;
    // Answers from the full tables once built, else from the one compiland holding the place.
    ProcedureEntry* procedure = module_procedure_at(module, place);
    if (!procedure || !procedure->record) return nullptr;
    u32 length = cv_read_u32(procedure->record + kProcLength);
    u32 offset = cv_read_u32(procedure->record + kProcOffset);
    u16 section = cv_read_u16(procedure->record + kProcSection);
    // A 0 or out-of-range section in the record yields null rather than reading past sections.
    if (section == 0 || section > static_cast<u32>(module->section_count)) return nullptr;
    // Start is base + VirtualAddress + offset; for example, 0x140000000 + 0x1000 + 0x40 =
    // 0x140001040.
    u64 start = module->base + module->sections[section - 1].VirtualAddress + offset;
    *out_start = start;
    *out_end = start + length;
    return procedure;
}

ModuleRecord* module_list_containing(ModuleRecord* first, u64 address) {
    // Bounded by the pool: a damaged list cannot make the walk endless.
    u32 steps = 0;
    // In load order, the first module whose [base, end) holds the address is returned.
    for (ModuleRecord* m = first; m && steps < kModulePoolSize; m = m->next, ++steps)
        if (m->base <= address && address < m->end) return m;
    return nullptr;
}

ModuleRecord* module_list_with_handle(ModuleRecord* first, u16 handle) {
    u32 steps = 0;
    // The generation in bits 10-15 keeps a stale handle from matching a reused record.
    for (ModuleRecord* m = first; m && steps < kModulePoolSize; m = m->next, ++steps)
        if (m->handle == handle) return m;
    return nullptr;
}

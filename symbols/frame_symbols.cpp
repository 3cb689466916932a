#include "symbols/frame_symbols.h"

#include "engine/thread_record.h"
#include "foundation/text_helpers.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"

namespace {

// The module's section and offset of an address: the image's section bisection, kept inline here
// so that these lookups need nothing of the module loader. False outside every kept section.
bool place_in_module(const ModuleRecord* module, u64 address, SectionOffset* out) {
    u32 rva = static_cast<u32>(address - module->base);
    i32 lo = 0, hi = module->section_count - 1;
    while (lo <= hi) {
        i32 mid = (lo + hi) / 2;
        u64 start = module->sections[mid].VirtualAddress;
        if (rva < start) {
            hi = mid - 1;
        } else if (rva <= start + module->sections[mid].Misc.VirtualSize) {
            *out = {static_cast<u32>(mid) + 1, static_cast<u32>(rva - start)};
            return true;
        } else {
            lo = mid + 1;
        }
    }
    return false;
}

}  // namespace

void sym_symbolize_frame(ModuleRecord* module, ThreadRecord* thread, u64 address, u32 frame_index,
                         ProcedureEntry** out_procedure, const void** out_scope, u32* out_line) {
    *out_procedure = nullptr;
    *out_scope = nullptr;
    *out_line = 0;
    SectionOffset place;
    if (!module || !place_in_module(module, address, &place)) return;
    if (module->symbols.procedure_range_count == 0) return;
    ProcedureEntry* procedure = sym_proc_at_section_offset(&module->symbols, place);
    if (procedure) {
        if (frame_index != 0 && thread && thread->top_function_name[0] == 0)
            str_copy_ellipsis(thread->top_function_name, sizeof(thread->top_function_name), sym_proc_name(procedure));
        *out_procedure = procedure;
        *out_scope = sym_scope_at(procedure, place.offset, frame_index);
    }
    LineRecord* line = lines_find_by_address(&module->symbols, place);
    if (line) *out_line = line->line;
}

u32 sym_disasm_symbol_cb(u64 address, char* buffer, u32 buffer_length, u64* offset, void* context) {
    ModuleRecord* module = static_cast<ModuleRecord*>(context);
    SectionOffset place;
    if (!module || !buffer || buffer_length == 0 || !place_in_module(module, address, &place)) return 0;
    ProcedureEntry* procedure = sym_proc_at_section_offset(&module->symbols, place);
    if (!procedure || !procedure->record) return 0;
    u32 cap = buffer_length < kDisasmSymbolNameCap ? buffer_length : kDisasmSymbolNameCap;
    str_copy_ellipsis(buffer, cap, sym_proc_name(procedure));
    if (offset) *offset = place.offset - cv_read_u32(procedure->record + kProcOffset);
    return 1;
}

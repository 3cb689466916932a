/*
 * Turns a code address in a loaded module into what a stack frame or a disassembly line shows.
 * Both functions first map the address to a section and offset, then find the procedure holding
 * that offset. A frame also gets the innermost scope and the source line, while the disassembler
 * callback gets the procedure's name and the address's distance from its start.
 */
#include "symbols/frame_symbols.h"

#include "foundation/result_codes.h"
#include "foundation/text_helpers.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"

void sym_symbolize_frame(ModuleRecord* module, u64 address, u32 frame_index, ProcedureEntry** out_procedure,
                         const void** out_scope, u32* out_line) {
    *out_procedure = nullptr;
    *out_scope = nullptr;
    *out_line = 0;
    SectionOffset place;
    if (!module || image_address_to_section(module, address, &place) != kResultOk) return;
    ProcedureEntry* procedure = module_procedure_at(module, place);
    if (procedure) {
        *out_procedure = procedure;
        *out_scope = sym_scope_at(procedure, place.offset, frame_index);
    }
    const LineRecord* line = module_line_at(module, place);
    if (line) *out_line = line->line;
}

u32 sym_disasm_symbol_cb(u64 address, char* buffer, u32 buffer_length, u64* offset, void* context) {
    ModuleRecord* module = static_cast<ModuleRecord*>(context);
    SectionOffset place;
    if (!module || !buffer || buffer_length == 0) return 0;
    if (image_address_to_section(module, address, &place) != kResultOk) return 0;
    ProcedureEntry* procedure = module_procedure_at(module, place);
    if (!procedure || !procedure->record) return 0;
    u32 cap = buffer_length < kDisasmSymbolNameCap ? buffer_length : kDisasmSymbolNameCap;
    str_copy_ellipsis(buffer, cap, sym_proc_name(procedure));
    // Section offset minus the procedure's start offset: an address at 0x1050 in a procedure
    // starting at 0x1000 gives 0x50.
    if (offset) *offset = place.offset - cv_read_u32(procedure->record + kProcOffset);
    return 1;
}

// A loaded module's symbol tables, each built from its lazily opened PDB when first asked for, and
// the line that tells why a module's PDB cannot serve.
#include <stdio.h>
#include <string.h>

#include "foundation/result_codes.h"
#include "foundation/utf8.h"
#include "symbols/line_queries.h"
#include "symbols/module_record.h"
#include "symbols/tpi_lazy.h"

namespace {

// A record whose PDB was never opened lazily (a test's, or one given tables directly) holds its
// tables as they are.
bool lazily_opened(const ModuleRecord* module) { return module->pdb.arena != nullptr; }

// Lazy builds change only the tables, which are the module's cache: asking is not writing.
ModuleRecord* writable(const ModuleRecord* module) { return const_cast<ModuleRecord*>(module); }

// Tells the module's hook, once per module, that a table of a PDB that opened well is damaged.
void tell_damage(ModuleRecord* module, const char* table, u32 result) {
    if (result == kResultOk || module->pdb_status != kPdbStatusLoaded || !module->table_damage_hook) return;
    if (InterlockedExchange(&module->table_damage_told, 1) != 0) return;
    char text[600];
    u32 length = module_pdb_state_text(module->image_path, module->pdb_path, kPdbStatusFailed, table, text,
                                       sizeof(text));
    if (length) module->table_damage_hook(module, text, module->table_damage_user);
}

}  // namespace

SymbolTables* module_symbols(const ModuleRecord* module) {
    ModuleRecord* m = writable(module);
    if (!lazily_opened(m)) return &m->pdb.tables;
    SymbolTables* tables = nullptr;
    tell_damage(m, "procedures and lines", pdb_lazy_module_tables(&m->pdb, &tables));
    return tables;
}

SymbolTables* module_globals(const ModuleRecord* module) {
    ModuleRecord* m = writable(module);
    return lazily_opened(m) ? pdb_lazy_globals(&m->pdb) : &m->pdb.tables;
}

const TpiView* module_types(const ModuleRecord* module) {
    ModuleRecord* m = writable(module);
    if (!lazily_opened(m)) return &m->pdb.types;
    TpiView* types = nullptr;
    tell_damage(m, "types", pdb_lazy_types(&m->pdb, &types));
    // Types read by parts meet damage when a part is read.
    if (types->lazy) tell_damage(m, "types", __atomic_load_n(&types->lazy->damage, __ATOMIC_ACQUIRE));
    return types;
}

u32 module_address_answer(ModuleRecord* module, SectionOffset place, PdbAddressAnswer* out) {
    if (!lazily_opened(module)) {
        out->procedure = sym_proc_at_section_offset(&module->pdb.tables, place);
        out->line = lines_find_by_address(&module->pdb.tables, place);
        return kResultOk;
    }
    u32 result = pdb_lazy_lookup(&module->pdb, place, out);
    tell_damage(module, "procedures and lines", result);
    return result;
}

u32 module_next_code_start(const ModuleRecord* module, SectionOffset place, bool procedures) {
    if (!lazily_opened(module)) return sym_next_procedure_start(&module->pdb.tables, place);
    ModuleRecord* m = writable(module);
    u32 next = pdb_lazy_next_contribution(&m->pdb, place);
    if (procedures) {
        u32 procedure = pdb_lazy_next_procedure_start(&m->pdb, place);
        if (procedure < next) next = procedure;
    }
    return next;
}

ProcedureEntry* module_procedure_at(ModuleRecord* module, SectionOffset place) {
    PdbAddressAnswer answer;
    module_address_answer(module, place, &answer);
    return const_cast<ProcedureEntry*>(answer.procedure);
}

const LineRecord* module_line_at(ModuleRecord* module, SectionOffset place) {
    PdbAddressAnswer answer;
    module_address_answer(module, place, &answer);
    return answer.line;
}

void module_source_location_at(SourceLocation* out, ModuleRecord* module, SectionOffset place) {
    sym_source_location_of(out, &module->pdb.tables, module_line_at(module, place));
}

u32 module_pdb_state_text(const char* image_path, const char* pdb_path, u32 status, const char* table, char* out,
                          u32 size) {
    if (size) out[0] = 0;
    if (size == 0 || (status != kPdbStatusOutOfSync && status != kPdbStatusFailed)) return 0;
    const char* image = image_path && image_path[0] ? image_path : "?";
    const char* slash = strrchr(image, '\\');
    const char* pdb = pdb_path ? pdb_path : "?";
    const char* state = status == kPdbStatusOutOfSync                                   ? "mismatched"
                        : table                                                         ? "damaged"
                        : utf8_get_file_attributes(pdb) == INVALID_FILE_ATTRIBUTES ? "missing"
                                                                                        : "damaged";
    int written = table ? snprintf(out, size, "module %s pdb %s (%s) %s", slash ? slash + 1 : image, state, table, pdb)
                        : snprintf(out, size, "module %s pdb %s %s", slash ? slash + 1 : image, state, pdb);
    if (written < 0) {
        out[0] = 0;
        return 0;
    }
    return static_cast<u32>(written) < size ? static_cast<u32>(written) : size - 1;
}

void module_release(ModuleRecord* module) {
    if (lazily_opened(module)) pdb_lazy_close(&module->pdb);
    arena_release(&module->symbol_arena);
    TicketLockGuard guard(&module->arena_lock);
    arena_release(&module->arena);
    module->unwind_entries = nullptr;
}

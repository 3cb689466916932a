// A loaded module's symbols by name and by file and line: from the few records the question needs when
// its PDB's indexes can say where they lie, else from the tables built whole.
#include <string.h>

#include "foundation/result_codes.h"
#include "symbols/codeview.h"
#include "symbols/global_symbols.h"
#include "symbols/line_queries.h"
#include "symbols/module_record.h"
#include "symbols/source_files.h"

namespace {

// A record whose PDB was never opened lazily (a test's, or one given tables directly) holds its
// tables as they are.
bool lazily_opened(const ModuleRecord* module) { return module->pdb.arena != nullptr; }

// Lookups change only the tables, which are the module's cache: asking is not writing.
ModuleRecord* writable(const ModuleRecord* module) { return const_cast<ModuleRecord*>(module); }

// The global records of the name through the PDB's hash buckets; null when the full tables answer.
const GlobalNameEntry* lazy_entry(const ModuleRecord* module, const char* name, u64 length) {
    const GlobalNameEntry* entry = nullptr;
    if (!lazily_opened(module) || !pdb_lazy_global_named(&writable(module)->pdb, name, length, &entry)) return nullptr;
    return entry;
}

// The first record of the entry of one of two kinds, or null.
const u8* first_of_kinds(const GlobalNameEntry* entry, u16 a, u16 b) {
    for (u32 i = 0; i < entry->count; i++) {
        u16 kind = cv_record_kind(entry->records[i]);
        if (kind == a || kind == b) return entry->records[i];
    }
    return nullptr;
}

}  // namespace

u32 module_find_global_data(const ModuleRecord* module, const char* name, u64 length, GlobalDataMatch* out, u32 max) {
    const GlobalNameEntry* entry = lazy_entry(module, name, length);
    if (!entry) return sym_global_data_named(module_globals(module), name, length, out, max);
    u32 found = 0;
    for (u32 i = 0; i < entry->count; i++) {
        const u8* record = entry->records[i];
        u16 kind = cv_record_kind(record);
        // A record too short for its fields has no name either: the entry holds none such.
        if (kind != S_LDATA32 && kind != S_GDATA32) continue;
        if (found < max)
            out[found] = {static_cast<u16>(cv_read_u16(record + kDataSection) - 1), cv_read_u32(record + kDataOffset),
                          cv_read_u32(record + kDataType)};
        found++;
    }
    return found;
}

const u8* module_find_constant(const ModuleRecord* module, const char* name, u64 length) {
    const GlobalNameEntry* entry = lazy_entry(module, name, length);
    return entry ? first_of_kinds(entry, S_CONSTANT, S_CONSTANT) : sym_find_constant(module_globals(module), name, length);
}

const u8* module_find_thread_local(const ModuleRecord* module, const char* name, u64 length) {
    const GlobalNameEntry* entry = lazy_entry(module, name, length);
    return entry ? first_of_kinds(entry, S_LTHREAD32, S_GTHREAD32)
                 : sym_find_thread_local(module_globals(module), name, length);
}

u32 module_procedures_named(const ModuleRecord* module, const char* name, const ProcedureEntry** out, u32 max) {
    ModuleRecord* m = writable(module);
    u32 count = 0;
    if (lazily_opened(m) && pdb_lazy_procedures_named(&m->pdb, name, out, max, &count)) return count;
    return sym_procedures_named(module_symbols(m), name, out, max);
}

const u8* module_find_procedure(const ModuleRecord* module, const char* name) {
    const ProcedureEntry* first = nullptr;
    return module_procedures_named(module, name, &first, 1) ? first->record : nullptr;
}

const LineRecord* module_find_file_line(const ModuleRecord* module, const char* path, u32 line) {
    ModuleRecord* m = writable(module);
    const LineRecord* record = nullptr;
    if (lazily_opened(m) && pdb_lazy_file_line(&m->pdb, path, line, &record)) return record;
    SymbolTables* tables = module_symbols(m);
    u32 names_offset = source_files_find(&tables->source_files, path);
    return names_offset == 0xFFFFFFFFu ? nullptr : lines_find_by_file_line(tables, names_offset, line);
}

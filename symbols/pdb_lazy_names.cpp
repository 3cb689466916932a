// Names in a lazily opened PDB: globals through the hash stream's bucket of the name, procedures
// through the global symbols' references to the modules that hold them.
#include <string.h>

#include <algorithm>

#include "foundation/result_codes.h"
#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"
#include "symbols/global_symbols.h"
#include "symbols/line_queries.h"
#include "symbols/pdb_lazy_pieces.h"

namespace {

enum IndexState : u32 { kIndexNotOpened = 0, kIndexUsable = 1, kIndexUnusable = 2 };

// The name's entry, the index opened on first use; null when the buckets cannot serve. With the lock held.
const GlobalNameEntry* global_named_locked(LazyPdb* pdb, const char* name, u64 length) {
    if (!pdb->opened) return nullptr;
    if (pdb->global_index_state == kIndexNotOpened) {
        u32 result = global_index_open(pdb->arena, &pdb->tables.msf, pdb->head.dbi.symbol_record_stream,
                                       pdb->head.dbi.global_symbol_stream, &pdb->global_index);
        pdb->global_index_state = result == kResultOk ? kIndexUsable : kIndexUnusable;
    }
    if (pdb->global_index_state != kIndexUsable) return nullptr;
    const GlobalNameEntry* entry = nullptr;
    u32 result = global_index_find(pdb->arena, &pdb->tables.msf, &pdb->global_index, name, length, &entry);
    if (result == kResultOk) return entry;
    // A read that fails here would fail the whole read too: the name has no answer.
    static const GlobalNameEntry kNone = {};
    return &kNone;
}

struct Reference {
    u32 module;
    u32 offset;
};

// The procedure references of an entry that name a module of the list; false when one names no
// module (module 0 or past the list): such references cannot be trusted.
bool references_of(const LazyPdb* pdb, const GlobalNameEntry* entry, Reference* out, u32* count) {
    *count = 0;
    for (u32 i = 0; i < entry->count; i++) {
        const u8* record = entry->records[i];
        u16 kind = cv_record_kind(record);
        if (kind != S_PROCREF && kind != S_LPROCREF) continue;
        u16 module = cv_read_u16(record + kProcRefModule);
        if (module == 0 || module > pdb->head.module_count) return false;
        out[(*count)++] = {module - 1u, cv_read_u32(record + kProcRefOffset)};
    }
    return true;
}

// The procedures named name in one module's tables, in the module's record order, appended to out.
u32 collect_in_piece(const ModuleSymbolTables& piece, const char* name, const ProcedureEntry** out, u32 max,
                     u32 found) {
    SymbolTables view = lazy_piece_view(piece);
    const ProcedureEntry* here[64];
    u32 total = sym_procedures_named(&view, name, here, 64);
    for (u32 i = 0; i < total && i < 64; i++) {
        if (found < max) out[found] = here[i];
        found++;
    }
    return found + (total > 64 ? total - 64 : 0);
}

// Whether the global symbols reference every procedure: a procedure of the first module with
// procedures (a global one and a local one, when it has them) must be found through its reference.
// With the lock held.
bool references_trusted_locked(LazyPdb* pdb) {
    if (pdb->references_state) return pdb->references_state == 1;
    pdb->references_state = 2;
    for (u32 m = 0; m < pdb->head.module_count; m++) {
        if (lazy_read_piece_locked(pdb, m) != kResultOk) continue;
        const ModuleSymbolTables& piece = pdb->pieces[m];
        if (piece.range_count == 0) continue;
        bool checked[2] = {false, false};
        for (u32 r = 0; r < piece.range_count; r++) {
            const u8* record = piece.ranges[r].procedure->record;
            bool local = cv_record_kind(record) == S_LPROC32;
            if (checked[local]) continue;
            checked[local] = true;
            const char* name = reinterpret_cast<const char*>(record + kProcName);
            const GlobalNameEntry* entry = global_named_locked(pdb, name, strlen(name));
            Reference refs[16];
            u32 count = 0;
            if (!entry || entry->count > 16 || !references_of(pdb, entry, refs, &count)) return false;
            bool seen = false;
            for (u32 i = 0; i < count; i++) seen |= refs[i].module == m;
            if (!seen) return false;
        }
        pdb->references_state = 1;
        return true;
    }
    return false;
}

}  // namespace

bool pdb_lazy_global_named(LazyPdb* pdb, const char* name, u64 length, const GlobalNameEntry** out) {
    *out = nullptr;
    if (__atomic_load_n(&pdb->globals_built, __ATOMIC_ACQUIRE)) return false;
    AcquireSRWLockExclusive(&pdb->lock);
    const GlobalNameEntry* entry = pdb->globals_built ? nullptr : global_named_locked(pdb, name, length);
    ReleaseSRWLockExclusive(&pdb->lock);
    *out = entry;
    return entry != nullptr;
}

bool pdb_lazy_procedures_named(LazyPdb* pdb, const char* name, const ProcedureEntry** out, u32 max,
                               u32* out_count) {
    *out_count = 0;
    if (__atomic_load_n(&pdb->built, __ATOMIC_ACQUIRE)) return false;
    AcquireSRWLockExclusive(&pdb->lock);
    bool answered = false;
    const GlobalNameEntry* entry = lazy_pieces_serve(pdb) ? global_named_locked(pdb, name, strlen(name)) : nullptr;
    ScratchScope scratch;
    Reference* refs = entry ? scratch_array<Reference>(entry->count) : nullptr;
    u32 count = 0;
    if (refs && references_of(pdb, entry, refs, &count) && (count > 0 || references_trusted_locked(pdb))) {
        // The full table lists procedures in module order, then in each module's record order.
        std::sort(refs, refs + count, [](const Reference& a, const Reference& b) {
            return a.module != b.module ? a.module < b.module : a.offset < b.offset;
        });
        answered = true;
        u32 found = 0;
        for (u32 i = 0; i < count && answered; i++) {
            if (i > 0 && refs[i].module == refs[i - 1].module) continue;
            u32 before = found;
            if (lazy_read_piece_locked(pdb, refs[i].module) == kResultOk)
                found = collect_in_piece(pdb->pieces[refs[i].module], name, out, max, found);
            // A reference to a module that lacks the name (or cannot be read): the full table tells.
            if (found == before) answered = false;
        }
        *out_count = answered ? found : 0;
    }
    ReleaseSRWLockExclusive(&pdb->lock);
    return answered;
}

bool pdb_lazy_find_procedure(LazyPdb* pdb, const char* name, const u8** out_record) {
    *out_record = nullptr;
    const ProcedureEntry* first = nullptr;
    u32 count = 0;
    if (!pdb_lazy_procedures_named(pdb, name, &first, 1, &count)) return false;
    *out_record = count ? first->record : nullptr;
    return true;
}

/*
 * Answers questions about a PDB opened lazily. pdb_lazy_open reads the head and the section
 * contribution list and leaves the file open. An address lookup then finds the contribution that
 * holds the place by binary search and reads only that module's stream into a per-module piece.
 * This continues until the full module tables are built; after that, those tables answer. Each
 * full table (module tables, globals, types) is built once under the SRW lock and published by an
 * atomic flag stored with release after the table is written. A reader that loads the flag with
 * acquire and sees 1 needs no lock. Piece reads and every arena allocation happen under the lock.
 */
#include "symbols/pdb_lazy.h"

#include <string.h>

#include <algorithm>

#include "foundation/result_codes.h"
#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"
#include "symbols/global_symbols.h"
#include "symbols/line_queries.h"
#include "symbols/pdb_lazy_pieces.h"
#include "symbols/tpi_lazy.h"

namespace {

constexpr u32 kContributionsVersion60 = 0xF12EBA2Du;
constexpr u32 kContributionsVersion2 = 0xF13151E4u;
// Marks a piece_results entry whose module stream has not been read yet.
constexpr u32 kPieceNotRead = 0xFFFFFFFFu;

inline bool contribution_less(const SectionContribution& a, const SectionContribution& b) {
    if (a.section != b.section) return a.section < b.section;
    return a.offset < b.offset;
}

// The section contribution substream as a sorted, disjoint array. Entries without bytes are
// dropped; a substream whose size is not a whole number of entries, or with an entry that names
// no module, runs past 4 GB or overlaps another, leaves the array null (lookups then take the
// full tables).
u32 read_contributions(LazyPdb* pdb) {
    const DbiHeader& dbi = pdb->head.dbi;
    MsfFile* file = &pdb->tables.msf;
    u32 size = dbi.section_contribution_size;
    if (size < 4) return kResultOk;
    // The DBI header check made the substream sizes add up to the stream's size.
    u32 at = static_cast<u32>(sizeof(DbiHeader)) + dbi.module_info_size;
    MsfStream* stream = msf_stream(file, kPdbDbiStream);
    ScratchScope scratch;
    u8* raw = static_cast<u8*>(scratch_alloc(size));
    if (!raw) return kResultOutOfMemory;
    if (msf_read_stream(file, stream, raw, static_cast<i32>(size), at)) return kResultOk;  // the full tables will tell
    u32 version = cv_read_u32(raw);
    // Entry sizes follow the version word: with 28-byte entries, a substream of 4 + 3 * 28 = 88
    // bytes holds 3 entries, while 90 bytes leaves the list null.
    u32 entry_size = version == kContributionsVersion60 ? 28 : version == kContributionsVersion2 ? 32 : 0;
    if (entry_size == 0 || (size - 4) % entry_size != 0) return kResultOk;
    u32 count = (size - 4) / entry_size;
    // Sized for every entry; dropped entries leave an unused tail in the arena.
    SectionContribution* list = arena_push<SectionContribution>(pdb->arena, count ? count : 1);
    if (!list) return kResultOutOfMemory;
    u32 kept = 0;
    bool ordered = true;
    for (u32 i = 0; i < count; i++) {
        const u8* entry = raw + 4 + static_cast<u64>(i) * entry_size;
        SectionContribution c;
        // Within an entry: section u16 at 0, offset at 4, size at 8, module index u16 at 16.
        c.section = cv_read_u16(entry);
        c.offset = cv_read_u32(entry + 4);
        u32 length = cv_read_u32(entry + 8);
        c.module = cv_read_u16(entry + 16);
        if (c.section == 0 || length == 0) continue;  // covers no place
        // An entry that names no module or runs past the section's offsets: none can be trusted.
        if (c.module >= pdb->head.module_count || static_cast<u64>(c.offset) + length > 0xFFFFFFFFull) return kResultOk;
        c.end = c.offset + length;
        if (kept && contribution_less(c, list[kept - 1])) ordered = false;
        list[kept++] = c;
    }
    if (!ordered) std::sort(list, list + kept, contribution_less);
    // After sorting, only neighbours can overlap: (1, 0x100..0x200) followed by (1, 0x1F0..)
    // rejects the whole list.
    for (u32 i = 1; i < kept; i++)
        if (list[i].section == list[i - 1].section && list[i].offset < list[i - 1].end) return kResultOk;
    if (kept == 0) return kResultOk;  // modules without places: only the full tables can answer
    pdb->contributions = list;
    pdb->contribution_count = kept;
    return kResultOk;
}

// A place as a contribution of no bytes, for comparisons with the list.
SectionContribution place_of(SectionOffset place) { return {place.section, place.offset, place.offset, 0}; }

// The contribution that holds the place, or null.
const SectionContribution* contribution_at(const LazyPdb* pdb, SectionOffset place) {
    const SectionContribution* list = pdb->contributions;
    // Finds the first entry that starts past the place; only the entry before it can hold the
    // place. With (1, 0x100..0x200) and (1, 0x300..0x380), the place (1, 0x250) gets list[0],
    // which ends at 0x200, so the result is null.
    u32 lo = 0, hi = pdb->contribution_count;  // the first entry past the place is list[lo]
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        const SectionContribution& c = list[mid];
        if (c.section < place.section || (c.section == place.section && c.offset <= place.offset)) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return nullptr;
    const SectionContribution& c = list[lo - 1];
    if (c.section != place.section || place.offset >= c.end) return nullptr;
    return &c;
}

// Called with the lock held.
void build_module_tables_locked(LazyPdb* pdb) {
    if (pdb->built) return;
    // A closed file records kResultReadError without attempting the build.
    pdb->build_result = pdb->opened ? pdb_build_module_tables(pdb->arena, &pdb->head, &pdb->tables) : kResultReadError;
    if (pdb->build_result) {
        // Whatever a failed build left is unusable: lookups see empty tables.
        SymbolTables& t = pdb->tables;
        t.procedures = nullptr;
        t.procedure_capacity = 0;
        t.lines_by_file = nullptr;
        t.lines_by_address = nullptr;
        t.line_count = 0;
        t.procedure_ranges = nullptr;
        t.procedure_range_count = 0;
        t.line_address_index = nullptr;
        t.line_address_index_count = 0;
        t.source_files.count = 0;
        t.source_files.capacity = 0;
    }
    // Stored after the tables and build_result are written, so a reader that sees 1 sees them too;
    // a failure is published too, so it is not retried.
    __atomic_store_n(&pdb->built, 1, __ATOMIC_RELEASE);
}

void build_globals_locked(LazyPdb* pdb) {
    if (pdb->globals_built) return;
    if (pdb->opened) pdb_build_globals(pdb->arena, &pdb->head, &pdb->tables);
    __atomic_store_n(&pdb->globals_built, 1, __ATOMIC_RELEASE);
}

void build_types_locked(LazyPdb* pdb) {
    if (pdb->types_built) return;
    // By parts when the stream's index offsets allow, else whole.
    u32 result = pdb->opened ? tpi_lazy_open(pdb, &pdb->types) : kResultReadError;
    // Only a malformed result from the by-parts reader falls back to the whole build; other errors
    // are kept.
    if (result == kResultMalformedPdb) result = pdb_build_types(pdb->arena, &pdb->tables, &pdb->types);
    pdb->types_result = result;
    __atomic_store_n(&pdb->types_built, 1, __ATOMIC_RELEASE);
}

// The once-guard of a table: the build runs under the lock unless the table is published.
void ensure_built(LazyPdb* pdb, volatile LONG* flag, void (*build)(LazyPdb*)) {
    // Each build function checks its flag again under the lock, so a thread that waited on the
    // lock returns without building a second time.
    if (__atomic_load_n(flag, __ATOMIC_ACQUIRE)) return;
    AcquireSRWLockExclusive(&pdb->lock);
    build(pdb);
    ReleaseSRWLockExclusive(&pdb->lock);
}

void answer_from(SymbolTables* tables, SectionOffset place, PdbAddressAnswer* out) {
    out->procedure = sym_proc_at_section_offset(tables, place);
    out->line = lines_find_by_address(tables, place);
}

}  // namespace

// Needs the lock and m below module_count; a failed read is cached too, so a damaged module fails
// the same way on each later lookup without being read again.
u32 lazy_read_piece_locked(LazyPdb* pdb, u32 m) {
    if (pdb->piece_results[m] == kPieceNotRead)
        pdb->piece_results[m] = pdb_load_one_module(pdb->arena, &pdb->tables.msf, pdb->head.modules[m],
                                                    pdb->tables.names, pdb->tables.names_size, &pdb->pieces[m]);
    return pdb->piece_results[m];
}

// Only the procedure and line fields are set; source files, names and globals stay zero, so the
// view serves procedure and line lookups only.
SymbolTables lazy_piece_view(const ModuleSymbolTables& piece) {
    SymbolTables view = {};
    view.procedures = piece.procedures;
    view.procedure_capacity = piece.procedure_capacity;
    view.procedure_ranges = piece.ranges;
    view.procedure_range_count = piece.range_count;
    view.lines_by_address = piece.lines_by_address;
    view.lines_by_file = piece.lines_by_file;
    view.line_count = piece.line_count;
    view.line_address_index = piece.line_address_index;
    view.line_address_index_count = piece.line_address_index_count;
    return view;
}

bool lazy_pieces_serve(const LazyPdb* pdb) { return !pdb->built && pdb->opened; }

u32 pdb_lazy_open(Arena* arena, const RsdsRecord* rsds, const char* path, LazyPdb* out) {
    memset(out, 0, sizeof(*out));
    out->arena = arena;
    InitializeSRWLock(&out->lock);
    // pdb_open_head closes the file itself on failure.
    u32 result = pdb_open_head(arena, rsds, path, &out->tables, &out->head);
    if (result) return result;
    u32 count = out->head.module_count;
    // At least one slot each, so a PDB with no modules still gets non-null arrays.
    out->pieces = arena_push<ModuleSymbolTables>(arena, count ? count : 1);
    out->piece_results = arena_push<u32>(arena, count ? count : 1);
    result = out->pieces && out->piece_results ? read_contributions(out) : kResultOutOfMemory;
    if (result) {
        msf_close(&out->tables.msf);
        return result;
    }
    // The markers are set and opened raised only after every step succeeded.
    for (u32 i = 0; i < count; i++) out->piece_results[i] = kPieceNotRead;
    out->opened = 1;
    return kResultOk;
}

u32 pdb_lazy_lookup(LazyPdb* pdb, SectionOffset place, PdbAddressAnswer* out) {
    memset(out, 0, sizeof(*out));
    // Published tables are used without the lock, whether their build succeeded or failed.
    if (__atomic_load_n(&pdb->built, __ATOMIC_ACQUIRE)) {
        // Published tables are read-only: no lock.
        if (pdb->build_result == kResultOk) answer_from(&pdb->tables, place, out);
        return pdb->build_result;
    }
    AcquireSRWLockExclusive(&pdb->lock);
    u32 result = kResultOk;
    // Falls back to the full tables when they exist, when no trusted contributions exist, or when
    // the file is closed, where the build then records kResultReadError. A place inside no
    // contribution gives kResultOk and an empty answer without building anything.
    if (pdb->built || !pdb->contributions || !pdb->opened) {
        build_module_tables_locked(pdb);
        result = pdb->build_result;
        if (result == kResultOk) answer_from(&pdb->tables, place, out);
    } else if (const SectionContribution* c = contribution_at(pdb, place)) {
        result = lazy_read_piece_locked(pdb, c->module);
        if (result == kResultOk) {
            SymbolTables view = lazy_piece_view(pdb->pieces[c->module]);
            answer_from(&view, place, out);
        }
    }
    ReleaseSRWLockExclusive(&pdb->lock);
    return result;
}

// The module tables' error comes before the types' error; *out_tables is set even on failure.
u32 pdb_lazy_full_tables(LazyPdb* pdb, SymbolTables** out_tables, TpiView** out_types) {
    SymbolTables* tables = pdb_lazy_globals(pdb);
    u32 result = pdb_lazy_module_tables(pdb, &tables);
    u32 types_result = pdb_lazy_types(pdb, out_types);
    *out_tables = tables;
    return result ? result : types_result;
}

u32 pdb_lazy_module_tables(LazyPdb* pdb, SymbolTables** out_tables) {
    ensure_built(pdb, &pdb->built, build_module_tables_locked);
    *out_tables = &pdb->tables;
    return pdb->build_result;
}

SymbolTables* pdb_lazy_globals(LazyPdb* pdb) {
    ensure_built(pdb, &pdb->globals_built, build_globals_locked);
    return &pdb->tables;
}

u32 pdb_lazy_types(LazyPdb* pdb, TpiView** out_types) {
    ensure_built(pdb, &pdb->types_built, build_types_locked);
    *out_types = &pdb->types;
    return pdb->types_result;
}

// No lock: contributions are written only by the open.
u32 pdb_lazy_next_contribution(LazyPdb* pdb, SectionOffset place) {
    if (!pdb->contributions) {
        SymbolTables* tables = nullptr;
        return pdb_lazy_module_tables(pdb, &tables) == kResultOk ? sym_next_procedure_start(tables, place) : 0xFFFFFFFFu;
    }
    const SectionContribution* list = pdb->contributions;
    u32 lo = 0, hi = pdb->contribution_count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        // Upper bound: list[lo] is the first entry starting after the place. With entries at 0x100
        // and 0x300 of section 1, place (1, 0x100) gives 0x300, and place (1, 0x380) gives
        // 0xFFFFFFFF when the next entry is in another section.
        if (!contribution_less(place_of(place), list[mid])) lo = mid + 1;
        else hi = mid;
    }
    return lo < pdb->contribution_count && list[lo].section == place.section ? list[lo].offset : 0xFFFFFFFFu;
}

u32 pdb_lazy_next_procedure_start(LazyPdb* pdb, SectionOffset place) {
    if (__atomic_load_n(&pdb->built, __ATOMIC_ACQUIRE))
        return pdb->build_result == kResultOk ? sym_next_procedure_start(&pdb->tables, place) : 0xFFFFFFFFu;
    u32 next = 0xFFFFFFFFu;
    AcquireSRWLockExclusive(&pdb->lock);
    // Without pieces (file closed, no trusted contributions, or tables built meanwhile) the answer
    // is 0xFFFFFFFF and no full tables are built.
    const SectionContribution* c = lazy_pieces_serve(pdb) && pdb->contributions ? contribution_at(pdb, place) : nullptr;
    if (c && lazy_read_piece_locked(pdb, c->module) == kResultOk) {
        SymbolTables view = lazy_piece_view(pdb->pieces[c->module]);
        next = sym_next_procedure_start(&view, place);
    }
    ReleaseSRWLockExclusive(&pdb->lock);
    return next;
}

void pdb_lazy_moved(LazyPdb* pdb, Arena* arena) {
    pdb->arena = arena;
    // The lazy types view points back at this record, so that pointer follows it to its new place.
    if (pdb->types.lazy) pdb->types.lazy->pdb = pdb;
}

void pdb_lazy_close(LazyPdb* pdb) {
    // opened is cleared under the lock, so any build after the close records a read error instead
    // of reading the file; built tables stay readable.
    AcquireSRWLockExclusive(&pdb->lock);
    if (pdb->opened) msf_close(&pdb->tables.msf);
    pdb->opened = 0;
    ReleaseSRWLockExclusive(&pdb->lock);
}

/*
 * Answers lookups over a module's SymbolTables. Line records are found by file and line through
 * lines_by_file, an array of indices into lines_by_address that is binary-searched by (file name
 * offset, line). They are found by address through lines_by_address itself, optionally narrowed
 * first by line_address_index. Procedures are found by address through the sorted procedure_ranges
 * and by name through the open-addressing procedures table keyed by fnv1a_str. A line record
 * becomes a SourceLocation whose path and checksum point into the tables and the record.
 */
#include "symbols/line_queries.h"

#include <string.h>

#include "foundation/fnv1a.h"
#include "symbols/codeview.h"
#include "symbols/module_symbols.h"

LineRecord* lines_find_first_of_line(SymbolTables* tables, u32 file_name_offset, u32 line) {
    LineRecord* lines = tables->lines_by_address;
    const u32* by_file = tables->lines_by_file;
    // The first record in file order whose (file, line) is not below the one asked for.
    u64 wanted = (static_cast<u64>(file_name_offset) << 32) | line;
    u32 lo = 0, hi = tables->line_count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        const LineRecord* record = &lines[by_file[mid]];
        u64 key = (static_cast<u64>(line_file_name_offset(record)) << 32) | record->line;
        if (key < wanted) lo = mid + 1;
        else hi = mid;
    }
    // lo equals line_count only when every key is below the one asked for.
    if (lo == tables->line_count) return nullptr;
    LineRecord* record = &lines[by_file[lo]];
    // The lower bound may land on a later line or another file, so only an exact match is
    // returned.
    return line_file_name_offset(record) == file_name_offset && record->line == line ? record : nullptr;
}

LineRecord* lines_find_by_file_line(SymbolTables* tables, u32 file_name_offset, u32 line) {
    if (tables->line_count == 0) return nullptr;
    for (u32 l = line; l < line + kLineBindWindow && l >= line; l++) {
        if (LineRecord* record = lines_find_first_of_line(tables, file_name_offset, l)) return record;
    }
    return nullptr;
}

// With disjoint records the only candidate is the last record that starts at or before the place:
// find its run through the index, then the record within the run.
static LineRecord* find_by_address_indexed(SymbolTables* tables, SectionOffset place) {
    u64 target = (static_cast<u64>(place.section) << 32) | place.offset;
    const u64* index = tables->line_address_index;
    u32 n = tables->line_address_index_count;
    // A place before the first run's key has no record starting at or before it.
    if (index[0] > target) return nullptr;
    u32 base = 0;
    // Narrows base to the last entry not above the target, halving the span each round; with n = 5
    // it probes three entries.
    for (u32 half = n; half > 1;) {
        u32 step = half / 2;
        base = index[base + step] <= target ? base + step : base;
        half -= step;
    }
    LineRecord* lines = tables->lines_by_address;
    // The search treats entry base as covering records base * kLineAddressIndexStride through the
    // next kLineAddressIndexStride - 1.
    u32 first = base * kLineAddressIndexStride;
    u32 last = first + kLineAddressIndexStride - 1;
    // The last run may be shorter than the stride.
    if (last >= tables->line_count) last = tables->line_count - 1;
    while (first < last) {
        // Rounding mid up keeps first = mid moving forward; with first 4 and last 5, a
        // rounded-down mid of 4 would never end the loop.
        u32 mid = (first + last + 1) / 2;
        const LineRecord& r = lines[mid];
        u64 key = (static_cast<u64>(r.section) << 32) | r.offset;
        if (key <= target) first = mid;
        else last = mid - 1;
    }
    LineRecord& r = lines[first];
    // With offset 0x100 and length 0x20, places 0x100 to 0x11F hit and 0x120 misses.
    if (r.section == place.section && r.offset <= place.offset && place.offset - r.offset < r.length) return &r;
    return nullptr;
}

LineRecord* lines_find_by_address(SymbolTables* tables, SectionOffset place) {
    if (tables->line_count == 0) return nullptr;
    if (tables->line_address_index) return find_by_address_indexed(tables, place);
    LineRecord* lines = tables->lines_by_address;
    i64 lo = 0, hi = static_cast<i64>(tables->line_count) - 1;
    while (lo <= hi) {
        i64 mid = (lo + hi) / 2;
        const LineRecord& r = lines[mid];
        // The end is summed in u64 so offset + length cannot wrap; a record at 0x100 of length
        // 0x10 sends place 0x110 to the right.
        if (r.section < place.section ||
            (r.section == place.section && static_cast<u64>(r.offset) + r.length <= place.offset))
            lo = mid + 1;
        else if (r.section > place.section || r.offset > place.offset)
            hi = mid - 1;
        else
            return &lines[mid];
    }
    return nullptr;
}

u32 sym_next_procedure_start(const SymbolTables* tables, SectionOffset place) {
    const ProcedureRange* ranges = tables->procedure_ranges;
    u32 lo = 0, hi = tables->procedure_range_count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        const ProcedureRange& r = ranges[mid];
        // Finds the first range that starts strictly after the place, taking earlier sections as
        // below it.
        if (r.section < place.section || (r.section == place.section && r.start <= place.offset)) lo = mid + 1;
        else hi = mid;
    }
    // A next range in a later section does not count, so the answer stays within the place's
    // section.
    return lo < tables->procedure_range_count && ranges[lo].section == place.section ? ranges[lo].start : 0xFFFFFFFFu;
}

ProcedureEntry* sym_proc_at_section_offset(SymbolTables* tables, SectionOffset place) {
    if (tables->procedure_range_count == 0) return nullptr;
    const ProcedureRange* ranges = tables->procedure_ranges;
    i64 lo = 0, hi = static_cast<i64>(tables->procedure_range_count) - 1;
    while (lo <= hi) {
        i64 mid = (lo + hi) / 2;
        const ProcedureRange& r = ranges[mid];
        if (r.section < place.section) lo = mid + 1;
        else if (r.section > place.section) hi = mid - 1;
        else if (place.offset < r.start) hi = mid - 1;
        else if (place.offset >= r.end) lo = mid + 1;
        else return r.procedure;
    }
    return nullptr;
}

const void* sym_scope_at(const ProcedureEntry* procedure, u32 offset, u32 frame_index) {
    const void* scope = procedure;
    // Every block is checked and the last one that holds the offset wins, so a block listed after
    // its enclosing block takes precedence.
    for (u32 i = 0; i < procedure->block_count; i++) {
        const u8* record = procedure->first_block[i].record;
        u64 start = cv_read_u32(record + kBlockOffset);
        u64 end = start + cv_read_u32(record + kBlockLength);
        // A block with start 0x40 and length 0x10 holds offsets 0x40..0x4F for frame 0 and
        // 0x41..0x50 for caller frames.
        bool inside = frame_index == 0 ? (start <= offset && offset < end) : (start < offset && offset <= end);
        if (inside) scope = &procedure->first_block[i];
    }
    return scope;
}

void sym_source_location_at(SourceLocation* out, SymbolTables* tables, SectionOffset place) {
    sym_source_location_of(out, tables, lines_find_by_address(tables, place));
}

void sym_source_location_of(SourceLocation* out, const SymbolTables* tables, const LineRecord* record) {
    // Zeroed first so every early return leaves an empty location.
    memset(out, 0, sizeof(*out));
    if (!record || !record->file) return;
    u32 name = line_file_name_offset(record);
    // A name offset outside the names buffer leaves the location empty.
    if (name >= tables->names_size) return;
    out->file_path = tables->names + name;
    // The file entry keeps the checksum size in byte 4 and its kind in byte 5, with the checksum
    // bytes from byte 6; kind 0 means there is no checksum.
    out->checksum_kind = record->file[5];
    out->checksum_size = record->file[4];
    out->checksum = out->checksum_kind ? record->file + 6 : nullptr;
    out->line = record->line;
}

const char* sym_proc_name(const ProcedureEntry* procedure) {
    return reinterpret_cast<const char*>(procedure->record + kProcName);
}

u32 sym_procedures_named(SymbolTables* tables, const char* name, const ProcedureEntry** out, u32 max) {
    u32 capacity = tables->procedure_capacity;
    // An empty table also avoids a modulo by zero.
    if (capacity == 0) return 0;
    u32 h = fnv1a_str(name);
    u32 home = h % capacity;
    u32 found = 0;
    // Procedures of one name share its home slot and follow it in the order they were added; other
    // names may lie between them, so the walk goes on to the first empty slot.
    for (u32 slot = home;;) {
        const ProcedureEntry* e = &tables->procedures[slot];
        if (!e->record) break;
        // The stored hash is compared first, so strcmp runs only on likely matches.
        if (e->name_hash == h && strcmp(sym_proc_name(e), name) == 0) {
            // Matches past max are still counted, so a caller can learn the total and retry with
            // room for all.
            if (found < max) out[found] = e;
            found++;
        }
        slot = (slot + 1) % capacity;
        // Coming back to the home slot means the table is full and has been walked once.
        if (slot == home) break;
    }
    return found;
}

ProcedureEntry* sym_find_procedure(SymbolTables* tables, const char* name) {
    u32 capacity = tables->procedure_capacity;
    if (capacity == 0) return nullptr;
    u32 h = fnv1a_str(name);
    u32 home = h % capacity;
    for (u32 slot = home;;) {
        ProcedureEntry* e = &tables->procedures[slot];
        if (!e->record) return nullptr;
        if (e->name_hash == h && strcmp(sym_proc_name(e), name) == 0) return e;
        slot = (slot + 1) % capacity;
        if (slot == home) return nullptr;
    }
}

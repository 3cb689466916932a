#include "symbols/module_symbols.h"

#include <string.h>

#include <algorithm>

#include "foundation/fnv1a.h"
#include "foundation/result_codes.h"
#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"
#include "symbols/defrange.h"
#include "symbols/pdb_dbi.h"
#include "symbols/source_files.h"

namespace {

// One module's bytes during its walk: its symbol records (the stream's signature dropped; in the
// arena, where the tables point) and its C13 line data (in scratch).
struct ModuleBytes {
    const u8* symbols;
    u32 symbol_size;
    const u8* c13;
    u32 c13_size;
    const u8* checksums;  // the 0xF4 subsection, null when the module has none
    u32 checksums_size;
};

// The record at `at` when its header and whole length lie in the symbol bytes; its size in *size.
const u8* record_at(const ModuleBytes& m, u32 at, u32* size) {
    if (at >= m.symbol_size || m.symbol_size - at < 4) return nullptr;
    u32 total = static_cast<u32>(cv_record_length(m.symbols + at)) + 2;
    if (total < 4 || total > m.symbol_size - at) return nullptr;
    *size = total;
    return m.symbols + at;
}

bool is_procedure(const u8* record, u32 size) {
    u16 kind = cv_record_kind(record);
    if (kind != S_LPROC32 && kind != S_GPROC32) return false;
    return size > kProcName && memchr(record + kProcName, 0, size - kProcName) != nullptr;
}

bool is_block(const u8* record, u32 size) {
    return cv_record_kind(record) == S_BLOCK32 && size >= kBlockName;
}

// Calls fn(subsection kind, data, length) for each C13 subsection that fits.
template <typename Fn>
void for_each_subsection(const ModuleBytes& m, Fn fn) {
    u32 at = 0;
    while (at < m.c13_size && m.c13_size - at >= 8) {
        u32 kind = cv_read_u32(m.c13 + at);
        u32 length = cv_read_u32(m.c13 + at + 4);
        if (length > m.c13_size - at - 8) break;
        fn(kind, m.c13 + at + 8, length);
        u64 next = static_cast<u64>(at) + 8 + ((static_cast<u64>(length) + 3) & ~3ull);
        if (next > m.c13_size) break;
        at = static_cast<u32>(next);
    }
}

// Calls fn(file id, entries, line count, has columns) for each file block of a lines subsection
// whose entries fit in it.
template <typename Fn>
void for_each_file_block(const u8* data, u32 length, Fn fn) {
    if (length <= 12) return;
    bool columns = (cv_read_u16(data + 6) & 1) != 0;
    u32 at = 12;
    while (length - at >= 12) {
        u32 file_id = cv_read_u32(data + at);
        u32 count = cv_read_u32(data + at + 4);
        u64 entries = static_cast<u64>(count) * (columns ? 12 : 8);
        if (entries > length - at - 12) break;
        fn(file_id, data + at + 12, count);
        at += 12 + static_cast<u32>(entries);
    }
}

void clear_scope(ScopeLists* lists) { memset(lists, 0, sizeof(*lists)); }

void note_in_scope(ScopeLists* lists, const u8* record, u32 size) {
    switch (cv_record_kind(record)) {
    case S_REGREL32:
        if (!lists->first_regrel) lists->first_regrel = record;
        if (size >= kRegrelRegister + 2) {
            u16 reg = cv_read_u16(record + kRegrelRegister);
            if (reg == kCvRegisterRbp || reg == kCvRegisterRsp) lists->regrel_count++;
        }
        break;
    case S_LOCAL:
        if (!lists->first_local) lists->first_local = record;
        lists->local_count++;
        break;
    case S_LDATA32:
        if (!lists->first_static) lists->first_static = record;
        lists->static_count++;
        break;
    case S_LTHREAD32:
        if (!lists->first_thread_local) lists->first_thread_local = record;
        lists->thread_local_count++;
        break;
    default:
        if (defrange_is_kind(cv_record_kind(record))) lists->defrange_count++;
        break;
    }
}

ScopeLists* scope_lists(const void* scope) {
    // Both entries start with the record pointer; the record's kind tells which entry it is.
    const u8* record = *static_cast<const u8* const*>(scope);
    if (cv_record_kind(record) == S_BLOCK32) return &static_cast<BlockEntry*>(const_cast<void*>(scope))->lists;
    return &static_cast<ProcedureEntry*>(const_cast<void*>(scope))->lists;
}

// The smallest records that the walk builds an entry for (see is_procedure and is_block): a
// procedure's fixed fields and a NUL, a block's fixed fields. Every entry stands for a record of
// its own, so a module's symbol bytes bound the entries that its walk can build.
constexpr u32 kSmallestProcedureRecord = kProcName + 1;
constexpr u32 kSmallestBlockRecord = kBlockName;
// A line entry without columns, and a file block's header: each takes at least this much of a
// lines subsection, which bounds a module's line records and file blocks.
constexpr u32 kSmallestLineEntry = 8;
constexpr u32 kSmallestFileBlock = 12;

// A procedure as the walk builds it, before the table's capacity is known: the contents of its
// slot and its address range.
struct WalkedProcedure {
    ProcedureEntry entry;
    u32 section;
    u32 start;
    u32 end;
};

// Procedures and blocks share one scratch area of (symbol bytes / smallest block record + 1)
// block entries: procedures fill it from the start upwards, blocks from the end downwards. A
// procedure takes no more of the area per byte of its smallest record than a block does, so no
// mix of records makes the two meet.
static_assert(static_cast<u64>(sizeof(WalkedProcedure)) * kSmallestBlockRecord <=
                  static_cast<u64>(sizeof(BlockEntry)) * kSmallestProcedureRecord,
              "a procedure needs no more scratch per record byte than a block");
static_assert(alignof(WalkedProcedure) <= alignof(BlockEntry), "procedures start at the area's alignment");

// A file block of a lines subsection, noted by the walk: the paths of a module are registered
// once its checksums are known, which linkers usually write after the lines.
struct FileBlockNote {
    u32 file_id;
    u32 opens_subsection;  // the first block of its subsection
};

// Builds the entries of every module in one walk over its symbol records and one over its line
// data, in scratch memory; place_procedures and the sort then put them where they live.
struct Builder {
    Arena* arena;
    const char* names;
    u32 names_size;
    SourceFileSet* files;
    WalkedProcedure* procedures;  // from the area's start, in record order
    u32 procedure_count;
    BlockEntry* block_top;        // the area's end: block i lies at block_top[-1 - i]
    u32 block_count;
    // Every procedure and block record met, built or not (the table's capacity counts them all).
    u64 procedure_records;
    u64 block_records;
    LineRecord* lines;
    u32 line_count;
    u32 line_capacity;
    // Of the module being walked: the file id of each of its line records and its file blocks.
    u32* line_files;
    FileBlockNote* file_blocks;
    u32 file_block_count;
    u32 file_block_capacity;

    BlockEntry* block(u32 i) const { return block_top - 1 - i; }
    u32 block_index(const void* entry) const {
        return static_cast<u32>(block_top - static_cast<const BlockEntry*>(entry) - 1);
    }
    // The bytes between the last procedure and the last block (the area's bound keeps them apart).
    u64 area_left() const {
        return static_cast<u64>(reinterpret_cast<const u8*>(block_top - block_count) -
                                reinterpret_cast<const u8*>(procedures + procedure_count));
    }
    bool room_for_procedure() const { return area_left() >= sizeof(WalkedProcedure); }
    bool room_for_block() const { return area_left() >= sizeof(BlockEntry); }

    // Notes a record of the walk for the table's capacity; true for a procedure.
    bool count_record(const u8* record, u32 size) {
        if (is_procedure(record, size)) {
            procedure_records++;
            return true;
        }
        if (is_block(record, size)) block_records++;
        return false;
    }

    // The module's symbol records, once: procedures with their scopes and ranges.
    void walk_symbols(const ModuleBytes& m) {
        u32 size = 0;
        u32 at = 0;
        while (const u8* record = record_at(m, at, &size)) {
            if (count_record(record, size) && room_for_procedure()) at = add_procedure(m, at, record, size);
            else at += size;
        }
    }

    // Walks one procedure from its record to its S_END; returns the offset after the last record taken.
    u32 add_procedure(const ModuleBytes& m, u32 at, const u8* record, u32 size) {
        WalkedProcedure* walked = &procedures[procedure_count++];
        ProcedureEntry* entry = &walked->entry;
        memset(entry, 0, sizeof(*entry));
        entry->record = record;
        entry->name_hash = fnv1a_str(reinterpret_cast<const char*>(record + kProcName));
        walked->section = cv_read_u16(record + kProcSection);
        walked->start = cv_read_u32(record + kProcOffset);
        walked->end = walked->start + cv_read_u32(record + kProcLength);

        // The end field is the S_END's offset in the stream, which counts the 4-byte signature.
        u32 end_field = cv_read_u32(record + kProcEnd);
        u32 last = end_field >= 4 ? end_field - 4 : 0;
        u32 next = at + size;
        if (last <= at) return next;  // no children to walk
        const void* scope = entry;
        // Records inside inlined calls belong to the inlined function, not to the scope around the
        // call: they are counted apart, and blocks and ends inside them are theirs.
        u32 inline_depth = 0;
        while (next <= last) {
            u32 child_size = 0;
            const u8* child = record_at(m, next, &child_size);
            if (!child) return m.symbol_size;
            count_record(child, child_size);
            entry->records_end = child + child_size;
            u16 kind = cv_record_kind(child);
            if (kind == S_INLINESITE) {
                inline_depth++;
                if (!entry->first_inline_site) entry->first_inline_site = child;
            } else if (kind == S_INLINESITE_END) {
                if (inline_depth > 0) inline_depth--;
            } else if (inline_depth > 0) {
                // Not part of the enclosing scopes.
            } else if (kind == S_FRAMEPROC) {
                entry->frame_record = child;
            } else if (kind == S_BLOCK32 && is_block(child, child_size) && room_for_block()) {
                BlockEntry* block_entry = block(block_count++);
                block_entry->record = child;
                clear_scope(&block_entry->lists);
                block_entry->parent = scope;
                if (!entry->first_block) entry->first_block = block_entry;
                entry->block_count++;
                scope = block_entry;
            } else if (kind == S_END) {
                if (scope != entry) scope = static_cast<const BlockEntry*>(scope)->parent;
            } else {
                note_in_scope(scope_lists(scope), child, child_size);
            }
            next += child_size;
        }
        return next;
    }

    // The module's C13 subsections, once: its line records and its checksum subsection. The
    // records take their files, and the paths are registered, when the walk is over; a module
    // without checksums keeps no lines.
    void walk_lines(ModuleBytes& m) {
        u32 first_line = line_count;
        file_block_count = 0;
        for_each_subsection(m, [&](u32 kind, const u8* data, u32 length) {
            if (kind == kDebugSubsectionFileChecksums) {
                u8* kept = static_cast<u8*>(arena_alloc(arena, length ? length : 1));
                if (!kept) return;
                memcpy(kept, data, length);
                m.checksums = kept;
                m.checksums_size = length;
                return;
            }
            if (kind != kDebugSubsectionLines || length <= 12) return;
            u32 base = cv_read_u32(data);
            u32 section = cv_read_u16(data + 4);
            u32 code_size = cv_read_u32(data + 8);
            LineRecord* current = nullptr;
            u32 opens_subsection = 1;
            for_each_file_block(data, length, [&](u32 file_id, const u8* entries, u32 count) {
                if (file_block_count >= file_block_capacity) return;
                file_blocks[file_block_count++] = {file_id, opens_subsection};
                opens_subsection = 0;
                for (u32 i = 0; i < count; i++) {
                    u32 offset = base + cv_read_u32(entries + 8 * i);
                    u32 line = cv_read_u32(entries + 8 * i + 4) & 0xFFFFFFu;
                    if (current && offset == current->offset) {
                        current->line = line;
                        continue;
                    }
                    if (current && current->line == line) continue;
                    if (current) current->length = offset - current->offset;
                    if (line_count >= line_capacity) return;
                    line_files[line_count - first_line] = file_id;
                    current = &lines[line_count++];
                    current->file = nullptr;
                    current->line = line;
                    current->section = section;
                    current->offset = offset;
                    current->length = 0;
                }
            });
            if (current) {
                u64 end = static_cast<u64>(base) + code_size;
                current->length = end > current->offset ? static_cast<u32>(end - current->offset) : 0;
            }
        });
        if (!m.checksums) {
            line_count = first_line;
            return;
        }
        for (u32 i = first_line; i < line_count; i++) lines[i].file = checksum_entry(m, line_files[i - first_line]);
        u32 previous_name = 0xFFFFFFFFu;
        for (u32 i = 0; i < file_block_count; i++) {
            if (file_blocks[i].opens_subsection) previous_name = 0xFFFFFFFFu;
            const u8* file = checksum_entry(m, file_blocks[i].file_id);
            u32 name = file ? cv_read_u32(file) : 0;
            if (name == previous_name) continue;
            if (file && name < names_size) source_files_register(files, names + name, name);
            previous_name = name;
        }
    }

    // The checksum entry for a file id, when the id and the entry's fixed part and checksum bytes
    // lie inside the checksum subsection.
    static const u8* checksum_entry(const ModuleBytes& m, u32 file_id) {
        if (!m.checksums || file_id >= m.checksums_size || m.checksums_size - file_id < 6) return nullptr;
        const u8* entry = m.checksums + file_id;
        if (entry[4] > m.checksums_size - file_id - 6) return nullptr;
        return entry;
    }

    // Inserts the walked procedures into a table of `capacity` slots in walk order, and copies
    // their blocks (in the same order) and ranges beside it.
    void place_procedures(ProcedureEntry* table, u32 capacity, BlockEntry* placed_blocks, ProcedureRange* ranges) const {
        for (u32 k = 0; k < procedure_count; k++) {
            const WalkedProcedure& walked = procedures[k];
            u32 slot = walked.entry.name_hash % capacity;
            while (table[slot].record) slot = (slot + 1) % capacity;
            ProcedureEntry* entry = &table[slot];
            *entry = walked.entry;
            if (walked.entry.block_count) {
                u32 first = block_index(walked.entry.first_block);
                entry->first_block = placed_blocks + first;
                for (u32 i = first; i < first + walked.entry.block_count; i++) {
                    placed_blocks[i] = *block(i);
                    const void* parent = block(i)->parent;
                    placed_blocks[i].parent = parent == &walked.entry ? static_cast<const void*>(entry)
                                                                       : placed_blocks + block_index(parent);
                }
            }
            ranges[k] = {walked.section, walked.start, walked.end, entry};
        }
    }
};

inline bool range_less(const ProcedureRange& a, const ProcedureRange& b) {
    if (a.section != b.section) return a.section < b.section;
    return a.start < b.start;
}


// The scratch arrays of a sort, taken once and used by both orders of the load (an order is
// used up before the next sort begins).
struct SortSpace {
    u64* keys[2];
    u32* orders[2];
    u32* histogram;
    bool take(u32 count) {
        keys[0] = scratch_array<u64>(count);
        keys[1] = scratch_array<u64>(count);
        orders[0] = scratch_array<u32>(count);
        orders[1] = scratch_array<u32>(count);
        histogram = scratch_array<u32>(65536);
        return keys[0] && keys[1] && orders[0] && orders[1] && histogram;
    }
};

// From this many records on, a radix pass takes 16-bit digits.
constexpr u32 kWideDigitRecords = 1u << 16;

// The stable order of records by a 64-bit key, in the sort space: order[i] is the index of the
// i-th record. Line tables usually arrive nearly or wholly in order, so an ordered input keeps
// its order; otherwise a stable radix sort of (key, index) pairs on 8- or 16-bit digits, skipping the
// digits that all keys share (line tables are large and their keys short, so this beats a
// comparison sort by far).
template <typename KeyFn>
u32* order_records_by_key(SortSpace* space, const LineRecord* records, u32 count, KeyFn key_of) {
    u64* keys = space->keys[0];
    u32* order = space->orders[0];
    bool ordered = true;
    u64 all_or = 0, all_and = ~0ull;
    for (u32 i = 0; i < count; i++) {
        u64 k = key_of(records[i]);
        keys[i] = k;
        order[i] = i;
        all_or |= k;
        all_and &= k;
        if (i && k < keys[i - 1]) ordered = false;
    }
    if (ordered) return order;
    u64* keys2 = space->keys[1];
    u32* order2 = space->orders[1];
    u32* histogram = space->histogram;
    u64 varying = all_or ^ all_and;  // bits that differ between some keys
    // A pass costs its buckets as well as its records: one compiland's few thousand records take
    // 8-bit digits, whose passes cost next to nothing, where 16-bit ones would clear and sum 64K
    // buckets each.
    u32 bits = count < kWideDigitRecords ? 8 : 16;
    u64 mask = (1ull << bits) - 1;
    u32 buckets = 1u << bits;
    for (u32 shift = 0; shift < 64; shift += bits) {
        if (((varying >> shift) & mask) == 0) continue;
        memset(histogram, 0, sizeof(u32) * buckets);
        for (u32 i = 0; i < count; i++) histogram[(keys[i] >> shift) & mask]++;
        u32 sum = 0;
        for (u32 v = 0; v < buckets; v++) {
            u32 n = histogram[v];
            histogram[v] = sum;
            sum += n;
        }
        for (u32 i = 0; i < count; i++) {
            u32 slot = histogram[(keys[i] >> shift) & mask]++;
            keys2[slot] = keys[i];
            order2[slot] = order[i];
        }
        u64* tk = keys;
        keys = keys2;
        keys2 = tk;
        u32* to = order;
        order = order2;
        order2 = to;
    }
    return order;
}

inline u64 file_key(const LineRecord& r) { return (static_cast<u64>(line_file_name_offset(&r)) << 32) | r.line; }
inline u64 address_key(const LineRecord& r) { return (static_cast<u64>(r.section) << 32) | r.offset; }

// Where one module's records lie, checked before anything is read.
struct ModulePlan {
    ModuleStreamExtent extent;
    u32 checked;  // the extent's result
};

// The loader of pdb_load_module_symbols and pdb_load_one_module: a module whose stream is damaged
// or unreadable is skipped, and the first such failure is left in *first_error.
u32 load_modules(Arena* arena, MsfFile* file, const u8* const* modules, u32 module_count, const char* names,
                 u32 names_size, SourceFileSet* files, ModuleSymbolTables* out, u32* first_error) {
    memset(out, 0, sizeof(*out));
    ScratchScope scratch;

    // 1. Each module's extent, and from the byte sizes the most that the walks can build: the
    // scratch for that is taken at once, and pages that no entry reaches are never touched.
    ModulePlan* plans = scratch_array<ModulePlan>(module_count);
    if (!plans) return kResultOutOfMemory;
    // The line data of all modules is capped at the bytes of all streams: sizes beyond that are
    // damage, and the modules that would take the line data past it are skipped.
    u64 line_bytes = 0;
    for (u32 i = 0; i < module_count; i++) line_bytes += cv_read_u32(modules[i] + kModuleC13Bytes);
    u64 most = 0;
    for (u32 s = 0; s < file->stream_count; s++) most += msf_stream_size(file, s);
    if (line_bytes > most) line_bytes = most;
    u64 symbol_bytes = 0, module_line_bytes = 0, largest_line_data = 0;
    for (u32 i = 0; i < module_count; i++) {
        ModulePlan& plan = plans[i];
        plan.checked = pdb_module_stream_extent(file, modules[i], &plan.extent);
        if (plan.checked || !plan.extent.stream) continue;
        symbol_bytes += plan.extent.symbol_bytes;
        if (plan.extent.c13_bytes > line_bytes) continue;  // never read
        module_line_bytes += plan.extent.c13_bytes;
        largest_line_data = std::max<u64>(largest_line_data, plan.extent.c13_bytes);
    }
    u64 most_lines = std::min(line_bytes, module_line_bytes) / kSmallestLineEntry;
    if (most_lines > 0xFFFFFFFFull) return kResultOutOfMemory;
    u64 area_blocks = symbol_bytes / kSmallestBlockRecord + 1;
    Builder b = {};
    b.arena = arena;
    b.names = names;
    b.names_size = names_size;
    b.files = files;
    BlockEntry* area = scratch_array<BlockEntry>(area_blocks);
    b.procedures = reinterpret_cast<WalkedProcedure*>(area);
    b.block_top = area + area_blocks;
    b.line_capacity = static_cast<u32>(most_lines);
    b.lines = scratch_array<LineRecord>(most_lines);
    b.line_files = scratch_array<u32>(largest_line_data / kSmallestLineEntry);
    b.file_block_capacity = static_cast<u32>(largest_line_data / kSmallestFileBlock);
    b.file_blocks = scratch_array<FileBlockNote>(b.file_block_capacity);
    // One module's line data at a time, read into the same scratch.
    u8* line_data = scratch_array<u8>(largest_line_data);
    if (!area || !b.lines || !b.line_files || !b.file_blocks || !line_data) return kResultOutOfMemory;

    // 2. Each module: its symbol records are read into the arena (the tables point into them), its
    // line data into scratch (only its file checksums are kept, copied into the arena when found);
    // then each is walked once.
    u64 line_used = 0;
    for (u32 i = 0; i < module_count; i++) {
        const ModulePlan& plan = plans[i];
        if (plan.checked) {
            if (!*first_error) *first_error = plan.checked;
            continue;
        }
        if (!plan.extent.stream) continue;
        u32 c13 = plan.extent.c13_bytes;
        if (c13 > line_bytes - line_used) continue;  // the module's sizes disagree with its stream
        u32 size = plan.extent.symbol_bytes;
        u8* symbols = static_cast<u8*>(arena_alloc(arena, size ? size : 1));
        if (!symbols) return kResultOutOfMemory;
        if (msf_read_stream(file, plan.extent.stream, symbols, static_cast<i32>(size), 4) ||
            msf_read_stream(file, plan.extent.stream, line_data, static_cast<i32>(c13), 4 + size + plan.extent.c11_bytes)) {
            if (!*first_error) *first_error = kResultReadError;
            continue;
        }
        line_used += c13;
        ModuleBytes m = {symbols, size, line_data, c13, nullptr, 0};
        b.walk_symbols(m);
        b.walk_lines(m);
    }
    if (b.procedure_records > 0x7FFFFFFFull || b.block_records > 0xFFFFFFFFull) return kResultOutOfMemory;

    // 3. The procedure table, sized by every procedure record met (as many slots again as half of
    // them, 8 at least), with the blocks and the ranges beside it.
    u64 n = b.procedure_records;
    u32 capacity = static_cast<u32>(n + n / 2 < 8 ? 8 : n + n / 2);
    ProcedureEntry* procedures = arena_push<ProcedureEntry>(arena, capacity);
    BlockEntry* blocks = arena_push<BlockEntry>(arena, b.block_count ? b.block_count : 1);
    ProcedureRange* ranges = arena_push<ProcedureRange>(arena, b.procedure_count ? b.procedure_count : 1);
    if (!procedures || !blocks || !ranges) return kResultOutOfMemory;
    b.place_procedures(procedures, capacity, blocks, ranges);
    std::sort(ranges, ranges + b.procedure_count, range_less);

    // 4. Sort: the records were built in scratch memory and are copied once, in address order, into
    // the arena; the file order is kept as indices of those (a record's fields are not stored twice).
    LineRecord* by_address = arena_push<LineRecord>(arena, b.line_count ? b.line_count : 1);
    u32* by_file = arena_push<u32>(arena, b.line_count ? b.line_count : 1);
    if (!by_file || !by_address) return kResultOutOfMemory;
    SortSpace space;
    u32* address_position = scratch_array<u32>(b.line_count);
    if (!space.take(b.line_count) || !address_position) return kResultOutOfMemory;
    u32* address_order = order_records_by_key(&space, b.lines, b.line_count, address_key);
    for (u32 i = 0; i < b.line_count; i++) {
        by_address[i] = b.lines[address_order[i]];
        address_position[address_order[i]] = i;
    }
    u32* file_order = order_records_by_key(&space, b.lines, b.line_count, file_key);
    for (u32 i = 0; i < b.line_count; i++) by_file[i] = address_position[file_order[i]];

    // Disjoint records in address order admit one match at most, which any exact search finds:
    // then a small index of every 32nd start key narrows each lookup to one short run.
    bool disjoint = true;
    for (u32 i = 1; i < b.line_count && disjoint; i++) {
        const LineRecord& p = by_address[i - 1];
        const LineRecord& r = by_address[i];
        if (p.section == r.section && static_cast<u64>(p.offset) + p.length > r.offset) disjoint = false;
    }
    if (disjoint && b.line_count > 0) {
        u32 n = (b.line_count + kLineAddressIndexStride - 1) / kLineAddressIndexStride;
        u64* index = arena_push<u64>(arena, n);
        if (!index) return kResultOutOfMemory;
        for (u32 j = 0; j < n; j++) index[j] = address_key(by_address[j * kLineAddressIndexStride]);
        out->line_address_index = index;
        out->line_address_index_count = n;
    }

    out->procedures = procedures;
    out->procedure_capacity = capacity;
    out->lines_by_file = by_file;
    out->lines_by_address = by_address;
    out->line_count = b.line_count;
    out->ranges = ranges;
    out->range_count = b.procedure_count;
    return kResultOk;
}

}  // namespace

u32 pdb_module_stream_extent(MsfFile* file, const u8* info, ModuleStreamExtent* out) {
    memset(out, 0, sizeof(*out));
    u16 stream_index = cv_read_u16(info + kModuleSymbolStream);
    u32 symbol_bytes = cv_read_u32(info + kModuleSymbolBytes);
    u32 c11 = cv_read_u32(info + kModuleC11Bytes);
    u32 c13 = cv_read_u32(info + kModuleC13Bytes);
    if (stream_index == 0xFFFF || symbol_bytes < 4) return kResultOk;  // a module without symbols
    u64 total = static_cast<u64>(symbol_bytes) - 4 + c11 + c13;
    if (total == 0) return kResultOk;
    MsfStream* stream = msf_stream(file, stream_index);
    u32 stream_size = msf_stream_size(file, stream_index);
    if (!stream || stream_size < 4 || total > stream_size - 4u || total > 0x7FFFFFFFu) return kResultMalformedPdb;
    out->stream = stream;
    out->symbol_bytes = symbol_bytes - 4;
    out->c11_bytes = c11;
    out->c13_bytes = c13;
    return kResultOk;
}

u32 pdb_load_module_symbols(Arena* arena, MsfFile* file, const u8* const* modules, u32 module_count,
                            const char* names, u32 names_size, SourceFileSet* files, ModuleSymbolTables* out) {
    u32 ignored = 0;
    return load_modules(arena, file, modules, module_count, names, names_size, files, out, &ignored);
}

u32 pdb_load_one_module(Arena* arena, MsfFile* file, const u8* info, const char* names, u32 names_size,
                        ModuleSymbolTables* out) {
    // Lookups through one module register no paths: the full tables' set is filled by their own load.
    SourceFileSet no_files = {};
    u32 damage = 0;
    u32 result = load_modules(arena, file, &info, 1, names, names_size, &no_files, out, &damage);
    return result ? result : damage;
}


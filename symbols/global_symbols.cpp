/*
 * Builds and searches tables of global symbols read whole from the PDB. pdb_read_global_symbols
 * reads the symbol record stream and the global hash stream into scratch memory and walks the hash
 * records twice. The first pass counts each kind and the bytes to keep; the second copies data,
 * constant and thread-local records and procedure-reference names into one arena block and places
 * them in open-addressing tables keyed by the FNV-1a hash of the name. The lookup functions probe
 * the tables held in SymbolTables by that hash and confirm by the record's own name.
 * sym_global_record_name and sym_constant_fields give the name and fields of a single record.
 */
#include "symbols/global_symbols.h"

#include <string.h>

#include "foundation/fnv1a.h"
#include "foundation/result_codes.h"
#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"

namespace {

// The values also index the counts array of pdb_read_global_symbols, from kNotGlobal at 0 through
// kProcedureRef at 4.
enum GlobalKind { kNotGlobal, kConstant, kData, kThreadLocal, kProcedureRef };

// Local and global forms share a kind: S_LDATA32 and S_GDATA32 both give kData.
GlobalKind global_kind(u16 kind) {
    switch (kind) {
    case S_CONSTANT: return kConstant;
    case S_LDATA32:
    case S_GDATA32: return kData;
    case S_LTHREAD32:
    case S_GTHREAD32: return kThreadLocal;
    case S_PROCREF:
    case S_LPROCREF: return kProcedureRef;
    default: return kNotGlobal;
    }
}

// The record at offset, when its header, its whole length and its name lie in the stream copy.
const u8* symbol_at(const u8* records, u32 size, u32 offset) {
    if (offset >= size || size - offset < 4) return nullptr;
    const u8* record = records + offset;
    // The length field leaves out its own two bytes, so a length of 18 means a 20-byte record.
    u32 total = static_cast<u32>(cv_record_length(record)) + 2;
    if (total > size - offset) return nullptr;
    return record;
}

void clear(GlobalSymbolTables* out) { memset(out, 0, sizeof(*out)); }

}  // namespace

const char* sym_global_record_name(const u8* record) {
    GlobalKind kind = global_kind(cv_record_kind(record));
    if (kind == kNotGlobal) return nullptr;
    u32 total = cv_record_size(record);
    // A constant's name follows a numeric leaf of varying size, so its position comes from parsing
    // that leaf.
    if (kind == kConstant) {
        u32 type;
        u64 value;
        bool is_signed;
        const char* name = nullptr;
        return sym_constant_fields(record, &type, &value, &is_signed, &name) ? name : nullptr;
    }
    u32 at = kind == kProcedureRef ? kProcRefName : kDataName;
    if (total <= at) return nullptr;
    const char* name = reinterpret_cast<const char*>(record + at);
    // The name must end with a NUL inside the record, or the record counts as having no name.
    return memchr(name, 0, total - at) ? name : nullptr;
}

bool sym_constant_fields(const u8* record, u32* type_index, u64* value, bool* is_signed, const char** name) {
    u32 total = static_cast<u32>(cv_record_length(record)) + 2;
    // The record must reach at least the leaf's two-byte form field.
    if (total < kConstantValue + 2) return false;
    *type_index = cv_read_u32(record + kConstantType);
    const u8* leaf = record + kConstantValue;
    u32 available = total - kConstantValue;
    // The numeric leaf is read no further than the record's end; a size of 0 is treated as
    // failure.
    u32 size = cv_read_numeric_within(leaf, leaf + available, value);
    if (size == 0) return false;
    // Only the four forms tested next count as signed; every other form reads as unsigned.
    u16 form = cv_read_u16(leaf);
    *is_signed = form == LF_CHAR || form == LF_SHORT || form == LF_LONG || form == LF_QUADWORD;
    // At least one byte must follow the value, and the name must end with a NUL inside the record.
    if (size >= available) return false;
    const char* text = reinterpret_cast<const char*>(leaf + size);
    if (!memchr(text, 0, available - size)) return false;
    *name = text;
    return true;
}

u32 pdb_read_global_symbols(Arena* arena, MsfFile* file, u16 symbol_record_stream, u16 global_symbol_stream,
                            GlobalSymbolTables* out) {
    // The tables are zeroed first, so every failure returns with *out empty.
    clear(out);
    MsfStream* records_stream = msf_stream(file, symbol_record_stream);
    MsfStream* hash_stream = msf_stream(file, global_symbol_stream);
    if (!records_stream || !hash_stream) return kResultMalformedPdb;
    // Both streams are read into one scratch area: of the symbol records (mostly procedure
    // references and publics) only the data, constant and thread-local records are kept.
    ScratchScope scratch;
    u32 records_size = msf_stream_size(file, symbol_record_stream);
    u32 hash_size = msf_stream_size(file, global_symbol_stream);
    if (hash_size < 16) return kResultMalformedPdb;
    // Sizes above 0x7FFFFFFF are refused because msf_read_stream takes an i32 count.
    if (records_size > 0x7FFFFFFFu || hash_size > 0x7FFFFFFFu) return kResultReadError;
    // One allocation holds both streams, with the hash stream right after the symbol records.
    u8* records = static_cast<u8*>(scratch_alloc(static_cast<u64>(records_size) + hash_size));
    if (!records) return kResultOutOfMemory;
    u8* hash = records + records_size;
    if (msf_read_stream(file, records_stream, records, static_cast<i32>(records_size), 0) ||
        msf_read_stream(file, hash_stream, hash, static_cast<i32>(hash_size), 0))
        return kResultReadError;
    if (cv_read_u32(hash) != kGlobalHashSignature || cv_read_u32(hash + 4) != kGlobalHashVersion)
        return kResultMalformedPdb;
    // The header's third word is the byte size of the 8-byte hash records. The count is cut to
    // what the stream holds: a 1000-byte stream fits (1000 - 16) / 8 = 123.
    u32 hash_records = cv_read_u32(hash + 8) / 8;
    u32 fit = (hash_size - 16) / 8;
    if (hash_records > fit) hash_records = fit;

    u32 counts[5] = {};
    u64 kept_bytes = 0;
    // First pass: counts each kind and the bytes to keep, so the arena block and the tables are
    // sized once.
    for (u32 i = 0; i < hash_records; i++) {
        u32 offset = cv_read_u32(hash + 16 + 8 * i);
        if (offset == 0) continue;
        const u8* record = symbol_at(records, records_size, offset - 1);
        if (!record) continue;
        GlobalKind kind = global_kind(cv_record_kind(record));
        counts[kind]++;
        // A procedure reference keeps its name alone.
        if (kind == kProcedureRef) kept_bytes += static_cast<u64>(cv_record_length(record)) + 2 - kProcRefName;
        else if (kind != kNotGlobal) kept_bytes += static_cast<u64>(cv_record_length(record)) + 2;
    }
    // At least one byte is asked for, even when nothing is kept.
    u8* kept = static_cast<u8*>(arena_alloc(arena, kept_bytes ? kept_bytes : 1));
    if (!kept) return kResultOutOfMemory;
    u64 kept_used = 0;

    GlobalSymbolTables t = {};
    // Each table gets half again its count, so 10 data records give 15 slots. The counts include
    // records the second pass may skip, so an insert always finds an empty slot. The +1 keeps
    // every array non-empty even for a count of 0.
    t.data_capacity = counts[kData] + counts[kData] / 2;
    t.constant_capacity = counts[kConstant] + counts[kConstant] / 2;
    t.thread_local_capacity = counts[kThreadLocal] + counts[kThreadLocal] / 2;
    t.procedure_ref_capacity = counts[kProcedureRef] + counts[kProcedureRef] / 2;
    t.data = arena_push<GlobalDataEntry>(arena, t.data_capacity + 1);
    t.data_records = arena_push<const u8*>(arena, t.data_capacity + 1);
    t.constant_hashes = arena_push<u32>(arena, t.constant_capacity + 1);
    t.constant_records = arena_push<const u8*>(arena, t.constant_capacity + 1);
    t.thread_local_hashes = arena_push<u32>(arena, t.thread_local_capacity + 1);
    t.thread_local_records = arena_push<const u8*>(arena, t.thread_local_capacity + 1);
    t.procedure_refs = arena_push<ProcedureRef>(arena, t.procedure_ref_capacity + 1);
    if (!t.data || !t.data_records || !t.constant_hashes || !t.constant_records || !t.thread_local_hashes ||
        !t.thread_local_records || !t.procedure_refs)
        return kResultOutOfMemory;

    // Second pass: fills the tables, walking the hash records in the same order as the first.
    for (u32 i = 0; i < hash_records; i++) {
        u32 offset = cv_read_u32(hash + 16 + 8 * i);
        if (offset == 0) continue;
        const u8* record = symbol_at(records, records_size, offset - 1);
        if (!record) continue;
        GlobalKind kind = global_kind(cv_record_kind(record));
        if (kind == kNotGlobal) continue;
        const char* name = sym_global_record_name(record);
        // A record too short for its fields has no name to be found by; it is left out.
        if (!name) continue;
        if (kind == kProcedureRef) {
            u16 module = cv_read_u16(record + kProcRefModule);
            // Module numbers are 1-based in the record and stored 0-based.
            if (module == 0) continue;  // names no module
            u32 name_bytes = static_cast<u32>(strlen(name)) + 1;
            // Only the name of a procedure reference is kept, copied into the arena block.
            char* kept_name = reinterpret_cast<char*>(kept + kept_used);
            memcpy(kept_name, name, name_bytes);
            kept_used += name_bytes;
            u32 h = fnv1a_str(kept_name);
            // Linear probing to the first slot that has no name.
            u32 slot = h % t.procedure_ref_capacity;
            while (t.procedure_refs[slot].name) slot = (slot + 1) % t.procedure_ref_capacity;
            ProcedureRef& r = t.procedure_refs[slot];
            r.name = kept_name;
            r.name_hash = h;
            r.module = module - 1u;
            r.offset = cv_read_u32(record + kProcRefOffset);
            t.procedure_ref_count++;
            continue;
        }
        // The tables point at the arena's copy of the record.
        u32 record_bytes = static_cast<u32>(cv_record_length(record)) + 2;
        memcpy(kept + kept_used, record, record_bytes);
        // The name pointer moves to the copy at the same distance from the record's start.
        name = reinterpret_cast<const char*>(kept + kept_used) + (name - reinterpret_cast<const char*>(record));
        record = kept + kept_used;
        kept_used += record_bytes;
        u32 h = fnv1a_str(name);
        if (kind == kData) {
            u32 capacity = t.data_capacity;
            u32 slot = h % capacity;
            // same ends as the last slot with this hash on the probe path. Entries of one hash sit
            // along that path in the order they were added, so that slot is the chain's tail, and
            // linking it to the new slot keeps the chain in insertion order. Different names with
            // the same hash share one chain.
            u32 same = 0xFFFFFFFFu;
            while (t.data[slot].type_index != 0) {
                if (t.data[slot].name_hash == h) same = slot;
                slot = (slot + 1) % capacity;
            }
            GlobalDataEntry& e = t.data[slot];
            e.name_hash = h;
            // Sections are stored 0-based, so section 1 becomes 0.
            e.section_index = static_cast<u16>(cv_read_u16(record + kDataSection) - 1);
            e.offset = cv_read_u32(record + kDataOffset);
            e.type_index = cv_read_u32(record + kDataType);
            e.next = 0xFFFFFFFFu;
            // A type index of 0 would read as an empty slot; such a record keeps the slot marked.
            if (e.type_index == 0) e.type_index = 0xFFFFFFFFu;
            t.data_records[slot] = record;
            if (same != 0xFFFFFFFFu) t.data[same].next = slot;
        } else {
            u32* hashes = kind == kConstant ? t.constant_hashes : t.thread_local_hashes;
            const u8** slots = kind == kConstant ? t.constant_records : t.thread_local_records;
            u32 capacity = kind == kConstant ? t.constant_capacity : t.thread_local_capacity;
            // A slot is empty while its record pointer is null; hashes is the parallel array of
            // name hashes.
            u32 slot = h % capacity;
            while (slots[slot] != nullptr) slot = (slot + 1) % capacity;
            hashes[slot] = h;
            slots[slot] = record;
        }
    }
    *out = t;
    // *out was written only after every allocation succeeded.
    return kResultOk;
}

// Probes from the home slot until it reaches an empty slot or an entry with the same hash, and
// gives up after a full circle or at capacity 0. The match is by hash alone: the entry found is
// the head of that hash's chain, which may hold a different name of the same hash.
bool sym_find_global_data(SymbolTables* tables, const char* name, u64 length, GlobalDataEntry** out) {
    u32 capacity = tables->global_data_capacity;
    if (capacity < 1) return false;
    u32 h = fnv1a_bytes(name, length);
    u32 home = h % capacity;
    u32 slot = home;
    while (tables->global_data[slot].type_index != 0 && tables->global_data[slot].name_hash != h) {
        slot = (slot + 1) % capacity;
        if (slot == home) return false;
    }
    // The loop also stops at an empty slot, so the hash is checked again to tell the two cases
    // apart.
    if (tables->global_data[slot].type_index != 0 && tables->global_data[slot].name_hash == h) {
        *out = &tables->global_data[slot];
        return true;
    }
    return false;
}

// Whether a global record's own name is exactly these bytes.
static bool record_named(const u8* record, const char* name, u64 length) {
    const char* own = record ? sym_global_record_name(record) : nullptr;
    return own && strlen(own) == length && memcmp(own, name, length) == 0;
}

// Returns the number of matches, which may exceed max; only the first max are written to out.
u32 sym_global_data_named(const SymbolTables* tables, const char* name, u64 length, GlobalDataMatch* out, u32 max) {
    GlobalDataEntry* head = nullptr;
    if (!tables->global_data || !sym_find_global_data(const_cast<SymbolTables*>(tables), name, length, &head))
        return 0;
    // The chain of entries whose names hash alike holds the name's entries in the order they were added.
    u32 found = 0;
    u32 capacity = tables->global_data_capacity;
    const GlobalDataEntry* e = head;
    // The walk stops after capacity + 1 steps, so even a chain that loops ends.
    for (u32 steps = 0; e && steps <= capacity; ++steps) {
        u32 slot = static_cast<u32>(e - tables->global_data);
        const u8* record = tables->global_data_records ? tables->global_data_records[slot] : nullptr;
        if (record_named(record, name, length)) {
            // The type is read from the record itself, since the entry holds 0xFFFFFFFF for a
            // record whose type index is 0.
            if (found < max) out[found] = {e->section_index, e->offset, cv_read_u32(record + kDataType)};
            found++;
        }
        // The chain ends at the 0xFFFFFFFF mark or at any index outside the table.
        if (e->next == 0xFFFFFFFFu || e->next >= capacity) break;
        e = &tables->global_data[e->next];
    }
    return found;
}

// Probes from the name's home slot and confirms each hash match by the record's own name, stopping
// at an empty slot or after a full circle. Returns null when the name is not found or the table
// has no slots.
static const u8* find_by_hash(const u32* hashes, const u8* const* records, u32 capacity, const char* name,
                              u64 length) {
    if (capacity < 1) return nullptr;
    u32 h = fnv1a_bytes(name, length);
    u32 home = h % capacity;
    u32 slot = home;
    while (records[slot]) {
        if (hashes[slot] == h && record_named(records[slot], name, length)) return records[slot];
        slot = (slot + 1) % capacity;
        if (slot == home) break;
    }
    return nullptr;
}

// Constants and thread locals use the same probe; only the arrays passed in differ.
const u8* sym_find_constant(const SymbolTables* tables, const char* name, u64 length) {
    return find_by_hash(tables->constant_hashes, tables->constant_records, tables->constant_capacity, name, length);
}

const u8* sym_find_thread_local(const SymbolTables* tables, const char* name, u64 length) {
    return find_by_hash(tables->thread_local_hashes, tables->thread_local_records, tables->thread_local_capacity,
                        name, length);
}

// The public symbols of a lazily opened PDB: the publics stream's address map lists the records in
// address order, so the nearest public at or below a place is found by bisecting the map, reading a
// map entry and its record at each step, never the whole map or the symbol record stream.
#include <string.h>

#include "foundation/result_codes.h"
#include "symbols/codeview.h"
#include "symbols/pdb_lazy.h"

struct LazyPublics {
    u32 map_at;     // the address map's offset in the publics stream
    u32 count;      // its entries
    // The last answers (the call stacks of successive stops ask for the same frames), by place.
    struct Answer {
        u32 section;
        u32 offset;
        u32 found;
        PublicSymbol symbol;
    } answers[64];
    // The map entries read so far, by index (direct-mapped; index 0xFFFFFFFF marks an empty slot): the
    // first steps of every bisection read the same entries.
    struct Entry {
        u32 index;
        PublicSymbol symbol;
    } entries[2048];
    // The names copied so far, by record offset (open addressing; 0xFFFFFFFF marks an empty slot), so
    // that a public named again takes no more of the arena.
    u32* name_keys;
    const char** names;
    u32 name_capacity;
    u32 name_count;
};

namespace {

enum PublicsState : u32 { kNotRead = 0, kUsable = 1, kNone = 2 };

// The header and the address map's place, as the whole read checks them.
LazyPublics* open_publics(LazyPdb* pdb) {
    MsfFile* file = &pdb->tables.msf;
    u32 stream = pdb->head.dbi.public_symbol_stream;
    u32 size = msf_stream_size(file, stream);
    u32 header[2];
    if (!msf_stream(file, stream) || !msf_stream(file, pdb->head.dbi.symbol_record_stream) ||
        size < kPublicsHeaderSize || msf_read_stream(file, msf_stream(file, stream), header, 8, 0))
        return nullptr;
    u64 hash_size = header[0];
    u64 map_size = header[1];
    if (kPublicsHeaderSize + hash_size + map_size > size || map_size % 4 != 0) return nullptr;
    LazyPublics* publics = arena_push<LazyPublics>(pdb->arena);
    if (!publics) return nullptr;
    publics->map_at = static_cast<u32>(kPublicsHeaderSize + hash_size);
    publics->count = static_cast<u32>(map_size / 4);
    for (LazyPublics::Answer& a : publics->answers) a.section = 0xFFFFFFFFu;
    for (LazyPublics::Entry& e : publics->entries) e.index = 0xFFFFFFFFu;
    return publics;
}

// Map entry i's record: its place and flags (the name is left for the answer). False when the entry
// cannot be read or names no S_PUB32 record that lies whole in the stream.
bool read_entry(LazyPdb* pdb, LazyPublics* publics, u32 i, PublicSymbol* out, u8* record, u32 room) {
    LazyPublics::Entry& kept = publics->entries[i % 2048];
    if (kept.index == i) {
        *out = kept.symbol;
        return true;
    }
    MsfFile* file = &pdb->tables.msf;
    u32 record_offset = 0;
    if (msf_read_stream(file, msf_stream(file, pdb->head.dbi.public_symbol_stream), &record_offset, 4,
                        publics->map_at + 4 * i))
        return false;
    u32 stream = pdb->head.dbi.symbol_record_stream;
    u32 size = msf_stream_size(file, stream);
    if (record_offset >= size || size - record_offset < kPublicName + 1) return false;
    u32 want = size - record_offset < room ? size - record_offset : room;
    if (msf_read_stream(file, msf_stream(file, stream), record, static_cast<i32>(want), record_offset)) return false;
    u32 total = cv_record_size(record);
    if (cv_record_kind(record) != S_PUB32 || total <= kPublicName || total > size - record_offset) return false;
    out->flags = cv_read_u32(record + kPublicFlags);
    out->offset = cv_read_u32(record + kPublicOffset);
    out->section = cv_read_u16(record + kPublicSection);
    out->record_offset = record_offset;
    out->name = nullptr;
    kept.index = i;
    kept.symbol = *out;
    return true;
}

bool at_or_below(const PublicSymbol& p, SectionOffset place) {
    return p.section < place.section || (p.section == place.section && p.offset <= place.offset);
}

// The name of the public at record_offset, copied once into the arena; null when it cannot be read.
const char* name_of(LazyPdb* pdb, LazyPublics* publics, u32 record_offset) {
    if (publics->name_capacity) {
        for (u32 slot = record_offset % publics->name_capacity;; slot = (slot + 1) % publics->name_capacity) {
            if (publics->name_keys[slot] == record_offset) return publics->names[slot];
            if (publics->name_keys[slot] == 0xFFFFFFFFu) break;
        }
    }
    if ((publics->name_count + 1) * 2 > publics->name_capacity) {
        u32 capacity = publics->name_capacity ? publics->name_capacity * 2 : 64;
        u32* keys = arena_push<u32>(pdb->arena, capacity);
        const char** names = arena_push<const char*>(pdb->arena, capacity);
        if (!keys || !names) return nullptr;
        memset(keys, 0xFF, sizeof(u32) * capacity);
        for (u32 i = 0; i < publics->name_capacity; i++) {
            if (publics->name_keys[i] == 0xFFFFFFFFu) continue;
            u32 slot = publics->name_keys[i] % capacity;
            while (keys[slot] != 0xFFFFFFFFu) slot = (slot + 1) % capacity;
            keys[slot] = publics->name_keys[i];
            names[slot] = publics->names[i];
        }
        publics->name_keys = keys;
        publics->names = names;
        publics->name_capacity = capacity;
    }
    MsfFile* file = &pdb->tables.msf;
    u32 stream = pdb->head.dbi.symbol_record_stream;
    u8 length_bytes[2];
    if (msf_read_stream(file, msf_stream(file, stream), length_bytes, 2, record_offset)) return nullptr;
    u32 total = cv_record_size(length_bytes);
    u8* record = static_cast<u8*>(arena_alloc(pdb->arena, total + 1));
    if (!record || msf_read_stream(file, msf_stream(file, stream), record, static_cast<i32>(total), record_offset))
        return nullptr;
    const char* name = reinterpret_cast<const char*>(record + kPublicName);
    if (!memchr(name, 0, total - kPublicName)) return nullptr;
    u32 slot = record_offset % publics->name_capacity;
    while (publics->name_keys[slot] != 0xFFFFFFFFu) slot = (slot + 1) % publics->name_capacity;
    publics->name_keys[slot] = record_offset;
    publics->names[slot] = name;
    publics->name_count++;
    return name;
}

// The bisection, with the lock held.
bool nearest_locked(LazyPdb* pdb, LazyPublics* publics, SectionOffset place, PublicSymbol* out) {
    u8 record[kPublicName + 2];
    PublicSymbol probe = {};
    // The first entry above the place is entry lo.
    u32 lo = 0, hi = publics->count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (!read_entry(pdb, publics, mid, &probe, record, sizeof(record))) return false;
        if (at_or_below(probe, place)) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return false;
    u32 found = lo - 1;
    PublicSymbol best = {};
    if (!read_entry(pdb, publics, found, &best, record, sizeof(record)) || best.section != place.section) return false;
    // Several publics at one place: the first the map lists.
    while (found > 0 && read_entry(pdb, publics, found - 1, &probe, record, sizeof(record)) &&
           probe.section == best.section && probe.offset == best.offset) {
        best = probe;
        found--;
    }
    best.name = name_of(pdb, publics, best.record_offset);
    if (!best.name) return false;
    *out = best;
    return true;
}

}  // namespace

bool pdb_lazy_nearest_public(LazyPdb* pdb, SectionOffset place, PublicSymbol* out) {
    AcquireSRWLockExclusive(&pdb->lock);
    if (pdb->publics_state == kNotRead && pdb->opened) {
        pdb->publics = open_publics(pdb);
        pdb->publics_state = pdb->publics ? kUsable : kNone;
    }
    bool found = false;
    if (pdb->publics_state == kUsable) {
        LazyPublics* publics = pdb->publics;
        LazyPublics::Answer& kept = publics->answers[(place.section * 31 + place.offset * 2654435761u) % 64];
        if (kept.section == place.section && kept.offset == place.offset) {
            found = kept.found;
            if (found) *out = kept.symbol;
        } else if (pdb->opened) {
            found = nearest_locked(pdb, publics, place, out);
            kept.section = place.section;
            kept.offset = place.offset;
            kept.found = found;
            if (found) kept.symbol = *out;
        }
    }
    ReleaseSRWLockExclusive(&pdb->lock);
    return found;
}

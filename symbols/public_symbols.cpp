#include "symbols/public_symbols.h"

#include <stdlib.h>
#include <string.h>

#include "foundation/result_codes.h"
#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"

namespace {

u32 read_whole_stream(MsfFile* file, u32 index, u8** out, u32* out_size) {
    MsfStream* stream = msf_stream(file, index);
    u32 size = msf_stream_size(file, index);
    if (!stream) return kResultMalformedPdb;
    if (size > 0x7FFFFFFFu) return kResultMalformedPdb;
    u8* bytes = static_cast<u8*>(scratch_alloc(size ? size : 1));
    if (!bytes) return kResultOutOfMemory;
    if (size && msf_read_stream(file, stream, bytes, static_cast<i32>(size), 0)) return kResultReadError;
    *out = bytes;
    *out_size = size;
    return kResultOk;
}

// The S_PUB32 record at offset, when its header, fields and NUL-terminated name lie in the stream.
bool public_at(const u8* records, u32 size, u32 offset, PublicSymbol* out) {
    if (offset >= size || size - offset < 4) return false;
    const u8* record = records + offset;
    u32 total = static_cast<u32>(cv_record_length(record)) + 2;
    if (total > size - offset || total <= kPublicName) return false;
    if (cv_record_kind(record) != S_PUB32) return false;
    const char* name = reinterpret_cast<const char*>(record + kPublicName);
    if (!memchr(name, 0, total - kPublicName)) return false;
    out->flags = cv_read_u32(record + kPublicFlags);
    out->offset = cv_read_u32(record + kPublicOffset);
    out->section = cv_read_u16(record + kPublicSection);
    out->record_offset = offset;
    out->name = name;
    return true;
}

int compare_place(const void* a, const void* b) {
    const PublicSymbol* x = static_cast<const PublicSymbol*>(a);
    const PublicSymbol* y = static_cast<const PublicSymbol*>(b);
    if (x->section != y->section) return x->section < y->section ? -1 : 1;
    if (x->offset != y->offset) return x->offset < y->offset ? -1 : 1;
    // Equal places keep the map's order: the record offsets were numbered in that order below.
    return x->flags < y->flags ? -1 : x->flags > y->flags ? 1 : 0;
}

bool sorted_by_place(const PublicSymbol* entries, u32 count) {
    for (u32 i = 1; i < count; i++) {
        const PublicSymbol& a = entries[i - 1];
        const PublicSymbol& b = entries[i];
        if (a.section > b.section || (a.section == b.section && a.offset > b.offset)) return false;
    }
    return true;
}

} // namespace

u32 pdb_read_public_symbols(Arena* arena, MsfFile* file, u32 public_stream, u32 symbol_record_stream,
                            PublicSymbolTable* out) {
    out->entries = nullptr;
    out->count = 0;
    ScratchScope scratch;
    u8* publics = nullptr;
    u32 publics_size = 0;
    u32 result = read_whole_stream(file, public_stream, &publics, &publics_size);
    if (result) return result;
    if (publics_size < kPublicsHeaderSize) return kResultMalformedPdb;
    u64 hash_size = cv_read_u32(publics);
    u64 map_size = cv_read_u32(publics + 4);
    // The address map follows the header and the hash; its u32 entries are record offsets.
    if (kPublicsHeaderSize + hash_size + map_size > publics_size || map_size % 4 != 0) return kResultMalformedPdb;
    u32 count = static_cast<u32>(map_size / 4);
    const u8* map = publics + kPublicsHeaderSize + hash_size;

    u8* records = nullptr;
    u32 records_size = 0;
    result = read_whole_stream(file, symbol_record_stream, &records, &records_size);
    if (result) return result;

    PublicSymbol* entries = static_cast<PublicSymbol*>(scratch_alloc(sizeof(PublicSymbol) * (count ? count : 1)));
    if (!entries) return kResultOutOfMemory;
    u64 name_bytes = 0;
    for (u32 i = 0; i < count; i++) {
        if (!public_at(records, records_size, cv_read_u32(map + 4 * i), &entries[i])) return kResultMalformedPdb;
        name_bytes += strlen(entries[i].name) + 1;
    }
    // The map is written in address order; a map that is not is sorted, ties kept in map order
    // through the flags field borrowed as the map position during the sort.
    if (!sorted_by_place(entries, count)) {
        u32* flags = static_cast<u32*>(scratch_alloc(sizeof(u32) * (count ? count : 1)));
        if (!flags) return kResultOutOfMemory;
        for (u32 i = 0; i < count; i++) {
            flags[i] = entries[i].flags;
            entries[i].flags = i;
        }
        qsort(entries, count, sizeof(PublicSymbol), compare_place);
        for (u32 i = 0; i < count; i++) entries[i].flags = flags[entries[i].flags];
    }

    PublicSymbol* kept = arena_push<PublicSymbol>(arena, count ? count : 1);
    char* names = static_cast<char*>(arena_alloc(arena, name_bytes ? name_bytes : 1));
    if (!kept || !names) return kResultOutOfMemory;
    for (u32 i = 0; i < count; i++) {
        kept[i] = entries[i];
        u64 length = strlen(entries[i].name) + 1;
        memcpy(names, entries[i].name, length);
        kept[i].name = names;
        names += length;
    }
    out->entries = kept;
    out->count = count;
    return kResultOk;
}

const PublicSymbol* publics_find_nearest(const PublicSymbolTable* table, SectionOffset place) {
    // The last entry at or below the place; it counts only when it lies in the same section.
    u32 lo = 0, hi = table->count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        const PublicSymbol& e = table->entries[mid];
        if (e.section < place.section || (e.section == place.section && e.offset <= place.offset))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return nullptr;
    u32 found = lo - 1;
    const PublicSymbol* e = &table->entries[found];
    if (e->section != place.section) return nullptr;
    // Several publics at one place: the first the map lists.
    while (found > 0 && table->entries[found - 1].section == e->section &&
           table->entries[found - 1].offset == e->offset)
        found--;
    return &table->entries[found];
}

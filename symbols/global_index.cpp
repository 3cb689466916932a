/*
 * Finds global symbols by name through the global symbol hash stream, without reading the whole
 * symbol record stream. global_index_open checks the stream's header and turns the bucket bitmap
 * and offsets into a table of where each bucket's hash records begin. global_index_find hashes a
 * name to one bucket, reads only that bucket's hash records and the symbol records they point to,
 * and keeps arena copies of the exact matches. Each answer, an empty one included, is cached in an
 * open-addressing table keyed by FNV-1a, so a name answered once is not read again. The index must
 * be opened before it is searched.
 */
#include "symbols/global_index.h"

#include <string.h>

#include "foundation/fnv1a.h"
#include "foundation/result_codes.h"
#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"
#include "symbols/global_symbols.h"
#include "symbols/pdb.h"

namespace {

// The header is four u32 words, read in order as signature, version, the byte size of the hash
// records and the byte size of the bucket data; with 4096 buckets the bitmap takes (4096 + 32) /
// 32 = 129 words.
constexpr u32 kHashHeaderSize = 16;
// The bucket bitmap has a bit for each bucket and one more, in whole 32-bit words.
constexpr u32 kBitmapWords = (kGlobalHashBuckets + 32) / 32;
// Bucket starts are written as offsets into an array of 12-byte entries (the writer's in-memory form).
constexpr u32 kBucketEntryScale = 12;
// Most records are read whole with their first read; a longer one takes a second.
constexpr u32 kFirstReadExtra = 256;

// Every way the hash stream fails to describe its records ends here, as kResultMalformedPdb.
u32 unusable() { return kResultMalformedPdb; }

// The record at offset of the symbol record stream, in scratch memory: null when it does not lie whole
// inside the stream (damage, skipped) or cannot be read.
const u8* read_record(MsfFile* file, MsfStream* stream, u32 stream_size, u32 offset, u64 name_length, u32* result) {
    // Fewer than 4 bytes left cannot hold a record's length and kind.
    if (offset >= stream_size || stream_size - offset < 4) return nullptr;
    u32 available = stream_size - offset;
    // The name lies inside the record, so reading 256 bytes past its length usually takes the
    // whole record at once: for a 10-byte name with 1000 bytes left, the first read is 266 bytes,
    // and a 300-byte record then takes a second read of 300.
    u64 want = kFirstReadExtra + name_length;
    u32 first = want < available ? static_cast<u32>(want) : available;
    u8* bytes = scratch_array<u8>(first);
    if (!bytes) {
        *result = kResultOutOfMemory;
        return nullptr;
    }
    if (msf_read_stream(file, stream, bytes, static_cast<i32>(first), offset)) {
        *result = kResultReadError;
        return nullptr;
    }
    u32 total = cv_record_size(bytes);
    // A length running past the stream returns null with *result left as it was, which the caller
    // treats as a damaged record to skip rather than an error.
    if (total > available) return nullptr;
    if (total <= first) return bytes;
    u8* whole = scratch_array<u8>(total);
    if (!whole) {
        *result = kResultOutOfMemory;
        return nullptr;
    }
    if (msf_read_stream(file, stream, whole, static_cast<i32>(total), offset)) {
        *result = kResultReadError;
        return nullptr;
    }
    return whole;
}

// Linear probing from hash % capacity: returns the entry with the same hash, length and bytes, or
// else the first empty slot on the way, which is where the name would go. It needs at least one
// empty slot to stop, which make_room keeps by holding the table at most half full.
GlobalNameEntry* slot_of(GlobalNameEntry* names, u32 capacity, const char* name, u64 length, u32 hash) {
    u32 slot = hash % capacity;
    while (names[slot].name) {
        if (names[slot].hash == hash && names[slot].length == length && memcmp(names[slot].name, name, length) == 0)
            return &names[slot];
        slot = slot + 1 == capacity ? 0 : slot + 1;
    }
    return &names[slot];
}

// Room for one more name: the table doubles (the old one stays in the arena) before it is half full.
bool make_room(Arena* arena, GlobalNameIndex* index) {
    // With capacity 64, a 33rd name does not fit (33 * 2 > 64), so the table grows to 128; the
    // first call, at capacity 0, makes 64 slots.
    if ((index->name_count + 1) * 2 <= index->name_capacity) return true;
    u32 capacity = index->name_capacity ? index->name_capacity * 2 : 64;
    GlobalNameEntry* grown = arena_push<GlobalNameEntry>(arena, capacity);
    if (!grown) return false;
    for (u32 i = 0; i < index->name_capacity; i++) {
        const GlobalNameEntry& e = index->names[i];
        // Entries move by their stored hash, so no name is hashed again.
        if (e.name) *slot_of(grown, capacity, e.name, e.length, e.hash) = e;
    }
    index->names = grown;
    index->name_capacity = capacity;
    return true;
}

}  // namespace

u32 global_index_open(Arena* arena, MsfFile* file, u16 symbol_record_stream, u16 global_symbol_stream,
                      GlobalNameIndex* out) {
    // The index is zeroed first, so any failure leaves it empty with no bucket table.
    memset(out, 0, sizeof(*out));
    MsfStream* stream = msf_stream(file, global_symbol_stream);
    u32 size = msf_stream_size(file, global_symbol_stream);
    if (!stream || !msf_stream(file, symbol_record_stream) || size < kHashHeaderSize) return unusable();
    u32 header[4];
    if (msf_read_stream(file, stream, header, kHashHeaderSize, 0)) return kResultReadError;
    if (header[0] != kGlobalHashSignature || header[1] != kGlobalHashVersion) return unusable();
    u32 records_size = header[2];
    u32 buckets_size = header[3];
    // Hash records are 8 bytes each and must fit between the header and the stream's end; the
    // bucket data must fit after them.
    if (records_size % 8 != 0 || records_size > size - kHashHeaderSize) return unusable();
    u32 buckets_at = kHashHeaderSize + records_size;
    if (buckets_size > size - buckets_at) return unusable();
    u32 record_count = records_size / 8;

    u32* start = arena_push<u32>(arena, kGlobalHashBuckets + 1);
    if (!start) return kResultOutOfMemory;
    // With no hash records the bucket table is left unfilled; global_index_find checks
    // hash_record_count before it reads buckets.
    if (record_count > 0) {
        // The whole bitmap, 129 words, must be present before any offset is read.
        if (buckets_size < kBitmapWords * 4) return unusable();
        ScratchScope scratch;
        u32* words = scratch_array<u32>(buckets_size / 4);
        if (!words) return kResultOutOfMemory;
        // Only whole words are read, so a trailing part of a word in the bucket data is ignored.
        if (msf_read_stream(file, stream, words, static_cast<i32>(buckets_size / 4 * 4), buckets_at))
            return kResultReadError;
        // The offsets follow the bitmap, one for each set bit, in bucket order.
        const u32* offsets = words + kBitmapWords;
        u32 offset_count = buckets_size / 4 - kBitmapWords;
        // Each bucket that has records begins where its offset says and ends where the next one begins.
        u32 used = 0;
        u32 previous = 0;
        u32 marked[kGlobalHashBuckets];
        for (u32 b = 0; b < kGlobalHashBuckets; b++) {
            marked[b] = 0xFFFFFFFFu;
            // Bucket b is bit b % 32 of word b / 32, so bucket 37 is bit 5 of word 1. A bucket
            // whose bit is clear keeps the 0xFFFFFFFF mark.
            if (!(words[b / 32] & (1u << (b % 32)))) continue;
            if (used >= offset_count || offsets[used] % kBucketEntryScale != 0) return unusable();
            // An offset of 120 names hash record 10. Starts must not decrease, and a start equal
            // to record_count leaves that bucket empty.
            u32 first = offsets[used++] / kBucketEntryScale;
            if (first < previous || first > record_count) return unusable();
            marked[b] = previous = first;
        }
        start[kGlobalHashBuckets] = record_count;
        // Filled from the last bucket down, so an empty bucket takes the next bucket's start and
        // its range is empty. With 12 records and marks only at bucket 5 (start 0) and bucket 9
        // (start 7), bucket 5 holds [0, 7), bucket 9 holds [7, 12), and every other bucket holds
        // nothing.
        for (u32 b = kGlobalHashBuckets; b-- > 0;) start[b] = marked[b] != 0xFFFFFFFFu ? marked[b] : start[b + 1];
        // The first bucket with records must begin at the first record, or records would belong to none.
        for (u32 b = 0; b < kGlobalHashBuckets; b++) {
            if (marked[b] == 0xFFFFFFFFu) continue;
            if (marked[b] != 0) return unusable();
            break;
        }
    }
    // The fields are set only after every check has passed.
    out->symbol_record_stream = symbol_record_stream;
    out->global_symbol_stream = global_symbol_stream;
    out->hash_record_count = record_count;
    out->bucket_start = start;
    return kResultOk;
}

u32 global_index_find(Arena* arena, MsfFile* file, GlobalNameIndex* index, const char* name, u64 length,
                      const GlobalNameEntry** out) {
    *out = nullptr;
    // The cache is keyed by FNV-1a; the PDB's own bucket hash is computed separately below.
    u32 hash = fnv1a_bytes(name, length);
    // Capacity stays 0 until the first name is stored.
    if (index->name_capacity) {
        GlobalNameEntry* known = slot_of(index->names, index->name_capacity, name, length, hash);
        if (known->name) {
            *out = known;
            return kResultOk;
        }
    }
    // Room is made before the PDB is read, since the entry is stored whether or not a global has
    // the name. Any later failure returns before storing, so the name is read again the next time
    // it is asked for.
    if (!make_room(arena, index)) return kResultOutOfMemory;
    GlobalNameEntry entry = {};
    entry.length = length;
    entry.hash = hash;
    // The entry keeps its own copy of the name, so the caller's buffer need not outlive the call.
    char* copy = static_cast<char*>(arena_alloc(arena, length + 1));
    if (!copy) return kResultOutOfMemory;
    memcpy(copy, name, length);
    entry.name = copy;

    // A symbol's name is at most a record long: a longer one names nothing.
    if (length > 0 && length < 0x10000 && index->hash_record_count > 0) {
        // The bucket's hash records are [bucket_start[bucket], bucket_start[bucket + 1]), read
        // from byte 16 + first * 8 of the stream; first = 10 reads from byte 96.
        u32 bucket = pdb_name_hash(name, static_cast<u32>(length)) % kGlobalHashBuckets;
        u32 first = index->bucket_start[bucket];
        u32 end = index->bucket_start[bucket + 1];
        ScratchScope scratch;
        u32 count = end - first;
        u32* hash_records = scratch_array<u32>(static_cast<u64>(count) * 2);
        const u8** found = scratch_array<const u8*>(count);
        // For an empty bucket count is 0, and a null from the scratch arrays is then not an error.
        if (count && (!hash_records || !found)) return kResultOutOfMemory;
        MsfStream* stream = msf_stream(file, index->global_symbol_stream);
        if (count && msf_read_stream(file, stream, hash_records, static_cast<i32>(count * 8), kHashHeaderSize + first * 8))
            return kResultReadError;
        MsfStream* records = msf_stream(file, index->symbol_record_stream);
        u32 records_size = msf_stream_size(file, index->symbol_record_stream);
        for (u32 i = 0; i < count; i++) {
            u32 offset = hash_records[2 * i];
            // A hash record's first word is the record's offset in the symbol record stream plus
            // one; 0 names no record.
            if (offset == 0) continue;
            u32 result = kResultOk;
            const u8* record = read_record(file, records, records_size, offset - 1, length, &result);
            // A read error or lack of memory ends the lookup. A damaged record comes back null
            // with a zero result and is skipped.
            if (result) return result;
            const char* own = record ? sym_global_record_name(record) : nullptr;
            // A bucket holds every name whose PDB hash lands in it, so only an exact byte match
            // with the record's own name counts.
            if (!own || strlen(own) != length || memcmp(own, name, length) != 0) continue;
            u32 total = cv_record_size(record);
            // The read buffer is scratch memory, so the entry keeps an arena copy of each matching
            // record.
            u8* kept = static_cast<u8*>(arena_alloc(arena, total));
            if (!kept) return kResultOutOfMemory;
            memcpy(kept, record, total);
            found[entry.count++] = kept;
        }
        if (entry.count) {
            entry.records = arena_push<const u8*>(arena, entry.count);
            if (!entry.records) return kResultOutOfMemory;
            memcpy(entry.records, found, sizeof(const u8*) * entry.count);
        }
    }
    // Probed again rather than reusing the earlier slot: make_room may have moved the table, and
    // the first probe is skipped while capacity is 0.
    GlobalNameEntry* slot = slot_of(index->names, index->name_capacity, name, length, hash);
    *slot = entry;
    index->name_count++;
    *out = slot;
    return kResultOk;
}

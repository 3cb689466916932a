// Reading the TPI stream and its hash stream into a TpiView.
#include <string.h>

#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"
#include "symbols/pdb.h"
#include "symbols/tpi.h"

namespace {

// The header fields read below end at byte 56, with adjusters_length at 52 to 55, so the type
// records begin at this offset in the stream.
constexpr u32 kTpiHeaderSize = 56;
// A hash stream number of 0xFFFF means there is none: load_hash_table then returns 0 and the view
// gets no buckets.
constexpr u16 kNoHashStream = 0xFFFF;
// Writers use at most 0x3FFFF buckets; a larger count is damage, not a table to allocate.
constexpr u32 kMaxHashBuckets = 0x100000;

// The sum is taken in 64 bits so it cannot wrap: offset 0xFFFFFFF0 with length 0x20 gives
// 0x100000010, which fails against any u32 size.
bool fits(u32 offset, u32 length, u32 size) { return static_cast<u64>(offset) + length <= size; }

// Buckets and adjusters from the hash stream. Missing or inconsistent hash data leaves the view
// without buckets; only a failing read is an error.
u32 load_hash_table(Arena* arena, MsfFile* file, const TpiHeader& h, TpiView* view, const char* names,
                    u32 names_size) {
    // pdb_read_tpi_header has already made sure that end_index is not below first_index, so this
    // count cannot wrap.
    u32 declared = h.end_index - h.first_index;
    if (h.hash_stream == kNoHashStream || h.hash_stream >= file->stream_count) return 0;
    // Each type has one 4-byte hash value, and the integer division lets 10 types match 40 to 43
    // bytes. A bucket count of zero or above the cap leaves the view without buckets and returns
    // 0, not an error.
    if (h.hash_values_length / 4 != declared || h.bucket_count == 0 || h.bucket_count > kMaxHashBuckets) return 0;
    u32 stream_size = msf_stream_size(file, h.hash_stream);
    // The cap keeps 4 * declared within an i32 for the read below: 0x1FFFFFFF types give
    // 0x7FFFFFFC bytes.
    if (!fits(h.hash_values_offset, h.hash_values_length, stream_size) || declared > 0x7FFFFFFFu / 4) return 0;
    MsfStream* stream = msf_stream(file, h.hash_stream);

    // The hash values and the adjusters share one scratch area.
    bool has_adjusters = h.adjusters_length >= 1 && fits(h.adjusters_offset, h.adjusters_length, stream_size) &&
                         h.adjusters_length <= 0x7FFFFFFFu;
    // The scratch area lasts only for this call, so the hash values and the adjusters are read and
    // used before it returns.
    ScratchScope scratch;
    // There is one spare u32 past the values, and the adjusters start right after it: with 3 types
    // they start at area + 16.
    u64 numbers_size = 4ull * declared + 4;
    u8* area = static_cast<u8*>(scratch_alloc(numbers_size + (has_adjusters ? h.adjusters_length : 0)));
    // Running out of memory is returned as an error, unlike missing or inconsistent hash data.
    if (!area) return kResultOutOfMemory;
    u32* numbers = reinterpret_cast<u32*>(area);
    u32 result = msf_read_stream(file, stream, numbers, static_cast<i32>(4 * declared), h.hash_values_offset);
    if (result) return result;
    // The buckets are built before the adjusters are read, because the adjusters are applied to
    // the buckets this call puts in the view.
    result = tpi_build_buckets(arena, view, numbers, h.bucket_count);
    if (result) return result;

    // Adjusters whose range is empty or lies outside the stream are skipped without an error.
    if (has_adjusters) {
        u8* adjusters = area + numbers_size;
        result = msf_read_stream(file, stream, adjusters, static_cast<i32>(h.adjusters_length), h.adjusters_offset);
        if (result) return result;
        tpi_apply_hash_adjusters(view, adjusters, h.adjusters_length, names, names_size);
    }
    return 0;
}

} // namespace

// The header is zero-filled first, so every field is 0 on each early failure return.
u32 pdb_read_tpi_header(MsfFile* file, TpiHeader* out) {
    memset(out, 0, sizeof(*out));
    MsfStream* stream = msf_stream(file, kPdbTpiStream);
    u32 size = msf_stream_size(file, kPdbTpiStream);
    // For example, a 50-byte stream fails. The record bytes must fit in an i32 because
    // pdb_load_tpi reads them with an i32 length.
    if (!stream || size < kTpiHeaderSize || size - kTpiHeaderSize > 0x7FFFFFFFu) return kResultMalformedPdb;
    u8 bytes[kTpiHeaderSize];
    u32 result = msf_read_stream(file, stream, bytes, kTpiHeaderSize, 0);
    if (result) return result;
    // Fields are read at fixed offsets in the 56-byte header; bytes 0 to 7, 16 to 19 and 22 to 27
    // are not read.
    out->first_index = cv_read_u32(bytes + 8);
    out->end_index = cv_read_u32(bytes + 12);
    out->hash_stream = cv_read_u16(bytes + 20);
    out->bucket_count = cv_read_u32(bytes + 28);
    out->hash_values_offset = cv_read_u32(bytes + 32);
    out->hash_values_length = cv_read_u32(bytes + 36);
    out->index_offsets_offset = cv_read_u32(bytes + 40);
    out->index_offsets_length = cv_read_u32(bytes + 44);
    out->adjusters_offset = cv_read_u32(bytes + 48);
    out->adjusters_length = cv_read_u32(bytes + 52);
    // The records fill the rest of the stream after the header.
    out->record_bytes = size - kTpiHeaderSize;
    // Type indices are used as offsets from 0x1000 everywhere.
    if (out->first_index != kCvFirstTypeIndex || out->end_index < out->first_index) return kResultMalformedPdb;
    return kResultOk;
}

// Reads the whole record area at once, indexes the records, then loads the hash table. The outputs
// are filled even when the hash load fails, and that failure is what gets returned.
u32 pdb_load_tpi(Arena* arena, MsfFile* file, u8** out_records, i32* out_count, u32** out_offsets,
                 u32* out_bucket_count, u64** out_buckets, u32** out_items, const char* names, u32 names_size) {
    TpiView view = {};
    TpiHeader header;
    u32 result = pdb_read_tpi_header(file, &header);
    if (result) return result;
    MsfStream* stream = msf_stream(file, kPdbTpiStream);
    u32 record_bytes = header.record_bytes;
    // Since record_bytes is at most 0x7FFFFFFF, adding the one spare byte cannot wrap.
    u8* records = static_cast<u8*>(arena_alloc(arena, record_bytes + 1));
    if (!records) return kResultOutOfMemory;
    result = msf_read_stream(file, stream, records, static_cast<i32>(record_bytes), kTpiHeaderSize);
    if (result) return result;
    // The record count comes from the header, which may not agree with what the bytes hold;
    // tpi_index_records receives both.
    result = tpi_index_records(arena, records, record_bytes, header.end_index - header.first_index, &view);
    if (result) return result;
    // The result is held back rather than returned straight away, so records and offsets still
    // reach the caller when only the hash read fails.
    result = load_hash_table(arena, file, header, &view, names, names_size);

    *out_records = view.records;
    *out_count = view.count;
    *out_offsets = view.offsets;
    *out_bucket_count = view.bucket_count;
    *out_buckets = view.buckets;
    *out_items = view.items;
    return result;
}

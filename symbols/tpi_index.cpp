// Indexing TPI records by type index and grouping them into the hash stream's buckets.
#include <string.h>

#include "symbols/codeview.h"
#include "symbols/pdb.h"
#include "symbols/tpi.h"

// Three steps build a TpiView's lookup data, in this order. tpi_index_records walks the
// length-prefixed records and stores each record's byte offset by slot. tpi_build_buckets
// counting-sorts type indices into buckets, each a u64 holding start and size.
// tpi_apply_hash_adjusters then moves named types to the end of their buckets, and it does nothing
// when no buckets were built.
u32 tpi_index_records(Arena* arena, u8* records, u32 size, u32 count, TpiView* out) {
    memset(out, 0, sizeof(*out));
    out->records = records;
    // Every record takes at least 4 bytes, which bounds what a damaged count can ask for.
    u32 most = size / 4 < count ? size / 4 : count;
    // This keeps the count within i32, because the view stores it signed.
    if (most > 0x7FFFFFFFu) most = 0x7FFFFFFFu;
    if (most == 0) return kResultOk;
    out->offsets = arena_push<u32>(arena, most);
    if (!out->offsets) return kResultOutOfMemory;
    u32 indexed = 0;
    u64 at = 0;
    while (indexed < most && at + 4 <= size) {
        u32 length = cv_read_u16(records + at);
        // A length under 2 cannot hold the u16 kind. Such a record ends the indexing, so count may
        // fall below most. Example: with size 10 and lengths 4 then 6, the first record ends at 6,
        // and the second would need 6+2+6=14 > 10, so count is 1.
        if (length < 2 || at + 2 + length > size) break;
        out->offsets[indexed++] = static_cast<u32>(at);
        at += 2 + length;
    }
    out->count = static_cast<i32>(indexed);
    return kResultOk;
}

u32 tpi_build_buckets(Arena* arena, TpiView* view, const u32* bucket_numbers, u32 bucket_count) {
    // These are cleared first so that an early return leaves a view without buckets, which lookups
    // treat as no hash data.
    view->bucket_count = 0;
    view->buckets = nullptr;
    view->items = nullptr;
    if (bucket_count == 0 || view->count <= 0) return kResultOk;
    u32 count = static_cast<u32>(view->count);
    u64* buckets = arena_push<u64>(arena, bucket_count);
    u32* items = arena_push<u32>(arena, count);
    if (!buckets || !items) return kResultOutOfMemory;
    // Sizes first, then starts as running sums, then the items in index order.
    for (u32 i = 0; i < count; ++i)
        if (bucket_numbers[i] < bucket_count) buckets[bucket_numbers[i]] += u64(1) << 32;
    u32 start = 0;
    for (u32 b = 0; b < bucket_count; ++b) {
        u32 size = tpi_bucket_size(buckets[b]);
        // Each bucket keeps its start and has its size reset to 0, to be regrown as items are
        // placed. Example: sizes 2, 0, 3 give starts 0, 2, 2.
        buckets[b] = tpi_make_bucket(start, 0);
        start += size;
    }
    for (u32 i = 0; i < count; ++i) {
        u32 h = bucket_numbers[i];
        if (h >= bucket_count) continue;
        u32 filled = tpi_bucket_size(buckets[h]);
        // Slot i is type index kCvFirstTypeIndex + i, so each bucket lists its types in index
        // order.
        items[tpi_bucket_start(buckets[h]) + filled] = kCvFirstTypeIndex + i;
        buckets[h] = tpi_make_bucket(tpi_bucket_start(buckets[h]), filled + 1);
    }
    view->buckets = buckets;
    view->items = items;
    view->bucket_count = bucket_count;
    return kResultOk;
}

void tpi_apply_hash_adjusters(TpiView* view, const u8* buffer, u32 size, const char* names, u32 names_size) {
    if (view->bucket_count == 0 || size <= 8) return;
    // {size, capacity, present words, deleted words, (name offset, type index) pairs}
    u64 at = 8;
    for (int vector = 0; vector < 2; ++vector) {
        // This skips the present and deleted bit vectors, each a u32 word count followed by that
        // many words.
        if (at + 4 > size) return;
        at += 4 + 4ull * cv_read_u32(buffer + at);
    }
    for (; at + 8 <= size; at += 8) {
        u32 name_offset = cv_read_u32(buffer + at);
        u32 type_index = cv_read_u32(buffer + at + 4);
        // A pair is skipped when its name offset lies outside the names, or when its name has no
        // NUL before their end.
        if (!names || name_offset >= names_size) continue;
        const char* name = names + name_offset;
        const void* nul = memchr(name, 0, names_size - name_offset);
        if (!nul) continue;
        u32 length = static_cast<u32>(static_cast<const char*>(nul) - name);
        u64 bucket = view->buckets[pdb_name_hash(name, length) % view->bucket_count];
        u32* first = view->items + tpi_bucket_start(bucket);
        u32 n = tpi_bucket_size(bucket);
        for (u32 j = 0; j < n; ++j) {
            if (first[j] != type_index) continue;
            // The type is swapped with the bucket's last item, so lookups that scan from the end
            // meet it first. A type that is not in its name's bucket is left in place.
            first[j] = first[n - 1];
            first[n - 1] = type_index;
            break;
        }
    }
}

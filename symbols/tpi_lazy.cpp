#include "symbols/tpi_lazy.h"

#include <string.h>
#include <windows.h>

#include "foundation/result_codes.h"
#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"
#include "symbols/pdb.h"
#include "symbols/pdb_lazy.h"
#include "symbols/tpi.h"

namespace {

constexpr u32 kTpiHeaderSize = 56;
constexpr u16 kNoHashStream = 0xFFFF;
constexpr u32 kMaxHashBuckets = 0x100000;

u32 load_flag(const u32* flag) { return __atomic_load_n(flag, __ATOMIC_ACQUIRE); }
void set_flag(u32* flag) { __atomic_store_n(flag, 1u, __ATOMIC_RELEASE); }
u8 load_flag(const u8* flag) { return __atomic_load_n(flag, __ATOMIC_ACQUIRE); }
void set_flag(u8* flag) { __atomic_store_n(flag, u8(1), __ATOMIC_RELEASE); }

TpiLazy* lazy_of(const TpiView* view) { return view->lazy; }

MsfFile* file_of(TpiLazy* lazy) { return &lazy->pdb->tables.msf; }

// Publishes a record's place: the slot holds its offset plus one, 0 while unknown.
void publish(const TpiView* view, u32 slot, u32 offset) {
    __atomic_store_n(&view->offsets[slot], offset + 1, __ATOMIC_RELEASE);
}

// Reads every record at once and indexes them in order, as a whole read does: the path when the runs
// turn out not to describe the records. With the lock held.
void read_all_locked(const TpiView* view) {
    TpiLazy* lazy = lazy_of(view);
    if (lazy->all_read) return;
    MsfFile* file = file_of(lazy);
    if (lazy->pdb->opened &&
        msf_read_stream(file, msf_stream(file, kPdbTpiStream), view->records, static_cast<i32>(lazy->record_bytes),
                        kTpiHeaderSize) == kResultOk) {
        u64 at = 0;
        u32 size = lazy->record_bytes;
        for (u32 slot = 0; slot < static_cast<u32>(view->count) && at + 4 <= size; slot++) {
            u32 length = cv_read_u16(view->records + at);
            if (length < 2 || at + 2 + length > size) break;
            publish(view, slot, static_cast<u32>(at));
            at += 2 + length;
        }
    } else if (!lazy->damage) {
        __atomic_store_n(&lazy->damage, kResultReadError, __ATOMIC_RELEASE);
    }
    for (u32 r = 0; r < lazy->run_count; r++) set_flag(&lazy->run_read[r]);
    set_flag(&lazy->all_read);
}

// Reads run r and indexes its records; a run whose records do not end where the next run begins sends
// the whole stream through read_all_locked. With the lock held.
void read_run_locked(const TpiView* view, u32 r) {
    TpiLazy* lazy = lazy_of(view);
    if (lazy->run_read[r]) return;
    u32 begin = lazy->run_offset[r];
    u32 end = lazy->run_offset[r + 1];
    MsfFile* file = file_of(lazy);
    if (!lazy->pdb->opened ||
        msf_read_stream(file, msf_stream(file, kPdbTpiStream), view->records + begin, static_cast<i32>(end - begin),
                        kTpiHeaderSize + begin)) {
        if (!lazy->damage) __atomic_store_n(&lazy->damage, kResultReadError, __ATOMIC_RELEASE);
        set_flag(&lazy->run_read[r]);
        return;
    }
    bool last = r + 1 == lazy->run_count;
    u64 at = begin;
    u32 slot = lazy->run_first_slot[r];
    for (; slot < lazy->run_first_slot[r + 1] && at + 4 <= end; slot++) {
        u32 length = cv_read_u16(view->records + at);
        if (length < 2 || at + 2 + length > end) break;
        publish(view, slot, static_cast<u32>(at));
        at += 2 + length;
    }
    // The last run may end early, as a whole read stops at the first record that does not fit; any other
    // run must hold exactly its records.
    if (!last && (slot != lazy->run_first_slot[r + 1] || at != end)) {
        read_all_locked(view);
        return;
    }
    set_flag(&lazy->run_read[r]);
}

// The run that holds a slot (the last run whose first slot is at or below it).
u32 run_of(const TpiLazy* lazy, u32 slot) {
    u32 lo = 0, hi = lazy->run_count;
    while (hi - lo > 1) {
        u32 mid = lo + (hi - lo) / 2;
        if (lazy->run_first_slot[mid] <= slot) lo = mid;
        else hi = mid;
    }
    return lo;
}

// The buckets from the hash stream, as a whole read builds them. With the lock held.
void read_buckets_locked(const TpiView* view) {
    TpiLazy* lazy = lazy_of(view);
    if (lazy->hash_read) return;
    TpiView* writable = const_cast<TpiView*>(view);
    MsfFile* file = file_of(lazy);
    u32 declared = lazy->declared;
    u32 stream_size = msf_stream_size(file, lazy->hash_stream);
    bool usable = lazy->pdb->opened && lazy->hash_stream != kNoHashStream && lazy->hash_stream < file->stream_count &&
                  lazy->hash_values_length / 4 == declared && lazy->bucket_count != 0 &&
                  lazy->bucket_count <= kMaxHashBuckets &&
                  static_cast<u64>(lazy->hash_values_offset) + lazy->hash_values_length <= stream_size;
    if (usable) {
        ScratchScope scratch;
        MsfStream* stream = msf_stream(file, lazy->hash_stream);
        u32* numbers = declared <= 0x7FFFFFFFu / 4 ? scratch_array<u32>(declared) : nullptr;
        bool adjusted = lazy->adjusters_length >= 1 && lazy->adjusters_length <= 0x7FFFFFFFu &&
                        static_cast<u64>(lazy->adjusters_offset) + lazy->adjusters_length <= stream_size;
        u8* adjusters = adjusted ? scratch_array<u8>(lazy->adjusters_length) : nullptr;
        if (numbers && msf_read_stream(file, stream, numbers, static_cast<i32>(4 * declared), lazy->hash_values_offset) == 0 &&
            tpi_build_buckets(lazy->pdb->arena, writable, numbers, lazy->bucket_count) == kResultOk && adjusters &&
            msf_read_stream(file, stream, adjusters, static_cast<i32>(lazy->adjusters_length), lazy->adjusters_offset) == 0)
            tpi_apply_hash_adjusters(writable, adjusters, lazy->adjusters_length, lazy->pdb->tables.names,
                                     lazy->pdb->tables.names_size);
    }
    set_flag(&lazy->hash_read);
}

}  // namespace

u32 tpi_lazy_open(LazyPdb* pdb, TpiView* out) {
    memset(out, 0, sizeof(*out));
    MsfFile* file = &pdb->tables.msf;
    TpiHeader header;
    u32 result = pdb_read_tpi_header(file, &header);
    if (result) return result;
    u32 first_index = header.first_index;
    u32 end_index = header.end_index;
    u16 hash_stream = header.hash_stream;
    u32 index_offsets_at = header.index_offsets_offset;
    u32 index_offsets_length = header.index_offsets_length;
    u32 record_bytes = header.record_bytes;
    // Every record takes at least 4 bytes, which bounds what a damaged count can ask for.
    u32 count = record_bytes / 4 < end_index - first_index ? record_bytes / 4 : end_index - first_index;
    u32 hash_size = msf_stream_size(file, hash_stream);
    if (hash_stream == kNoHashStream || hash_stream >= file->stream_count || index_offsets_length < 8 ||
        index_offsets_length % 8 != 0 || static_cast<u64>(index_offsets_at) + index_offsets_length > hash_size)
        return kResultMalformedPdb;

    u32 pairs = index_offsets_length / 8;
    ScratchScope scratch;
    u32* raw = scratch_array<u32>(2ull * pairs);
    if (!raw) return kResultOutOfMemory;
    result = msf_read_stream(file, msf_stream(file, hash_stream), raw, static_cast<i32>(index_offsets_length),
                             index_offsets_at);
    if (result) return result;
    TpiLazy* lazy = arena_push<TpiLazy>(pdb->arena);
    u32* first_slot = arena_push<u32>(pdb->arena, pairs + 1);
    u32* offsets = arena_push<u32>(pdb->arena, pairs + 1);
    u8* read = arena_push<u8>(pdb->arena, pairs);
    if (!lazy || !first_slot || !offsets || !read) return kResultOutOfMemory;
    // The runs must begin with the first type at the first byte and go strictly forward within the
    // records; runs past the records' count or bytes are left out.
    u32 runs = 0;
    for (u32 i = 0; i < pairs; i++) {
        u32 index = raw[2 * i];
        u32 offset = raw[2 * i + 1];
        if (index < first_index || index - first_index >= count || offset >= record_bytes) break;
        u32 slot = index - first_index;
        if (runs == 0 ? (slot != 0 || offset != 0) : (slot <= first_slot[runs - 1] || offset <= offsets[runs - 1]))
            return kResultMalformedPdb;
        first_slot[runs] = slot;
        offsets[runs] = offset;
        runs++;
    }
    if (runs == 0) return kResultMalformedPdb;
    first_slot[runs] = count;
    offsets[runs] = record_bytes;
    // The records' area and the offsets are zero-filled pages that stay untouched until read.
    u8* records = static_cast<u8*>(arena_alloc(pdb->arena, static_cast<u64>(record_bytes) + 1));
    u32* slots = arena_push<u32>(pdb->arena, count ? count : 1);
    if (!records || !slots) return kResultOutOfMemory;

    lazy->pdb = pdb;
    lazy->hash_stream = hash_stream;
    lazy->record_bytes = record_bytes;
    lazy->run_count = runs;
    lazy->run_first_slot = first_slot;
    lazy->run_offset = offsets;
    lazy->run_read = read;
    lazy->declared = end_index - first_index;
    lazy->bucket_count = header.bucket_count;
    lazy->hash_values_offset = header.hash_values_offset;
    lazy->hash_values_length = header.hash_values_length;
    lazy->adjusters_offset = header.adjusters_offset;
    lazy->adjusters_length = header.adjusters_length;
    out->records = records;
    out->offsets = slots;
    out->count = static_cast<i32>(count);
    out->lazy = lazy;
    return kResultOk;
}

const u8* tpi_lazy_record(const TpiView* view, u32 type_index) {
    if (type_index < kCvFirstTypeIndex) return nullptr;
    u32 slot = type_index - kCvFirstTypeIndex;
    if (slot >= static_cast<u32>(view->count)) return nullptr;
    u32 known = __atomic_load_n(&view->offsets[slot], __ATOMIC_ACQUIRE);
    if (known) return view->records + known - 1;
    TpiLazy* lazy = lazy_of(view);
    u32 r = run_of(lazy, slot);
    if (load_flag(&lazy->run_read[r])) return nullptr;  // read, and this type has no record
    AcquireSRWLockExclusive(&lazy->pdb->lock);
    read_run_locked(view, r);
    ReleaseSRWLockExclusive(&lazy->pdb->lock);
    known = __atomic_load_n(&view->offsets[slot], __ATOMIC_ACQUIRE);
    return known ? view->records + known - 1 : nullptr;
}

void tpi_lazy_read_buckets(const TpiView* view) {
    TpiLazy* lazy = lazy_of(view);
    if (!lazy || load_flag(&lazy->hash_read)) return;
    AcquireSRWLockExclusive(&lazy->pdb->lock);
    read_buckets_locked(view);
    ReleaseSRWLockExclusive(&lazy->pdb->lock);
}

void tpi_lazy_read_all(const TpiView* view) {
    TpiLazy* lazy = lazy_of(view);
    if (!lazy || load_flag(&lazy->all_read)) return;
    AcquireSRWLockExclusive(&lazy->pdb->lock);
    read_all_locked(view);
    ReleaseSRWLockExclusive(&lazy->pdb->lock);
}

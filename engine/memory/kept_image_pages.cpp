#include "engine/memory/kept_image_pages.h"
#include "engine/memory/kept_pages_loading.h"

#include <string.h>

#include "engine/memory/region_query.h"
#include "engine/modules/module_lookup.h"
#include "engine/state/engine_state.h"
#include "foundation/memory_view.h"
#include "foundation/scratch_arena.h"

constexpr u64 kKeptPageSize = kMemoryViewPageSize;
// Pages of read-only data read together when one of them is missing (64 KB).
constexpr u64 kKeptReadAheadPages = 16;

// A module whose load was just reported is still being relocated and bound by the system's loader,
// which writes its read-only pages under a changed protection: its pages are not kept until the
// next stop. Such a range sits among the rewritten sections with bit 0 of its start set (ranges
// start on page boundaries), and every stop removes it.
constexpr u64 kLoadingMark = 1;

// The section range [start, end) holding the whole page when that section is never written by the
// program (no write flag) and the target has not been seen rewriting it; false otherwise.
// out_code (when wanted) tells whether the section holds code.
static bool kept_page_section(EngineState* state, u64 page, KeptPageRange* out, bool* out_code = nullptr) {
    ModuleRecord* module = module_containing(state, page);
    if (!module) return false;
    for (i32 i = 0; i < module->section_count && i < static_cast<i32>(kMaxModuleSections); i++) {
        const IMAGE_SECTION_HEADER& section = module->sections[i];
        u64 size = section.Misc.VirtualSize ? section.Misc.VirtualSize : section.SizeOfRawData;
        u64 start = module->base + section.VirtualAddress;
        u64 end = (start + size + kKeptPageSize - 1) & ~(kKeptPageSize - 1);
        if (page < start || page + kKeptPageSize > end) continue;
        if (section.Characteristics & IMAGE_SCN_MEM_WRITE) return false;
        if (out_code) *out_code = (section.Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
        out->start = start & ~(kKeptPageSize - 1);
        out->end = end;
        return true;
    }
    return false;
}

static bool kept_page_is_volatile(const KeptImagePages* kept, u64 page) {
    for (u32 i = 0; i < kept->volatile_count; i++) {
        u64 start = kept->volatile_ranges[i].start & ~kLoadingMark;
        if (page >= start && page < kept->volatile_ranges[i].end) return true;
    }
    return false;
}

// The index of the first entry whose page is not below the given one.
static u32 kept_page_lower_bound(const KeptImagePages* kept, u64 page) {
    u32 low = 0, high = kept->count;
    while (low < high) {
        u32 middle = (low + high) / 2;
        if (kept->entries[middle].page < page) low = middle + 1;
        else high = middle;
    }
    return low;
}

static KeptPage* kept_page_entry(KeptImagePages* kept, u64 page) {
    u32 at = kept_page_lower_bound(kept, page);
    return at < kept->count && kept->entries[at].page == page ? &kept->entries[at] : nullptr;
}

// The part of one page that the range [address + done, address + size) begins with.
struct KeptChunk {
    u64 page;
    u64 in_page;
    u64 size;
};

static KeptChunk kept_chunk(u64 address, u64 done, u64 size) {
    u64 at = address + done;
    KeptChunk part = {at & ~(kKeptPageSize - 1), 0, 0};
    part.in_page = at - part.page;
    part.size = kKeptPageSize - part.in_page;
    if (part.size > size - done) part.size = size - done;
    return part;
}

static u8* kept_page_find(KeptImagePages* kept, u64 page) {
    KeptPage* entry = kept_page_entry(kept, page);
    return entry ? entry->data : nullptr;
}

// Keeps a copy of a page; false when the store is full or memory is refused.
static bool kept_page_insert(KeptImagePages* kept, u64 page, const u8* bytes) {
    if (!kept->entries) {
        kept->entries = arena_push<KeptPage>(&kept->arena, kKeptPageCapacity);
        if (!kept->entries) return false;
    }
    if (kept->count >= kKeptPageCapacity) return false;
    u8* data = kept->free_data;
    if (data) {
        memcpy(&kept->free_data, data, sizeof(u8*));
    } else {
        data = static_cast<u8*>(arena_alloc_aligned(&kept->arena, kKeptPageSize, 64));
        if (!data) return false;
    }
    memcpy(data, bytes, kKeptPageSize);
    u32 at = kept_page_lower_bound(kept, page);
    memmove(&kept->entries[at + 1], &kept->entries[at], (kept->count - at) * sizeof(KeptPage));
    kept->entries[at] = KeptPage{page, data, kept->stop_serial};
    kept->count++;
    return true;
}

static void kept_page_drop_locked(KeptImagePages* kept, u64 start, u64 end) {
    u32 out = 0;
    for (u32 i = 0; i < kept->count; i++) {
        KeptPage entry = kept->entries[i];
        if (entry.page >= start && entry.page < end) {
            memcpy(entry.data, &kept->free_data, sizeof(u8*));
            kept->free_data = entry.data;
        } else {
            kept->entries[out++] = entry;
        }
    }
    kept->count = out;
}

// A page the target may write now (its protection was changed) is not kept: its section is read
// from the target from then on. True when the page may not be written; out_region gets the pages
// around it of the same protection (the page alone when the system does not say).
static bool kept_page_is_write_protected(EngineState* state, u64 page, KeptPageRange* out_region) {
    MEMORY_BASIC_INFORMATION info = {};
    *out_region = KeptPageRange{page, page + kKeptPageSize};
    if (!target_query_region(state->process, page, &info)) return false;
    u64 region_start = reinterpret_cast<u64>(info.BaseAddress);
    u64 region_end = region_start + info.RegionSize;
    if (region_start <= page && region_end > page) *out_region = KeptPageRange{region_start, region_end};
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return info.State == MEM_COMMIT && !(info.Protect & (writable | PAGE_GUARD | PAGE_NOACCESS));
}

static void kept_page_mark_volatile_locked(KeptImagePages* kept, const KeptPageRange& range) {
    kept_page_drop_locked(kept, range.start, range.end);
    if (kept->volatile_count < kKeptVolatileRangeCount) {
        kept->volatile_ranges[kept->volatile_count++] = range;
    } else {
        // No room to remember the section: nothing is kept any more, which is slow but never stale.
        kept_page_drop_locked(kept, 0, ~0ull);
        kept->volatile_ranges[kKeptVolatileRangeCount - 1] = KeptPageRange{0, ~0ull};
    }
}

bool kept_pages_read(EngineState* state, u64 address, void* buffer, u64 size) {
    u64 page = address & ~(kKeptPageSize - 1);
    if (size == 0 || size > kKeptPageSize || address - page + size > kKeptPageSize) return false;
    KeptImagePages* kept = &state->kept_pages;
    {
        TicketLockGuard guard(&kept->lock);
        if (u8* data = kept_page_find(kept, page)) {
            memcpy(buffer, data + (address - page), size);
            return true;
        }
        if (kept_page_is_volatile(kept, page)) return false;
    }
    KeptPageRange section = {};
    bool code = false;
    if (!kept_page_section(state, page, &section, &code)) return false;
    // Every read of the target is a round trip to the system whatever its size: a miss in read-only
    // data brings the aligned block of pages around the page (within its section) in one read, since
    // the unwinder and the symbols read neighbouring pages next (function tables, unwind data, export
    // names). Code is read a page at a time: a program that rewrites its code is caught at the page
    // it stops in, and a page nobody asked for is not kept from before such a rewrite.
    u64 block = (code ? 1 : kKeptReadAheadPages) * kKeptPageSize;
    u64 first = page & ~(block - 1);
    u64 end = first + block;
    if (first < section.start) first = section.start;
    if (end > section.end || end < first) end = section.end;
    ScratchScope scratch;
    u8* run = static_cast<u8*>(scratch_alloc(end - first));
    SIZE_T got = 0;
    if (!run || !ReadProcessMemory(state->process, reinterpret_cast<LPCVOID>(first), run, end - first, &got) ||
        got != end - first) {
        // Part of the block cannot be read: the page alone.
        first = page;
        end = page + kKeptPageSize;
        run = run ? run : static_cast<u8*>(scratch_alloc(kKeptPageSize));
        if (!run || !ReadProcessMemory(state->process, reinterpret_cast<LPCVOID>(page), run, kKeptPageSize, &got) ||
            got != kKeptPageSize)
            return false;
    }
    const u64 run_start = first;
    const u8* bytes = run + (page - run_start);
    KeptPageRange region = {};
    bool keep = kept_page_is_write_protected(state, page, &region);
    {
        TicketLockGuard guard(&kept->lock);
        if (!keep) {
            kept_page_mark_volatile_locked(kept, section);
        } else {
            // Pages of the block outside the page's region may have another protection: left to their own reads.
            if (first < region.start) first = region.start;
            if (end > region.end) end = region.end;
            for (u64 at = first; at < end; at += kKeptPageSize) {
                if (!kept_page_find(kept, at) && !kept_page_is_volatile(kept, at)) kept_page_insert(kept, at, run + (at - run_start));
            }
        }
    }
    memcpy(buffer, bytes + (address - page), size);
    return true;
}

bool kept_pages_peek(EngineState* state, u64 address, void* buffer, u64 size) {
    if (address + size < address) return false;
    KeptImagePages* kept = &state->kept_pages;
    u8* out = static_cast<u8*>(buffer);
    TicketLockGuard guard(&kept->lock);
    for (u64 done = 0; done < size;) {
        KeptChunk part = kept_chunk(address, done, size);
        u8* copy = kept_page_find(kept, part.page);
        if (!copy) return false;
        memcpy(out + done, copy + part.in_page, part.size);
        done += part.size;
    }
    return true;
}

bool kept_pages_hold_any(EngineState* state, u64 start, u64 end) {
    if (end <= start) return false;
    KeptImagePages* kept = &state->kept_pages;
    TicketLockGuard guard(&kept->lock);
    u32 at = kept_page_lower_bound(kept, start & ~(kKeptPageSize - 1));
    return at < kept->count && kept->entries[at].page < end;
}

void kept_pages_patch(EngineState* state, u64 address, const void* data, u64 size) {
    KeptImagePages* kept = &state->kept_pages;
    const u8* in = static_cast<const u8*>(data);
    TicketLockGuard guard(&kept->lock);
    for (u64 done = 0; done < size;) {
        KeptChunk part = kept_chunk(address, done, size);
        if (u8* copy = kept_page_find(kept, part.page)) memcpy(copy + part.in_page, in + done, part.size);
        done += part.size;
    }
}

bool kept_pages_refresh(EngineState* state, u64 address, u8* out_page) {
    u64 page = address & ~(kKeptPageSize - 1);
    KeptImagePages* kept = &state->kept_pages;
    {
        TicketLockGuard guard(&kept->lock);
        KeptPage* entry = kept_page_entry(kept, page);
        if (!entry || entry->verified_stop == kept->stop_serial) return false;
        entry->verified_stop = kept->stop_serial;
    }
    u8* bytes = out_page;
    SIZE_T got = 0;
    if (!ReadProcessMemory(state->process, reinterpret_cast<LPCVOID>(page), bytes, kKeptPageSize, &got) ||
        got != kKeptPageSize)
        return false;
    KeptPageRange section = {};
    bool has_section = kept_page_section(state, page, &section);
    TicketLockGuard guard(&kept->lock);
    u8* copy = kept_page_find(kept, page);
    if (!copy || memcmp(copy, bytes, kKeptPageSize) == 0) return false;
    if (!has_section) section = KeptPageRange{page, page + kKeptPageSize};
    kept_page_mark_volatile_locked(kept, section);
    return true;
}

void kept_pages_new_stop(EngineState* state) {
    KeptImagePages* kept = &state->kept_pages;
    TicketLockGuard guard(&kept->lock);
    if (!kept->since_stop.unchanged) kept->stop_serial++;
    // From this stop on, what runs is followed again.
    kept->since_stop = KeptPagesSinceStop{};
    kept->since_stop.unchanged = 1;
    u32 out = 0;
    for (u32 i = 0; i < kept->volatile_count; i++) {
        if (!(kept->volatile_ranges[i].start & kLoadingMark)) kept->volatile_ranges[out++] = kept->volatile_ranges[i];
    }
    kept->volatile_count = out;
}

void kept_pages_module_loading(EngineState* state, u64 start, u64 end) {
    KeptImagePages* kept = &state->kept_pages;
    TicketLockGuard guard(&kept->lock);
    kept_page_drop_locked(kept, start, end);
    KeptPageRange range = {(start & ~(kKeptPageSize - 1)) | kLoadingMark, end};
    // Without room, nothing at all is kept until the next stop.
    if (kept->volatile_count >= kKeptVolatileRangeCount) range = KeptPageRange{kLoadingMark, ~0ull};
    if (kept->volatile_count < kKeptVolatileRangeCount) kept->volatile_count++;
    kept->volatile_ranges[kept->volatile_count - 1] = range;
}

void kept_pages_drop_range(EngineState* state, u64 start, u64 end) {
    KeptImagePages* kept = &state->kept_pages;
    TicketLockGuard guard(&kept->lock);
    kept_page_drop_locked(kept, start, end);
    u32 out = 0;
    for (u32 i = 0; i < kept->volatile_count; i++) {
        const KeptPageRange& range = kept->volatile_ranges[i];
        if ((range.start & ~kLoadingMark) >= start && range.end <= end) continue;
        kept->volatile_ranges[out++] = range;
    }
    kept->volatile_count = out;
}

void kept_pages_release(KeptImagePages* kept) {
    arena_release(&kept->arena);
    kept->entries = nullptr;
    kept->count = 0;
    kept->free_data = nullptr;
    kept->volatile_count = 0;
}

void kept_pages_refresh_view(EngineState* state, MemoryView* view, u64 start, u64 end) {
    if (end <= start) return;
    u8 fresh[kKeptPageSize];
    for (u64 page = start & ~(kKeptPageSize - 1); page < end; page += kKeptPageSize) {
        if (kept_pages_refresh(state, page, fresh)) memview_patch_cached(view, page, fresh, kKeptPageSize);
        if (page + kKeptPageSize < page) break;
    }
}

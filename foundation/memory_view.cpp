/*
 * Caches another process's memory in a set-associative page cache. A page's number picks a set,
 * each set holds kMemoryViewWays pages, and each tag's flags hold validity, query bits and a use
 * count. Reads copy page by page under the view's ticket lock, filling a missing page through the
 * read callback into a victim way. Writes go to the target first and then patch any cached copy.
 * memview_load_pages prefetches a run in one read, and memview_invalidate drops every page.
 */
#include "foundation/memory_view.h"

#include <string.h>

#include "foundation/scratch_arena.h"

// Takes the page number as address >> 12 and keeps its low bits; kMemoryViewSets must be a power
// of two for the mask.
static u32 memview_set_of(u64 page) { return static_cast<u32>((page >> 12) & (kMemoryViewSets - 1)); }

// The part of one page that a range covers: the step of every page walk below.
struct PageSpan {
    u64 page;
    u64 in_page;
    u64 chunk;
    u32 set;
};

// With 4096-byte pages, address 0x1FF0, done 0 and size 0x40 give page 0x1000, in_page 0xFF0 and
// chunk 0x10, the rest of that page. The next step starts at 0x2000.
static PageSpan memview_span(u64 address, u64 done, u64 size) {
    PageSpan span;
    u64 at = address + done;
    span.page = at & ~(kMemoryViewPageSize - 1);
    span.in_page = at - span.page;
    span.chunk = kMemoryViewPageSize - span.in_page;
    if (span.chunk > size - done) span.chunk = size - done;
    span.set = memview_set_of(span.page);
    return span;
}

static u8* memview_page_data(MemoryView* view, u32 set, u32 way) {
    return view->pages + (static_cast<u64>(set) * kMemoryViewWays + way) * kMemoryViewPageSize;
}

// The use count saturates instead of wrapping to zero, which would make the busiest page the victim.
static void memview_count_use(MemoryViewTag* tag) {
    // The count lives in bits 3 and up, as the victim choice compares flags >> 3. flags | 7 equals
    // 0xFFFF only when all those bits are set.
    if ((tag->flags | 7u) != 0xFFFFu) tag->flags = static_cast<u16>(tag->flags + kPageUseStep);
}

static i32 memview_find_way(MemoryView* view, u32 set, u64 page) {
    for (u32 way = 0; way < kMemoryViewWays; way++) {
        const MemoryViewTag& tag = view->tags[set][way];
        if ((tag.flags & kPageValid) && tag.page == page) return static_cast<i32>(way);
    }
    return -1;
}

// An invalid way is taken first; otherwise the lowest use count wins, with ties going to the lower
// way. A count goes back to zero only when its page is replaced.
static u32 memview_choose_victim(MemoryView* view, u32 set) {
    u32 best = 0;
    for (u32 way = 0; way < kMemoryViewWays; way++) {
        if (!(view->tags[set][way].flags & kPageValid)) return way;
    }
    for (u32 way = 1; way < kMemoryViewWays; way++) {
        if ((view->tags[set][way].flags >> 3) < (view->tags[set][best].flags >> 3)) best = way;
    }
    return best;
}

bool memview_cached_read(MemoryView* view, u64 address, void* buffer, u64 size, u64* out_count,
                         u32* out_flags) {
    u32 flags = 0;
    u64 done = 0;
    if (size == 0) {
        if (out_count) *out_count = 0;
        if (out_flags) *out_flags = 0;
        return true;
    }
    if (address + size < address) return false; // the range wraps the address space
    u8* out = static_cast<u8*>(buffer);
    while (done < size) {
        PageSpan span = memview_span(address, done, size);
        u64 page = span.page, in_page = span.in_page, chunk = span.chunk;
        u32 set = span.set;

        ticket_lock_acquire(&view->lock);
        i32 way = memview_find_way(view, set, page);
        if (way < 0) {
            // The lock is dropped between the hit test and the miss, so both threads may load the page.
            ticket_lock_release(&view->lock);
            ticket_lock_acquire(&view->lock);
            u32 victim = memview_choose_victim(view, set);
            MemoryViewTag* tag = &view->tags[set][victim];
            tag->flags = 0; // the page is being replaced: invalid until the read succeeds
            u64 got = 0;
            // A short read counts as failure, so a page is only ever cached whole. The victim
            // stays invalid and is free for the next miss.
            if (!view->read || !view->read(page, memview_page_data(view, set, victim), kMemoryViewPageSize,
                                           &got, view->user) ||
                got != kMemoryViewPageSize) {
                ticket_lock_release(&view->lock);
                // Earlier pages' bytes are already in buffer, but out_count is left untouched.
                return false;
            }
            tag->page = page;
            tag->flags = kPageValid;
            way = static_cast<i32>(victim);
        } else {
            memview_count_use(&view->tags[set][way]);
        }
        MemoryViewTag* tag = &view->tags[set][way];
        if (out_flags && !(tag->flags & kPageQueried)) {
            // Asked only when a caller wants the flag: a query of another process is a costly
            // round trip under Wine, and the stack walk of every stop needs none.
            u32 query_flags = 0;
            if (!view->query || !view->query(page, &query_flags, view->user)) query_flags = 0;
            // kPageQueried is set even when the query fails, so a failed query is not retried
            // while the page stays cached. Bit 0 of the query result marks the page executable.
            tag->flags = static_cast<u16>(tag->flags | kPageQueried | ((query_flags & 1) ? kPageExecutable : 0));
        }
        // Bit 0 of the returned flags is set when any page of the range is executable.
        if (tag->flags & kPageExecutable) flags |= 1;
        memcpy(out + done, memview_page_data(view, set, static_cast<u32>(way)) + in_page, chunk);
        ticket_lock_release(&view->lock);
        done += chunk;
    }
    // out_count is added to, not set, so the caller starts it at zero.
    if (out_count) *out_count += done;
    if (out_flags) *out_flags = flags;
    return true;
}

// Holds the page's bytes unless the page is held already (a held page may carry the debugger's
// writes); true when they were taken.
static bool memview_install_page(MemoryView* view, u64 page, const u8* data) {
    u32 set = memview_set_of(page);
    TicketLockGuard guard(&view->lock);
    if (memview_find_way(view, set, page) >= 0) return false;
    u32 victim = memview_choose_victim(view, set);
    memcpy(memview_page_data(view, set, victim), data, kMemoryViewPageSize);
    view->tags[set][victim].page = page;
    // Replacing a page resets its use count and drops kPageQueried, so the new page is queried
    // afresh.
    view->tags[set][victim].flags = kPageValid;
    return true;
}

// Returns how many pages were newly cached. It gives 0 for a disabled cache, an empty or wrapping
// range, or a range already fully cached.
u32 memview_load_pages(MemoryView* view, u64 address, u64 size) {
    if (!view->cache_enabled || !view->read || size == 0 || address + size < address) return 0;
    u64 first = address & ~(kMemoryViewPageSize - 1);
    // Rounds the end up to a page: with 4096-byte pages, address 0x1FF0 and size 0x20 give first
    // 0x1000, end 0x3000, two pages.
    u64 end = (address + size + kMemoryViewPageSize - 1) & ~(kMemoryViewPageSize - 1);
    if (end < first) return 0;
    u64 pages = (end - first) / kMemoryViewPageSize;
    if (pages > kMemoryViewRunPages) pages = kMemoryViewRunPages;
    bool missing = false;
    {
        TicketLockGuard guard(&view->lock);
        // One missing page is enough to read the whole run. The lock is held for the check but not
        // for the read.
        for (u64 i = 0; i < pages && !missing; i++) {
            u64 page = first + i * kMemoryViewPageSize;
            missing = memview_find_way(view, memview_set_of(page), page) < 0;
        }
    }
    if (!missing) return 0;
    ScratchScope scratch;
    u8* run = static_cast<u8*>(scratch_alloc(pages * kMemoryViewPageSize));
    if (!run) return 0;
    u64 got = 0;
    // A run that reaches unreadable memory may still bring its first pages.
    view->read(first, run, pages * kMemoryViewPageSize, &got, view->user);
    u64 whole = got / kMemoryViewPageSize;
    // Only whole pages are installed; a partial last page is dropped.
    if (whole > pages) whole = pages;
    u32 loaded = 0;
    for (u64 i = 0; i < whole; i++) {
        u64 page = first + i * kMemoryViewPageSize;
        // A page cached meanwhile by another caller keeps its bytes and is not counted.
        if (memview_install_page(view, page, run + i * kMemoryViewPageSize)) loaded++;
    }
    return loaded;
}

bool memview_put_page(MemoryView* view, u64 page, const u8* data) {
    if (!view->cache_enabled || (page & (kMemoryViewPageSize - 1))) return false;
    // Returns true even when the page was already cached and the given bytes were not taken.
    memview_install_page(view, page, data);
    return true;
}

bool memview_read(MemoryView* view, u64 address, void* buffer, u64 size, u64* out_count) {
    // With the cache off, the callback's count replaces out_count, whereas the cached path adds to
    // it.
    if (!view->cache_enabled) {
        u64 got = 0;
        bool ok = view->read && view->read(address, buffer, size, &got, view->user);
        if (out_count) *out_count = got;
        return ok;
    }
    return memview_cached_read(view, address, buffer, size, out_count, nullptr);
}

bool memview_read_past_cache(MemoryView* view, u64 address, void* buffer, u64 size) {
    if (address + size < address) return false;
    u64 got = 0;
    // Bypasses the cache and stores nothing in it; a short read counts as failure.
    return view->read && view->read(address, buffer, size, &got, view->user) && got == size;
}

bool memview_read_program(MemoryView* view, u64 address, void* buffer, u64 size, u64* out_count) {
    // A read that fails leaves out_count as memview_read leaves it, and its bytes as they came.
    bool ok = memview_read(view, address, buffer, size, out_count);
    // The hook gets the buffer with the requested size, whatever count the read reported.
    if (ok && view->show_program_bytes) view->show_program_bytes(address, static_cast<u8*>(buffer), size, view->user);
    return ok;
}

u32 memview_read_program_cached_only(MemoryView* view, u64 address, void* buffer, u64 size, u64* out_count) {
    u32 result = memview_read_cached_only(view, address, buffer, size, out_count);
    if (result == 0 && view->show_program_bytes) view->show_program_bytes(address, static_cast<u8*>(buffer), size, view->user);
    return result;
}

bool memview_write(MemoryView* view, u64 address, const void* data, u64 size) {
    u64 written = 0;
    // The cache is patched only after the write callback reports success. Pages that are not
    // cached stay uncached.
    if (!view->write || !view->write(address, data, size, &written, view->user)) return false;
    memview_patch_cached(view, address, data, size);
    return true;
}

void memview_patch_cached(MemoryView* view, u64 address, const void* data, u64 size) {
    const u8* in = static_cast<const u8*>(data);
    u64 done = 0;
    while (done < size) {
        PageSpan span = memview_span(address, done, size);
        u64 in_page = span.in_page, chunk = span.chunk;
        u32 set = span.set;
        TicketLockGuard guard(&view->lock);
        i32 way = memview_find_way(view, set, span.page);
        if (way >= 0) {
            memview_count_use(&view->tags[set][way]);
            memcpy(memview_page_data(view, set, static_cast<u32>(way)) + in_page, in + done, chunk);
        }
        done += chunk;
    }
}

u32 memview_read_cached_only(MemoryView* view, u64 address, void* buffer, u64 size, u64* out_count) {
    u8* out = static_cast<u8*>(buffer);
    u64 done = 0;
    // Gives kResultNotCached for a wrapping range or at the first uncached page. Bytes of earlier
    // pages are already in buffer then, and out_count is unchanged.
    if (address + size < address) return kResultNotCached;
    while (done < size) {
        PageSpan span = memview_span(address, done, size);
        u64 in_page = span.in_page, chunk = span.chunk;
        u32 set = span.set;
        TicketLockGuard guard(&view->lock);
        i32 way = memview_find_way(view, set, span.page);
        if (way < 0) return kResultNotCached;
        memview_count_use(&view->tags[set][way]);
        memcpy(out + done, memview_page_data(view, set, static_cast<u32>(way)) + in_page, chunk);
        done += chunk;
    }
    if (out_count) *out_count += done;
    return kResultOk;
}

void memview_invalidate(MemoryView* view) {
    // Under the lock, so that a reader on the other thread never copies a page that is half replaced.
    TicketLockGuard guard(&view->lock);
    for (u32 set = 0; set < kMemoryViewSets; set++) {
        // Clearing flags drops validity, use count and query bits together. The bytes stay but are
        // not read while invalid.
        for (u32 way = 0; way < kMemoryViewWays; way++) view->tags[set][way].flags = 0;
    }
}

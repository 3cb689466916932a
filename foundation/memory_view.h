#pragma once
// A page cache of target memory in front of three callbacks (read, query, write) that whoever owns
// the view supplies: the engine keeps one view of its process for the current stop and one for the
// previous stop; tests put views over buffers of their own.
#include "foundation/result_codes.h"
#include "foundation/ticket_lock.h"
#include "foundation/types.h"

constexpr u32 kMemoryViewSets = 256;
constexpr u32 kMemoryViewWays = 4;
constexpr u64 kMemoryViewPageSize = 4096;
constexpr u64 kMemoryViewStoreSize = kMemoryViewSets * kMemoryViewWays * kMemoryViewPageSize;

constexpr u16 kPageQueried = 1; // kPageExecutable is known
constexpr u16 kPageExecutable = 2;
constexpr u16 kPageValid = 4;
constexpr u16 kPageUseStep = 8; // the use count lives in bits 3 to 15

struct MemoryViewTag {
    u64 page;  // a multiple of 4096
    u16 flags; // kPageValid, kPageQueried, kPageExecutable, use count
};

// True when the whole range was read; out_count gets the bytes read.
typedef bool (*MemoryReadCallback)(u64 address, void* buffer, u64 size, u64* out_count, void* user);
// Non-zero on success; bit 0 of out_flags is set for executable memory.
typedef int (*MemoryQueryCallback)(u64 address, u32* out_flags, void* user);
typedef bool (*MemoryWriteCallback)(u64 address, const void* data, u64 size, u64* out_count, void* user);
// Puts the program's own bytes back where the debugger's breakpoint bytes stand in a copy.
typedef void (*MemoryShowCallback)(u64 address, u8* bytes, u64 size, void* user);

struct MemoryView {
    MemoryViewTag tags[kMemoryViewSets][kMemoryViewWays];
    u8* pages; // way w of set s owns page s * 4 + w
    TicketLock lock;
    MemoryReadCallback read;
    MemoryQueryCallback query;
    MemoryWriteCallback write;
    MemoryShowCallback show_program_bytes;  // null: the view shows the target's bytes as they are
    void* user;
    u8 cache_enabled;
};

// Through the cache when it is enabled, else straight through the read callback.
bool memview_read(MemoryView* view, u64 address, void* buffer, u64 size, u64* out_count);
// Straight through the read callback in one request, the cache neither used nor filled: for a long walk over
// memory read once, which page by page would cost a request a page and push every other page out of the cache.
// True when the whole range was read.
bool memview_read_past_cache(MemoryView* view, u64 address, void* buffer, u64 size);
// memview_read with the program's own bytes in place of the debugger's breakpoint bytes: what a
// user is shown of the target's memory.
bool memview_read_program(MemoryView* view, u64 address, void* buffer, u64 size, u64* out_count);
// Always through the cache; bit 0 of out_flags is set when any page read is executable. A page's
// region is queried on the first read that passes out_flags (null: not wanted).
// A page that cannot be read whole fails the read; out_count is then left unchanged.
bool memview_cached_read(MemoryView* view, u64 address, void* buffer, u64 size, u64* out_count,
                         u32* out_flags);
// At most this many pages are loaded together by memview_load_pages.
constexpr u32 kMemoryViewRunPages = 8;
// Loads the pages of [address, address + size) that the view does not hold with one read of the
// whole run (each read is a round trip to the system, whatever its size), for a caller that will
// read neighbouring pages (a stack walk). Pages already held stay as they are. Returns the pages
// loaded; a run that cannot be read is left to later reads page by page.
u32 memview_load_pages(MemoryView* view, u64 address, u64 size);
// Holds a whole page's bytes (page: a multiple of 4096) unless the view holds that page already (a held
// page may carry the debugger's writes); true when the view holds the page afterwards.
bool memview_put_page(MemoryView* view, u64 page, const u8* data);
// Writes through to the target and into the pages this view holds.
bool memview_write(MemoryView* view, u64 address, const void* data, u64 size);
// Copies bytes already written to the target into the pages this view holds; loads none.
void memview_patch_cached(MemoryView* view, u64 address, const void* data, u64 size);
// The previous stop's read: cached pages only, never the target. 0, or 35 when a page is absent.
u32 memview_read_cached_only(MemoryView* view, u64 address, void* buffer, u64 size, u64* out_count);
// memview_read_cached_only with the program's own bytes in place of the breakpoint bytes.
u32 memview_read_program_cached_only(MemoryView* view, u64 address, void* buffer, u64 size, u64* out_count);
// Marks every page invalid (the view becomes the current stop's).
void memview_invalidate(MemoryView* view);

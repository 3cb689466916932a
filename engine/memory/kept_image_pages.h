#pragma once
// Pages of loaded images that cannot change without the debugger knowing (code, read-only data,
// unwind data): read from the target once and kept across stops, so that a stop reads only what
// can have changed (the stack). The debugger's own writes go through the kept copies; a section
// whose pages the target rewrote itself (after changing their protection) is read afresh from then on.
#include <windows.h>

#include "foundation/arena.h"
#include "foundation/ticket_lock.h"
#include "foundation/types.h"

struct EngineState;
struct MemoryView;

constexpr u32 kKeptPageCapacity = 4096;      // 16 MB of image pages at most; further pages are read each time
constexpr u32 kKeptVolatileRangeCount = 64;  // sections seen rewritten by the target

struct KeptPage {
    u64 page;
    u8* data;
    u32 verified_stop; // the stop at which the copy was last compared with the target
};

struct KeptPageRange {
    u64 start;
    u64 end;
};

// What may have run since the last stop, followed by the debug thread alone: while the target has
// only single-stepped instructions that cannot have changed a kept page, the comparisons made at the
// last stop still hold and the next stop need not read those pages again.
constexpr u32 kKeptStoreRanges = 8;

struct KeptPagesSinceStop {
    u8 unchanged;          // nothing that ran since the last stop can have written a kept page
    u8 expecting_step;     // the target was continued for one instruction of one thread
    u8 destination_count;
    u8 store_count;        // the ranges those instructions stored to, widened
    u8 stores_overflowed;  // more stores than ranges: where they went is not known
    u32 thread_id;         // that thread
    u64 destinations[2];   // where its single step may be reported
    u64 store_start[kKeptStoreRanges];
    u64 store_end[kKeptStoreRanges];
};

struct KeptImagePages {
    TicketLock lock;
    KeptPagesSinceStop since_stop; // debug thread only
    Arena arena;             // page data, reused through the free list
    KeptPage* entries;       // sorted by page; kKeptPageCapacity slots, carved on first use
    u32 count;
    u8* free_data;           // released page data, linked through its first 8 bytes
    KeptPageRange volatile_ranges[kKeptVolatileRangeCount];
    u32 volatile_count;
    u32 stop_serial; // counts the stops, so that a page is compared with the target once per stop at most
};

// Copies a range lying within one kept-able image page from the kept copy, reading and keeping the
// page first when it is not kept yet. False when the range is not such a page's (the caller reads
// the target) or the page cannot be read.
bool kept_pages_read(EngineState* state, u64 address, void* buffer, u64 size);
// Copies a range from the kept copies alone, reading nothing from the target; false when a page of
// it is not kept.
bool kept_pages_peek(EngineState* state, u64 address, void* buffer, u64 size);
// True when a kept page lies in [start, end).
bool kept_pages_hold_any(EngineState* state, u64 start, u64 end);
// Puts bytes the debugger wrote to the target into the kept copies that hold them.
void kept_pages_patch(EngineState* state, u64 address, const void* data, u64 size);
// Compares the kept page holding the address with the target (one call, at most once per stop);
// when the target has rewritten it, the page's whole section is dropped and read from the target
// from then on. True when the page was kept and had changed; out_page (4096 bytes) then holds it.
bool kept_pages_refresh(EngineState* state, u64 address, u8* out_page);
// Compares the kept pages of [start, end) with the target as kept_pages_refresh does and puts the
// pages the target rewrote into the view: code is shown as it is now.
void kept_pages_refresh_view(EngineState* state, MemoryView* view, u64 start, u64 end);
// At a stop after instruction steps that took the kept pages as they were: the stepped thread's stack
// pages that the previous stop's view holds and that no stepped instruction stored to are put into the
// current view, so that its call stack reads only what changed. The thread's stack is its own: nothing
// else ran that could write it.
void kept_pages_carry_stack(EngineState* state, MemoryView* previous, MemoryView* current);
// Starts a new stop: every kept page may be compared with the target once more, unless nothing that
// ran since the last stop can have changed one (the last stop's comparisons then hold).
void kept_pages_new_stop(EngineState* state);
// Notes a debug event before it is handled: only the single step the last continue asked for, where
// its instruction leads, keeps the kept pages as the last stop saw them.
void kept_pages_note_event(EngineState* state, const DEBUG_EVENT* event);
// Notes a continue about to be made: when one thread alone can run, for one instruction that makes no
// system call, leaves for no unknown place and writes no kept page, the kept pages stay as they are.
// other_code_may_run: the engine knows of code in the target beyond its thread list (a break-in thread).
void kept_pages_note_continue(EngineState* state, bool other_code_may_run);
// Drops the kept pages of an address range (a module being unloaded) and its rewritten marks.
void kept_pages_drop_range(EngineState* state, u64 start, u64 end);
// Releases every kept page (end of a run).
void kept_pages_release(KeptImagePages* kept);

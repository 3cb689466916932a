/*
 * Sets up, sizes, clears and tears down the disassembly window's state, and maps between addresses
 * and 1-based rows. The two row arrays live in row_arena and are made only by
 * DisassemblyViewReserveRows. Clearing and lookups take rows_lock, because the row count and
 * pending row are shared under it.
 */
#include "session/views/disassembly_view.h"

#include <string.h>

bool DisassemblyViewInit(DisassemblyView* view) {
    memset(static_cast<void*>(view), 0, sizeof(*view));
    view->ShowAddress = 1;
    ticket_lock_init(&view->rows_lock);
    TextViewInit(&view->view);
    // TextViewInit turns line numbers on, so they are switched off after it.
    view->view.show_line_numbers = 0;
    // All ones matches no real range start, so the first draw builds the text.
    view->text_range_start = ~0ull;
    view->pending_row = -1;
    arena_init(&view->row_arena);
    return true;
}

bool DisassemblyViewReserveRows(DisassemblyView* view) {
    // Each array is pushed only while its pointer is null, so repeated calls make no more; the
    // result is true only when both exist.
    if (!view->rows) view->rows = arena_push<DisassemblyRow>(&view->row_arena, kDisassemblyMaxRows);
    if (!view->collect.rows) view->collect.rows = arena_push<DisassemblyRow>(&view->row_arena, kDisassemblyMaxRows);
    return view->rows && view->collect.rows;
}

void DisassemblyViewDestroy(DisassemblyView* view) {
    TextViewDestroy(&view->view);
    arena_release(&view->row_arena);
    view->rows = nullptr;
    view->collect.rows = nullptr;
    view->row_count = 0;
    view->collect.count = 0;
}

void DisassemblyViewEmpty(DisassemblyView* view) {
    view->range_start = 0;
    view->range_end = 0;
    {
        // Lookups read the row count under rows_lock, so it is zeroed under it too.
        TicketLockGuard guard(&view->rows_lock);
        view->row_count = 0;
    }
    // Forces the text to be rebuilt at the next draw.
    view->text_range_start = ~0ull;
    TextViewClearText(&view->view);
}

void DisassemblySelectAddress(DisassemblyView* view, u64 address) {
    TicketLockGuard guard(&view->rows_lock);
    // Lower-bound search, so rows must be sorted by ascending address. With rows at 0x1000, 0x1004
    // and 0x1008, address 0x1004 ends with low 1 and row 1 becomes pending; 0x1006 ends at 2,
    // whose address differs, so nothing changes.
    i32 low = 0;
    i32 high = view->row_count;
    while (low < high) {
        i32 middle = low + (high - low) / 2;
        if (view->rows[middle].address < address) low = middle + 1;
        else high = middle;
    }
    if (low < view->row_count && view->rows[low].address == address) {
        view->pending_row = low;
        view->pending_row_centred = 1;
    }
}

bool DisassemblyRowAddress(DisassemblyView* view, u32 row, u64* out_address) {
    TicketLockGuard guard(&view->rows_lock);
    // Row numbers are 1-based, so row 1 reads rows[0].
    if (row == 0 || row > static_cast<u32>(view->row_count)) return false;
    *out_address = view->rows[row - 1].address;
    return true;
}

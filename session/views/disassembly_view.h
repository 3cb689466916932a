#pragma once
// The disassembly window's data: the rows of one disassembly range around the current location and
// the text view that shows them, keyed by 1-based row numbers instead of source lines.
#include "foundation/arena.h"
#include "foundation/ticket_lock.h"
#include "session/views/text_view.h"

constexpr i32 kDisassemblyMaxRows = 49152;
constexpr u32 kDisassemblyRowTextSize = 260;
constexpr u32 kDisassemblyMaxCodeBytes = 15;

// One instruction.
struct DisassemblyRow {
    u64 address;
    u8 code[kDisassemblyMaxCodeBytes];
    i32 code_length;                      // 1 to 15
    char text[kDisassemblyRowTextSize];   // mnemonic padded to 16 columns, then the operands
};

// Rows collected from the engine while a range is being disassembled.
struct DisassemblyRowBuffer {
    DisassemblyRow* rows;  // kDisassemblyMaxRows rows, made at the first disassembly
    i32 count;
};

struct DisassemblyView {
    u8 ShowWnd;            // the window is open
    u8 ShowAddress;        // lines start with the address
    u8 ShowCodeBytes;      // lines show the code bytes
    TextViewPopupRequests requests;  // focus, go to, find, find next, find previous
    u8 last_focused;       // 1 while the disassembly is the code window focused last
    u64 range_start;       // the range [start, end) the rows cover; both 0 when none
    u64 range_end;
    TicketLock rows_lock;  // guards rows, row count and the pending row
    DisassemblyRow* rows;  // kDisassemblyMaxRows rows, made at the first disassembly
    i32 row_count;
    TextView view;         // line numbers off
    u64 text_range_start;  // range start the text was last built for; all ones = rebuild at the next draw
    i32 pending_row;       // 0-based row to move the cursor to at the next draw; -1 none
    u8 pending_row_centred;
    DisassemblyRowBuffer collect;  // the second row array that a disassembly fills before the copy
    Arena row_arena;       // holds both row arrays once the first disassembly makes them
};

// Builds the view (closed, addresses shown, code bytes hidden, no range, no pending row, no row
// arrays yet); returns true.
bool DisassemblyViewInit(DisassemblyView* view);
// Makes both row arrays at the first disassembly (27 MB that a session without one never needs);
// returns false when the system refuses them.
bool DisassemblyViewReserveRows(DisassemblyView* view);
void DisassemblyViewDestroy(DisassemblyView* view);
// Forgets the range and the rows and clears the text; the next stop rebuilds everything.
void DisassemblyViewEmpty(DisassemblyView* view);
// Makes the row with exactly that address the pending row, centred; nothing when no row has it.
void DisassemblySelectAddress(DisassemblyView* view, u64 address);
// The address of a 1-based row; false for row 0 and rows past the row count.
bool DisassemblyRowAddress(DisassemblyView* view, u32 row, u64* out_address);

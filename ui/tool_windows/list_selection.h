#pragma once
// The keyboard and mouse selection of the list windows (Breakpoints, Call Stack, Threads, Modules):
// a current row, the anchor of a Shift range (-1 none) and one selected flag per row, wherever the
// window keeps its flags. Plain logic; the windows feed it from their input.
#include "session/views/list_rows.h"

// The rows' selected flags, read and written through the window's own storage.
struct ListRows {
    void* user;
    i32 count;
    bool (*is_selected)(void* user, i32 row);
    void (*set_selected)(void* user, i32 row, bool selected);
};

// A ListRows over one byte per row (1 = selected).
ListRows ListRowsOverFlags(u8* flags, i32 count);

enum ListKey : u32 {
    kListKeyUp,
    kListKeyDown,
    kListKeyHome,
    kListKeyEnd,
    kListKeyPageUp,
    kListKeyPageDown,
    kListKeySelectAll,  // Ctrl+A
};

enum ListClick : u32 {
    kListClickPlain,  // the row alone
    kListClickShift,  // the range from the anchor (or the current row) to the row
    kListClickCtrl,   // the row's flag toggles
};

// Applies a key; shift extends from the anchor. page_rows is the number of rows a page moves (at
// least 1 is used). Keys that cannot move (Up on row 0, ...) change nothing.
void ListSelectionKey(ListRowState* state, const ListRows* rows, ListKey key, bool shift, i32 page_rows);
// A left click on a row.
void ListSelectionClick(ListRowState* state, const ListRows* rows, i32 row, ListClick click);
// A right click on a row: an unselected row becomes the selection alone; the row becomes current.
void ListSelectionRightClick(ListRowState* state, const ListRows* rows, i32 row);
// The current row alone, no anchor (a click in the table beside the rows).
void ListSelectionCurrentOnly(ListRowState* state, const ListRows* rows);
// How many rows are selected, and the last of them (-1 when none).
i32 ListSelectionCount(const ListRows* rows, i32* out_last);
// Keeps the current row inside [0, count - 1] (0 for an empty list) and drops an anchor past the end.
void ListSelectionClamp(ListRowState* state, i32 count);

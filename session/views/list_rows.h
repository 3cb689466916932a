#pragma once
// Row state shared by the windows that list rows with a keyboard and mouse selection: the current
// row, the anchor of a Shift range and, where the rows have no record of their own to hold it, one
// selected flag per row.
#include "foundation/types.h"

constexpr i32 kRowSelectionGrowStep = 256;

// One byte per row, 1 = selected. Heap array; grown by kRowSelectionGrowStep (or to the row count).
struct RowSelection {
    u8* data;
    i32 count;
    i32 capacity;
};

struct ListRowState {
    i32 current_row;
    i32 anchor_row;  // -1 = none
};

// Allocates the first kRowSelectionGrowStep flags, all clear, count 0; false when the heap refuses.
bool RowSelectionInit(RowSelection* selection);
void RowSelectionFree(RowSelection* selection);
// Makes the array as long as count rows: added flags start clear, except row 0 of an array that was
// empty; the capacity grows to max(capacity + 256, count). False, with the array unchanged, when the
// heap refuses.
bool RowSelectionResize(RowSelection* selection, i32 count);
// Current row 0, no anchor.
void ListRowStateReset(ListRowState* rows);

/*
 * Keeps the per-row selected flags of list windows in a growable heap byte array, and resets a
 * list's current row and anchor. RowSelectionInit makes the first buffer that RowSelectionResize
 * later grows.
 */
#include "session/views/list_rows.h"

#include <stdlib.h>
#include <string.h>

bool RowSelectionInit(RowSelection* selection) {
    selection->data = static_cast<u8*>(calloc(kRowSelectionGrowStep, 1));
    selection->count = 0;
    // Capacity stays 0 when calloc fails, so a later resize reallocates from null.
    selection->capacity = selection->data ? kRowSelectionGrowStep : 0;
    return selection->data != nullptr;
}

void RowSelectionFree(RowSelection* selection) {
    free(selection->data);
    *selection = RowSelection{};
}

void ListRowStateReset(ListRowState* rows) {
    rows->current_row = 0;
    rows->anchor_row = -1;
}

bool RowSelectionResize(RowSelection* selection, i32 count) {
    if (count < 0) count = 0;
    if (count > selection->capacity) {
        i32 capacity = selection->capacity + kRowSelectionGrowStep;
        // Growth is one step unless count needs more: capacity 256 and count 300 give 512, while
        // count 900 gives 900.
        if (capacity < count) capacity = count;
        u8* grown = static_cast<u8*>(realloc(selection->data, static_cast<u64>(capacity)));
        // On failure the old buffer, capacity and count are kept.
        if (!grown) return false;
        selection->data = grown;
        selection->capacity = capacity;
    }
    // Shrinking clears nothing; flags past the new count are just out of range.
    if (count > selection->count) {
        memset(selection->data + selection->count, 0, static_cast<u64>(count - selection->count));
        // A list that goes from no rows to some starts with row 0 selected.
        if (selection->count == 0) selection->data[0] = 1;
    }
    selection->count = count;
    return true;
}

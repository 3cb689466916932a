/*
 * Sets up and frees a list's selection bytes, and resets its current row and anchor.
 */
#include "session/list_rows.h"

#include <stdlib.h>

bool RowSelectionInit(RowSelection* selection) {
    selection->data = static_cast<u8*>(calloc(kRowSelectionGrowStep, 1));
    selection->count = 0;
    selection->capacity = selection->data ? kRowSelectionGrowStep : 0;
    return selection->data != nullptr;
}

void RowSelectionFree(RowSelection* selection) {
    free(selection->data);
    *selection = RowSelection{};
}

void ListRowStateReset(ListRowState* rows) {
    rows->current_row = 0;
    // -1 stands for no anchor row.
    rows->anchor_row = -1;
}

/*
 * Row selection for list windows, over any store reached through the ListRows callbacks and user
 * pointer; ListRowsOverFlags supplies one byte per row. ListRowState holds the current row and a
 * Shift anchor, with -1 meaning no anchor. Keys and clicks first clamp that state to the row
 * count, then change the selection through the callbacks. Plain moves drop the anchor, while Shift
 * moves keep it.
 */
#include "ui/tool_windows/list_selection.h"

static bool FlagIsSelected(void* user, i32 row) { return static_cast<u8*>(user)[row] != 0; }
static void FlagSetSelected(void* user, i32 row, bool selected) { static_cast<u8*>(user)[row] = selected ? 1 : 0; }

ListRows ListRowsOverFlags(u8* flags, i32 count) { return ListRows{flags, count, FlagIsSelected, FlagSetSelected}; }

// Passing -1 clears every row.
static void SelectOnly(const ListRows* rows, i32 row) {
    for (i32 i = 0; i < rows->count; i++) rows->set_selected(rows->user, i, i == row);
}

// Selects the inclusive range whatever the order of its ends; with `clear_outside`, every other
// row is unselected.
static void SelectRange(const ListRows* rows, i32 from, i32 to, bool clear_outside) {
    i32 lo = from < to ? from : to;
    i32 hi = from < to ? to : from;
    for (i32 i = 0; i < rows->count; i++) {
        if (i >= lo && i <= hi) rows->set_selected(rows->user, i, true);
        else if (clear_outside) rows->set_selected(rows->user, i, false);
    }
}

// The anchor of a Shift move: the anchor, or the current row when there is none.
static i32 TakeAnchor(ListRowState* state) {
    // The anchor is set on demand: the first Shift move anchors at the current row.
    if (state->anchor_row < 0) state->anchor_row = state->current_row;
    return state->anchor_row;
}

// The current row is kept within 0 to count-1, and becomes 0 when the count is 0. An anchor past
// the end is dropped.
void ListSelectionClamp(ListRowState* state, i32 count) {
    if (state->current_row >= count) state->current_row = count - 1;
    if (state->current_row < 0) state->current_row = 0;
    if (state->anchor_row >= count) state->anchor_row = -1;
}

void ListSelectionKey(ListRowState* state, const ListRows* rows, ListKey key, bool shift, i32 page_rows) {
    i32 count = rows->count;
    if (count <= 0) return;
    ListSelectionClamp(state, count);
    i32 current = state->current_row;
    if (page_rows < 1) page_rows = 1;
    switch (key) {
    case kListKeyUp:
    case kListKeyDown: {
        bool up = key == kListKeyUp;
        // At the top or bottom edge, nothing changes, not even the selection.
        if (up ? current <= 0 : current >= count - 1) return;
        if (shift) {
            // The first Shift step selects the starting row and anchors there. For example, with
            // the anchor at 5 and the current row at 7, pressing Up unselects 7, and 6 becomes
            // current and selected.
            if (state->anchor_row < 0) {
                state->anchor_row = current;
                rows->set_selected(rows->user, current, true);
            } else if (up ? current > state->anchor_row : current < state->anchor_row) {
                // Moving back towards the anchor gives up the row left behind.
                rows->set_selected(rows->user, current, false);
            }
        } else {
            // A plain arrow clears all rows; the new current row is selected below.
            SelectOnly(rows, -1);
            state->anchor_row = -1;
        }
        state->current_row = current + (up ? -1 : 1);
        rows->set_selected(rows->user, state->current_row, true);
        return;
    }
    case kListKeyHome:
    case kListKeyEnd: {
        bool home = key == kListKeyHome;
        i32 target = home ? 0 : count - 1;
        if (shift) {
            i32 anchor = TakeAnchor(state);
            // Selects from the anchor to the list's start or end and unselects the other side. For
            // example, with the anchor at 3, Shift+Home leaves rows 0 to 3 selected.
            for (i32 i = 0; i < count; i++) rows->set_selected(rows->user, i, home ? i <= anchor : i >= anchor);
        } else {
            SelectOnly(rows, target);
            state->anchor_row = -1;
        }
        state->current_row = target;
        return;
    }
    case kListKeyPageUp:
    case kListKeyPageDown: {
        bool up = key == kListKeyPageUp;
        // A page moves page_rows-1 rows, clamped to the list. For example, with 10 rows to a page
        // and the current row at 20, PageDown goes to 29.
        i32 target = up ? current - page_rows + 1 : current - 1 + page_rows;
        if (target < 0) target = 0;
        if (target > count - 1) target = count - 1;
        if (shift) {
            i32 anchor = TakeAnchor(state);
            i32 lo = target < anchor ? target : anchor;
            i32 hi = target < anchor ? anchor : target;
            // The range is selected; what lies beyond the anchor, away from the move, is given up.
            for (i32 i = 0; i < count; i++) {
                if (i >= lo && i <= hi) rows->set_selected(rows->user, i, true);
                else if (up ? i > hi : i < lo) rows->set_selected(rows->user, i, false);
            }
        } else {
            SelectOnly(rows, target);
            state->anchor_row = -1;
        }
        state->current_row = target;
        return;
    }
    case kListKeySelectAll:
        // Select All leaves the current row and the anchor as they are.
        for (i32 i = 0; i < count; i++) rows->set_selected(rows->user, i, true);
        return;
    }
}

// Shift replaces the selection with the range from the anchor; Ctrl toggles the row and keeps the
// anchor; a plain click selects only the row. Each sets the current row.
void ListSelectionClick(ListRowState* state, const ListRows* rows, i32 row, ListClick click) {
    if (row < 0 || row >= rows->count) return;
    ListSelectionClamp(state, rows->count);
    switch (click) {
    case kListClickShift: SelectRange(rows, TakeAnchor(state), row, true); break;
    case kListClickCtrl: rows->set_selected(rows->user, row, !rows->is_selected(rows->user, row)); break;
    case kListClickPlain:
        SelectOnly(rows, row);
        state->anchor_row = -1;
        break;
    }
    state->current_row = row;
}

// A right-click on a row that is already selected keeps the whole selection, so the context menu
// applies to all of it.
void ListSelectionRightClick(ListRowState* state, const ListRows* rows, i32 row) {
    if (row < 0 || row >= rows->count) return;
    if (!rows->is_selected(rows->user, row)) {
        SelectOnly(rows, row);
        state->anchor_row = -1;
    }
    state->current_row = row;
}

void ListSelectionCurrentOnly(ListRowState* state, const ListRows* rows) {
    if (rows->count <= 0) return;
    ListSelectionClamp(state, rows->count);
    SelectOnly(rows, state->current_row);
    state->anchor_row = -1;
}

// Returns the number of selected rows and, through `out_last` when it is given, the highest
// selected index, or -1 when there is none.
i32 ListSelectionCount(const ListRows* rows, i32* out_last) {
    i32 count = 0;
    i32 last = -1;
    for (i32 i = 0; i < rows->count; i++) {
        if (rows->is_selected(rows->user, i)) {
            count++;
            last = i;
        }
    }
    if (out_last) *out_last = last;
    return count;
}

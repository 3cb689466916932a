#pragma once
// The list windows' input on their table: focus on click, the rows under the mouse, clicks, the
// selection keys and the scroll that keeps the current row in view. The windows draw their rows
// between ListTableBegin and ListWindowInput, marking each row's start and end.
#include "imgui.h"
#include "ui/tool_windows/list_selection.h"

struct ImGuiTable;

// What the rows' drawing tells the input that follows.
struct ListTableTracker {
    ImGuiTable* table;
    u8* scroll_request;     // the window's own: set when the current row changed, served at its next drawing
    f32 rows_top;           // screen y where the rows begin, below the frozen header row
    i32 row;                // the row being drawn
    f32 row_top;
    u8 window_hovered;      // the table's window is under the mouse (not covered by a popup)
    i32 hovered_row;        // the row under the mouse, -1 none
    i32 current_row;        // the current row as the rows were drawn
    f32 current_height;     // its height, 0 when it was not drawn
};

// After the header row of a table that freezes it.
void ListTableBegin(ListTableTracker* tracker, ListRowState* state, u8* scroll_request);
// Right after TableNextRow for row `row`.
void ListTableRowBegin(ListTableTracker* tracker, i32 row);
// After the row's last cell.
void ListTableRowEnd(ListTableTracker* tracker);

struct ListInput {
    bool focused;        // the window (or a child or popup of it) has the focus
    bool keys;           // focused, and no popup is open: the window's own keys may act
    i32 double_clicked;  // the row double-clicked without Shift, or -1
    bool copy;           // Ctrl alone with C
};

// Modifier sets as the list windows read them: exactly these keys held.
bool KeyModsNone();
bool KeyModsShiftOnly();
bool KeyModsCtrlOnly();
bool KeyModsAltOnly();

// The selection model over the rows just drawn, inside the table (before EndTable). A right button
// released over the window this frame opens its context menu, and that click selects nothing else.
// Sets *focus_request when a click reaches the window without the focus.
ListInput ListWindowInput(ListTableTracker* tracker, ListRowState* state, const ListRows* rows, u8* focus_request);

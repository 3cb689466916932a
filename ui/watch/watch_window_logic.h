#pragma once
// What a watch window does with the keyboard, clicks and its menu, as plain operations on its
// WatchWindow: selection and cursor, moving and deleting watches, expand and collapse requests,
// starting and finishing inline edits, pasting, and "Format As". The drawing (watch_window.cpp)
// reads the input and calls these. UI thread.
#include "session/model/app_state.h"
#include "ui/watch/watch_rows.h"

// What the last walk of the window's rows left for the keyboard: the table's rows (the empty last
// row included) and the cursor row as it was drawn.
struct WatchTableState {
    i32 rows;
    i32 page_rows;        // visible rows (a page), at least 1
    i32 cursor_watch;     // the cursor's watch, -1 on the empty last row
    u32 cursor_row;       // its row number within that watch
    u32 cursor_expand;    // WatchRowExpandState
};

// Why an edit ends.
enum WatchEditEnd : u32 {
    kEditEndEnter = 0,      // Enter in the field
    kEditEndDownKey = 1,    // the Down arrow moved the selection
    kEditEndOther = 2,      // another key or a click moved the selection, or the window lost focus
    kEditEndCancel = 3,     // Escape, or the target started running
};

// The Windows virtual-key codes that start typing a new expression (64 keys).
bool WatchTypingKey(i32 virtual_key);
// The clipboard's text as an expression to paste: leading white space dropped, cut at the first ';';
// false when nothing is left or the text (after its white space) has 512 bytes or more.
bool WatchPasteText(const char* clipboard, char out[kWatchEntryTextSize]);
// "Format As": the expression up to its last ',' outside brackets and quotes (all of it when there
// is none), then ", " and the specifier. False when the result does not fit a watch.
bool WatchFormatAsText(const char* expression, const char* specifier, char out[kWatchEntryTextSize]);
// The stretch weights of the Name, Value, Type and Comment columns (0 for a hidden column).
void WatchColumnWeights(u8 show_type, u8 show_comment, f32 out[4]);

// The watch whose rows hold the table row (by the last walk), -1 for none.
i32 WatchIndexOfTableRow(const WatchWindow* window, i32 table_row);
// The number of selected rows.
i32 WatchSelectedCount(const WatchWindow* window);
// The row alone is selected and becomes the cursor; the anchor is cleared.
void WatchSelectOnly(WatchWindow* window, i32 row);
// Keeps one flag per drawn row; with nothing selected the last row becomes the selection and cursor.
void WatchSelectionSettle(WatchWindow* window, i32 rows);

// The keys. Each returns true when the cursor moved or the selection changed (the caller then
// scrolls the cursor into view and commits a pending edit). Ctrl+Up and Ctrl+Down move the cursor's
// watch; a pending edit is committed to the watch it was opened on before anything moves.
bool WatchKeyUp(AppState* app, WatchWindow* window, const WatchTableState* table, u8 shift, u8 ctrl);
bool WatchKeyDown(AppState* app, WatchWindow* window, const WatchTableState* table, u8 shift, u8 ctrl);
bool WatchKeyHome(WatchWindow* window, const WatchTableState* table, u8 shift);
bool WatchKeyEnd(WatchWindow* window, const WatchTableState* table, u8 shift);
bool WatchKeyPage(WatchWindow* window, const WatchTableState* table, u8 shift, i32 direction);
// Enter, Right and Left on the cursor row: expand and collapse requests, or moves to a child, the
// next sibling or the container.
bool WatchKeyEnter(WatchWindow* window, const WatchTableState* table);
bool WatchKeyRight(WatchWindow* window, const WatchTableState* table);
bool WatchKeyLeft(WatchWindow* window, const WatchTableState* table);
// Deletes the selected watches (their engine watches too); true when one was deleted.
bool WatchKeyDelete(AppState* app, WatchWindow* window, const WatchTableState* table);
// Every row but the empty last one; the cursor goes to the nearest of them.
void WatchSelectAll(WatchWindow* window, const WatchTableState* table);
// Swaps the watch with its neighbour above (-1) or below (+1); false when there is none.
bool WatchMoveWatch(AppState* app, WatchWindow* window, i32 index, i32 direction);
// A left click on a row with Shift (range from the anchor) or Ctrl (toggle) or neither (that row).
// The cursor stays on a selected row: a Ctrl click that deselects it moves it to the nearest one.
void WatchClickSelect(WatchWindow* window, i32 row, u8 shift, u8 ctrl);

// Starts an inline edit; its text goes into g_WatchEditBuffer.
void WatchBeginExpressionEdit(WatchWindow* window, i32 index, u8 with_text);
// A value edit of the row; false when its value cannot be edited.
bool WatchBeginValueEdit(WatchWindow* window, const WatchRowInfo* info);
// A comment edit of the watch, its comment selected.
void WatchBeginCommentEdit(WatchWindow* window, i32 index);
// Ends the pending edit: commits it (unless cancelled) and clears it. A new watch typed on the empty
// last row moves the cursor down to the new empty row, and after Enter a new edit starts there.
void WatchFinishEdit(AppState* app, WatchWindow* window, u32 how);
// Pastes an expression onto the cursor's watch (or as a new watch on the empty row).
bool WatchPasteExpression(AppState* app, WatchWindow* window, const WatchTableState* table, const char* clipboard);
// Rewrites every selected watch's own row with the format specifier.
void WatchApplyFormat(AppState* app, WatchWindow* window, const char* specifier);
// What the menu offers of the selected row's own actions after the walk of the rows.
struct WatchRowMenuOffers {
    bool send_to_memory;
    bool break_on_change;
};
// Send to Memory Window and Break When Value Changes are offered only where they act: one row selected, the
// target stopped, and that row walked with a value that can act (not the empty last row, not a watch
// without a value or with an error).
WatchRowMenuOffers WatchRowMenuActions(const WatchWindow* window, const WatchDrawContext* context, bool stopped);
// "Send to Memory Window": the text becomes memory window 1's address expression, evaluated with force
// (the window goes to the address even when it is the one it had), and the window is shown and focused.
// Its options stay as the user set them. A text that does not fit the address field is not sent.
void WatchSendToMemoryWindow(AppState* app, const char* text);

// One item of the "Format As" menu.
struct WatchFormatItem {
    const char* label;      // a header ("Vector", "8-bit", ...) when specifier is null
    const char* specifier;
};
struct WatchFormatGroup {
    u32 bit;                // the capability bit that offers it
    u8 separator_before;
    const WatchFormatItem* items;
    u32 count;
};
// The groups in menu order.
const WatchFormatGroup* WatchFormatGroups(u32* count);

/*
 * Turns a watch window's keys, clicks and menu choices into changes of its WatchWindow. A
 * selection flag array, kept one byte per drawn table row by WatchSelectionSettle, holds the
 * selection, alongside cursor_row and anchor_row. The key handlers read a WatchTableState from the
 * last walk of the rows, move the cursor or selection, and may reorder or remove watches. Expand
 * and collapse only leave a tree_request. Edits are begun into g_WatchEditBuffer and pending_edit
 * and are ended by WatchFinishEdit, which commits them. Callers are expected to settle the
 * selection to the drawn row count before the key and click handlers index it.
 */
#include "ui/watch/watch_window_logic.h"

#include <stdlib.h>
#include <string.h>

#include "engine/interface/watch_interface.h"
#include "ui/memory/memory_editor.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_row_tree.h"

namespace {

// The selection array is one flag byte per table row, indexed by table row.
u8* Flags(WatchWindow* window) { return window->selection.data; }

// Rows outside the flag array, -1 included, read as unselected, so callers need not bound-check
// the cursor or anchor.
bool Selected(const WatchWindow* window, i32 row) {
    return row >= 0 && row < window->selection.count && window->selection.data[row];
}

void SetSelected(WatchWindow* window, i32 row, u8 on) {
    if (row >= 0 && row < window->selection.count) Flags(window)[row] = on;
}

// With a count of zero the data pointer may not have been allocated yet, so memset is skipped.
void ClearSelection(WatchWindow* window) {
    if (window->selection.count > 0) memset(window->selection.data, 0, static_cast<u64>(window->selection.count));
}

// Either order of bounds selects the same inclusive range, e.g. (5, 2) selects rows 2 to 5; rows
// outside the flag array are ignored by SetSelected.
void SelectRange(WatchWindow* window, i32 from, i32 to) {
    if (from > to) {
        i32 t = from;
        from = to;
        to = t;
    }
    for (i32 r = from; r <= to; r++) SetSelected(window, r, 1);
}

// The request names the watch by its id and the row within that watch, not by table row; on the
// empty last row (cursor_watch -1) nothing is requested.
void RequestTree(WatchWindow* window, const WatchTableState* table, u32 kind) {
    if (table->cursor_watch < 0 || table->cursor_watch >= window->entries.count) return;
    window->tree_request = WatchTreeRequest{kind, window->entries.data[table->cursor_watch].id, table->cursor_row};
}

void MoveCursor(WatchWindow* window, i32 row) {
    WatchSelectOnly(window, row);
    window->scroll_to_cursor = 1;
}

// Keys act on what is selected: a cursor left on a row that is no longer selected goes to the nearest
// selected row. With none selected it stays, and the next frame selects the empty last row.
void CursorToSelection(WatchWindow* window) {
    // Ties go to the lower row because only a strictly nearer row replaces the first one found:
    // with the cursor on 5 and rows 3 and 7 selected, the cursor goes to 3.
    i32 cursor = window->cursor_row;
    if (Selected(window, cursor)) return;
    i32 nearest = -1;
    for (i32 r = 0; r < window->selection.count; r++) {
        if (!window->selection.data[r]) continue;
        if (nearest < 0 || abs(r - cursor) < abs(nearest - cursor)) nearest = r;
    }
    if (nearest < 0) return;
    window->cursor_row = nearest;
    window->anchor_row = nearest;
}

// An inline edit belongs to the watch it was opened on: it is committed before that watch or its
// neighbour moves. False when the commit added or deleted a watch: the rows under the cursor are then
// not the ones the move was asked for, so nothing moves.
bool CommitEditBeforeMove(AppState* app, WatchWindow* window) {
    // Comparing the watch count before and after the commit is how an added or deleted watch is
    // detected.
    if (window->pending_edit.kind == kWatchEditNone) return true;
    i32 count = window->entries.count;
    WatchFinishEdit(app, window, kEditEndOther);
    return window->entries.count == count;
}

void SwapEntries(WatchEntry* a, WatchEntry* b) {
    // Watches hold no lock between frames, so their bytes can trade places.
    alignas(WatchEntry) u8 temporary[sizeof(WatchEntry)];
    memcpy(temporary, static_cast<void*>(a), sizeof(WatchEntry));
    memcpy(static_cast<void*>(a), static_cast<void*>(b), sizeof(WatchEntry));
    memcpy(static_cast<void*>(b), temporary, sizeof(WatchEntry));
}

// The same six characters as the C locale's isspace, without its dependence on the locale or on
// the sign of char.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Each item pairs a menu label with the specifier WatchFormatAsText appends; an item with a null
// specifier is a header line inside its group.
const WatchFormatItem kIntegerItems[] = {
    {"Binary", "b"}, {"Decimal", "d"}, {"Hexadecimal (lower)", "x"}, {"Hexadecimal (upper)", "X"}};
const WatchFormatItem kMessageItems[] = {{"HRESULT/Win32 message", "hr"}};
const WatchFormatItem kStringItems[] = {{"String View", "str"}, {"Wide String View", "wstr"}};
const WatchFormatItem kVectorItems[] = {
    {"Vector", nullptr}, {"Float", "ps"}, {"Double", "pd"},
    {"8-bit", nullptr}, {"signed", "epi8"}, {"unsigned", "epu8"}, {"unsigned (hex lower)", "epu8x"}, {"unsigned (hex upper)", "epu8X"},
    {"16-bit", nullptr}, {"signed", "epi16"}, {"unsigned", "epu16"}, {"unsigned (hex lower)", "epu16x"}, {"unsigned (hex upper)", "epu16X"},
    {"32-bit", nullptr}, {"signed", "epi32"}, {"unsigned", "epu32"}, {"unsigned (hex lower)", "epu32x"}, {"unsigned (hex upper)", "epu32X"},
    {"64-bit", nullptr}, {"signed", "epi64"}, {"unsigned", "epu64"}, {"unsigned (hex lower)", "epu64x"}, {"unsigned (hex upper)", "epu64X"},
};
const WatchFormatItem kMemoryItems[] = {
    {"Memory", nullptr}, {"Bytes w/ASCII", "db"}, {"Double-words w/ASCII", "dc"}, {"Double-words", "dd"}, {"Doubles", "dD"},
    {"Floats", "df"}, {"Quad-words", "dq"}, {"Words w/ASCII", "dW"}, {"Words", "dw"}, {"Binary w/bytes", "dyb"},
    {"Binary w/double-words", "dyd"},
};
const WatchFormatItem kMatrixItems[] = {
    {"Matrix", nullptr}, {"4x4 matrix", "mtx"}, {"4x3 matrix", "mtx4x3"}, {"3x4 matrix", "mtx3x4"}};

#define ITEMS(a) a, sizeof(a) / sizeof(a[0])
// Each group holds a capability bit, a flag for a separator before it, and its item array with its
// count.
const WatchFormatGroup kFormatGroups[] = {
    {1, 0, ITEMS(kIntegerItems)}, {2, 1, ITEMS(kMessageItems)}, {4, 1, ITEMS(kStringItems)},
    {32, 0, ITEMS(kVectorItems)}, {8, 0, ITEMS(kMemoryItems)}, {16, 0, ITEMS(kMatrixItems)},
};
#undef ITEMS

}  // namespace

bool WatchTypingKey(i32 vk) {
    // In the virtual-key space the digit and letter keys have the codes of their ASCII characters,
    // so these ranges cover the main keyboard's 36 typing keys.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return true;
    if (vk >= 0x60 && vk <= 0x69) return true;  // VK_NUMPAD0 to VK_NUMPAD9
    switch (vk) {
    case 0x6B: case 0x6A: case 0x6D: case 0x6F: case 0x6E:              // add, multiply, subtract, divide, decimal
    case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF: case 0xC0:  // OEM 1, plus, comma, minus, period, 2, 3
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:              // OEM 4 to 8
    case 0xE2:                                                          // OEM 102
        return true;
    default: return false;
    }
}

bool WatchPasteText(const char* clipboard, char out[kWatchEntryTextSize]) {
    // The output is emptied first, so every false return leaves an empty string.
    out[0] = 0;
    if (!clipboard) return false;
    while (IsSpace(*clipboard)) clipboard++;
    // The length limit is checked before the ';' cut: a text with no terminator within the buffer
    // size is refused even when a ';' would shorten it.
    u64 n = strnlen(clipboard, kWatchEntryTextSize);
    if (n >= kWatchEntryTextSize) return false;
    const char* semicolon = static_cast<const char*>(memchr(clipboard, ';', n));
    // For "  a+b; c" the spaces are skipped, the ';' is at 3, and the result is "a+b"; a text that
    // starts with ';' leaves nothing and gives false.
    if (semicolon) n = static_cast<u64>(semicolon - clipboard);
    if (n == 0) return false;
    memcpy(out, clipboard, n);
    out[n] = 0;
    return true;
}

bool WatchFormatAsText(const char* expression, const char* specifier, char out[kWatchEntryTextSize]) {
    // The last ',' that separates the expression from a format specifier: a ',' inside brackets,
    // braces (a column list) or quotes belongs to the expression.
    i64 cut = -1;
    i32 depth = 0;
    char quote = 0;
    u64 length = strlen(expression);
    for (u64 i = 0; i < length; i++) {
        char c = expression[i];
        if (quote) {
            // A backslash inside quotes skips the next character, so an escaped quote does not end
            // the string.
            if (c == '\\' && i + 1 < length) i++;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        else if (c == '(' || c == '[' || c == '{') depth++;
        else if ((c == ')' || c == ']' || c == '}') && depth > 0) depth--;
        else if (c == ',' && depth == 0) cut = static_cast<i64>(i);
    }
    // For "arr[i,j], x" with specifier "d", cut is 8 and the result is "arr[i,j], d"; for "f(a,
    // b)" there is no cut and the result is "f(a, b), d".
    u64 keep = cut >= 0 ? static_cast<u64>(cut) : length;
    u64 specifier_length = strlen(specifier);
    // The test counts the terminator too: keep plus ", " plus the specifier must stay below the
    // buffer size.
    if (keep + 2 + specifier_length >= kWatchEntryTextSize) return false;
    memcpy(out, expression, keep);
    memcpy(out + keep, ", ", 2);
    // Copying specifier_length + 1 bytes brings the specifier's terminator along.
    memcpy(out + keep + 2, specifier, specifier_length + 1);
    return true;
}

void WatchColumnWeights(u8 show_type, u8 show_comment, f32 out[4]) {
    out[0] = 0.25f;
    // The weights always sum to 1: both extra columns shown gives 0.25 + 0.55 + 0.1 + 0.1, one
    // gives 0.25 + 0.65 + 0.1, none gives 0.25 + 0.75.
    out[1] = show_type && show_comment ? 0.55f : (show_type || show_comment ? 0.65f : 0.75f);
    out[2] = show_type ? 0.1f : 0.0f;
    out[3] = show_comment ? 0.1f : 0.0f;
}

i32 WatchIndexOfTableRow(const WatchWindow* window, i32 table_row) {
    if (table_row < 0) return -1;
    for (i32 i = 0; i < window->entries.count; i++) {
        const WatchEntry& e = window->entries.data[i];
        // A watch covers the half-open range from first_table_row for table_rows rows, e.g. first
        // 3 and 4 rows cover rows 3 to 6. A watch with no rows never matches, nor does the empty
        // last row.
        if (static_cast<u32>(table_row) >= e.first_table_row && static_cast<u32>(table_row) < e.first_table_row + e.table_rows)
            return i;
    }
    return -1;
}

i32 WatchSelectedCount(const WatchWindow* window) {
    i32 n = 0;
    for (i32 r = 0; r < window->selection.count; r++) n += window->selection.data[r] ? 1 : 0;
    return n;
}

void WatchSelectOnly(WatchWindow* window, i32 row) {
    ClearSelection(window);
    SetSelected(window, row, 1);
    window->cursor_row = row;
    window->anchor_row = -1;
}

void WatchSelectionSettle(WatchWindow* window, i32 rows) {
    RowSelection* s = &window->selection;
    // Capacity grows in steps of kRowSelectionGrowStep. If realloc fails the function returns with
    // the old count, and rows past it read as unselected.
    if (rows > s->capacity) {
        i32 capacity = s->capacity;
        while (capacity < rows) capacity += kRowSelectionGrowStep;
        void* grown = realloc(s->data, static_cast<u64>(capacity));
        if (!grown) return;
        s->data = static_cast<u8*>(grown);
        // Only the newly grown bytes are zeroed here; the loop below also clears rows between the
        // old count and the new one that sat in old capacity.
        memset(s->data + s->capacity, 0, static_cast<u64>(capacity - s->capacity));
        s->capacity = capacity;
    }
    for (i32 r = s->count; r < rows; r++) s->data[r] = 0;
    s->count = rows;
    // With nothing selected the last row, the empty row for a new expression, becomes both the
    // selection and the cursor.
    if (rows > 0 && WatchSelectedCount(window) == 0) {
        s->data[rows - 1] = 1;
        window->cursor_row = rows - 1;
    }
    // With zero rows the cursor becomes -1.
    if (window->cursor_row >= rows) window->cursor_row = rows - 1;
}

bool WatchKeyUp(AppState* app, WatchWindow* window, const WatchTableState* table, u8 shift, u8 ctrl) {
    i32 cursor = window->cursor_row;
    if (cursor <= 0) return false;
    if (shift) {
        // Shift+Up shrinks the selection when the cursor is below the anchor and extends it
        // otherwise: with anchor 2 and cursor 4, row 4 is deselected and the cursor goes to 3.
        if (window->anchor_row < 0) window->anchor_row = cursor;
        if (cursor > window->anchor_row) SetSelected(window, cursor, 0);
        window->cursor_row = cursor - 1;
        SetSelected(window, cursor - 1, 1);
        window->scroll_to_cursor = 1;
        return true;
    }
    if (ctrl && WatchSelectedCount(window) == 1) {
        i32 watch = WatchIndexOfTableRow(window, cursor);
        // watch below 1 means the first watch or no watch (the empty row), which cannot move up.
        if (watch < 1) return false;
        // When the commit added or deleted a watch, the key still counts as handled, but nothing
        // moves.
        if (!CommitEditBeforeMove(app, window)) return true;
        i32 above = static_cast<i32>(window->entries.data[watch - 1].table_rows);
        if (!WatchMoveWatch(app, window, watch, -1)) return false;
        // Subtracting the rows of the watch above keeps the cursor on the same row of the moved
        // watch. With the watch above spanning 3 rows and the cursor on row 5, the cursor ends on
        // row 2.
        MoveCursor(window, cursor - above);
        return true;
    }
    MoveCursor(window, cursor - 1);
    return true;
}

bool WatchKeyDown(AppState* app, WatchWindow* window, const WatchTableState* table, u8 shift, u8 ctrl) {
    i32 cursor = window->cursor_row;
    // The last row is the empty row, so Down stops there.
    if (cursor >= table->rows - 1) return false;
    if (shift) {
        if (window->anchor_row < 0) window->anchor_row = cursor;
        if (cursor < window->anchor_row) SetSelected(window, cursor, 0);
        window->cursor_row = cursor + 1;
        SetSelected(window, cursor + 1, 1);
        window->scroll_to_cursor = 1;
        return true;
    }
    if (ctrl && WatchSelectedCount(window) == 1) {
        i32 watch = WatchIndexOfTableRow(window, cursor);
        // The last watch and the empty row (-1) have no watch below to swap with.
        if (watch < 0 || watch + 1 >= window->entries.count) return false;
        if (!CommitEditBeforeMove(app, window)) return true;
        i32 below = static_cast<i32>(window->entries.data[watch + 1].table_rows);
        if (!WatchMoveWatch(app, window, watch, 1)) return false;
        // Adding the rows of the watch below follows the moved watch: that watch now sits above
        // it.
        MoveCursor(window, cursor + below);
        return true;
    }
    MoveCursor(window, cursor + 1);
    return true;
}

bool WatchKeyHome(WatchWindow* window, const WatchTableState* table, u8 shift) {
    if (table->rows <= 0) return false;
    if (shift) {
        i32 anchor = window->anchor_row >= 0 ? window->anchor_row : window->cursor_row;
        ClearSelection(window);
        // The selection is replaced by rows 0 to the anchor, and the anchor is kept so a later
        // Shift move extends from the same place.
        SelectRange(window, 0, anchor);
        window->anchor_row = anchor;
        window->cursor_row = 0;
        window->scroll_to_cursor = 1;
        return true;
    }
    MoveCursor(window, 0);
    return true;
}

bool WatchKeyEnd(WatchWindow* window, const WatchTableState* table, u8 shift) {
    if (table->rows <= 0) return false;
    i32 last = table->rows - 1;
    if (shift) {
        i32 anchor = window->anchor_row >= 0 ? window->anchor_row : window->cursor_row;
        ClearSelection(window);
        SelectRange(window, anchor, last);
        window->anchor_row = anchor;
        window->cursor_row = last;
        window->scroll_to_cursor = 1;
        return true;
    }
    MoveCursor(window, last);
    return true;
}

bool WatchKeyPage(WatchWindow* window, const WatchTableState* table, u8 shift, i32 direction) {
    if (table->rows <= 0) return false;
    // A page step keeps one row of overlap with the previous page, e.g. page_rows 10 steps 9. With
    // page_rows 2 or fewer the step is 1.
    i32 step = table->page_rows > 2 ? table->page_rows - 1 : 1;
    i32 cursor = window->cursor_row;
    i32 target = cursor + direction * step;
    if (target < 0) target = 0;
    if (target > table->rows - 1) target = table->rows - 1;
    if (!shift) {
        MoveCursor(window, target);
        return true;
    }
    i32 anchor = window->anchor_row >= 0 ? window->anchor_row : cursor;
    if (direction < 0) {
        // Selected rows on the far side of the anchor are cleared before the range from the anchor
        // to the target is set.
        for (i32 r = anchor + 1; r < table->rows; r++) SetSelected(window, r, 0);
        SelectRange(window, target, anchor);
    } else {
        for (i32 r = 0; r < anchor; r++) SetSelected(window, r, 0);
        SelectRange(window, anchor, target);
    }
    window->anchor_row = anchor;
    window->cursor_row = target;
    window->scroll_to_cursor = 1;
    return true;
}

bool WatchKeyEnter(WatchWindow* window, const WatchTableState* table) {
    // Every path returns false: the cursor stays, and only tree_request changes.
    if (WatchSelectedCount(window) != 1 || table->cursor_watch < 0) return false;
    if (table->cursor_expand == kRowExpanded) RequestTree(window, table, kWatchTreeCollapse);
    else if (table->cursor_expand == kRowCollapsed) RequestTree(window, table, kWatchTreeExpand);
    return false;
}

bool WatchKeyRight(WatchWindow* window, const WatchTableState* table) {
    if (table->cursor_watch < 0) return false;
    if (table->cursor_expand == kRowCollapsed) {
        RequestTree(window, table, kWatchTreeExpand);
        return false;
    }
    i32 cursor = window->cursor_row;
    if (table->cursor_expand == kRowExpanded) {
        // On an expanded row the first child is the row right after it.
        MoveCursor(window, cursor + 1);
        return true;
    }
    const WatchEntry& entry = window->entries.data[table->cursor_watch];
    i32 next = static_cast<i32>(table->cursor_row) + 1;
    // Row 0 is the watch's own row, which has no sibling within the watch; the last row of the
    // watch has no next row.
    if (table->cursor_row == 0 || next >= static_cast<i32>(entry.table_rows)) return false;
    i32 here = WatchRowsVisibleToNode(&entry.row_tree, static_cast<i32>(table->cursor_row));
    // The next row is only a sibling when WatchRowsVisibleToNode gives it the same node as the
    // cursor row.
    if (here < 0 || here != WatchRowsVisibleToNode(&entry.row_tree, next)) return false;
    MoveCursor(window, cursor + 1);
    return true;
}

bool WatchKeyLeft(WatchWindow* window, const WatchTableState* table) {
    if (table->cursor_watch < 0) return false;
    if (table->cursor_expand == kRowExpanded) {
        RequestTree(window, table, kWatchTreeCollapse);
        return false;
    }
    if (table->cursor_row == 0) return false;
    const WatchEntry& entry = window->entries.data[table->cursor_watch];
    i32 container = WatchRowsVisibleToNode(&entry.row_tree, static_cast<i32>(table->cursor_row));
    if (container < 0) return false;
    // The node WatchRowsVisibleToNode gives holds the container's row within the watch, so the
    // table row is the watch's first table row plus that row.
    MoveCursor(window, static_cast<i32>(entry.first_table_row + entry.row_tree.nodes[container].row));
    return true;
}

bool WatchKeyDelete(AppState* app, WatchWindow* window, const WatchTableState* table) {
    i32 selected = WatchSelectedCount(window);
    if (selected == 1) {
        i32 cursor = window->cursor_row;
        i32 watch = WatchIndexOfTableRow(window, cursor);
        // A single delete only acts on a watch's own row; with a child row under the cursor
        // nothing is deleted.
        if (watch < 0 || window->entries.data[watch].first_table_row != static_cast<u32>(cursor)) return false;
        bool last = watch == window->entries.count - 1;
        WatchRemove(app, window, watch);
        // The cursor stays on its row, which now holds the next watch, unless the last watch went.
        // Then it steps up, except when that was the only watch: with watches on rows 0 to 2,
        // deleting row 2 puts the cursor on 1.
        MoveCursor(window, last && watch != 0 ? cursor - 1 : cursor);
        return true;
    }
    if (selected < 2) return false;
    i32 first_row = -1;
    bool any = false;
    for (i32 i = 0; i < window->entries.count; i++) {
        WatchEntry& e = window->entries.data[i];
        // A watch is deleted when its own first row is selected; selected child rows alone do not
        // delete it.
        e.marked = Selected(window, static_cast<i32>(e.first_table_row)) && e.table_rows > 0;
        if (e.marked && first_row < 0) first_row = static_cast<i32>(e.first_table_row);
        any = any || e.marked;
    }
    if (!any) return false;
    // The marked watches go from the last to the first, each with its engine watch.
    for (i32 i = window->entries.count - 1; i >= 0; i--)
        if (window->entries.data[i].marked) WatchRemove(app, window, i);
    // The cursor goes to the table row where the first deleted watch began.
    MoveCursor(window, first_row);
    return true;
}

void WatchSelectAll(WatchWindow* window, const WatchTableState* table) {
    ClearSelection(window);
    // rows - 2 leaves out the empty last row; with only that row, nothing is selected and
    // CursorToSelection leaves the cursor where it was.
    if (table->rows > 1) SelectRange(window, 0, table->rows - 2);
    CursorToSelection(window);
}

bool WatchMoveWatch(AppState* app, WatchWindow* window, i32 index, i32 direction) {
    i32 other = index + direction;
    if (index < 0 || index >= window->entries.count || other < 0 || other >= window->entries.count) return false;
    SwapEntries(&window->entries.data[index], &window->entries.data[other]);
    // The order of the watches is part of the session.
    app->modified = 1;
    return true;
}

void WatchClickSelect(WatchWindow* window, i32 row, u8 shift, u8 ctrl) {
    if (shift) {
        i32 anchor = window->anchor_row >= 0 ? window->anchor_row : window->cursor_row;
        ClearSelection(window);
        SelectRange(window, anchor, row);
        window->anchor_row = anchor;
        window->cursor_row = row;
        return;
    }
    if (ctrl) {
        // A Ctrl click toggles only its row and makes it the anchor for a later Shift click; if
        // the row was deselected, CursorToSelection moves the cursor to the nearest selected row.
        SetSelected(window, row, Selected(window, row) ? 0 : 1);
        window->cursor_row = row;
        window->anchor_row = row;
        CursorToSelection(window);
        return;
    }
    WatchSelectOnly(window, row);
}

void WatchBeginExpressionEdit(WatchWindow* window, i32 index, u8 with_text) {
    g_WatchEditBuffer[0] = 0;
    // An index equal to the watch count means the empty last row, so no text is copied and the
    // field starts empty.
    if (with_text && index >= 0 && index < window->entries.count)
        memcpy(g_WatchEditBuffer, window->entries.data[index].expression, kWatchEntryTextSize);
    // The edit is reset first so no field of an earlier edit carries over; select-all is only
    // asked for when there is text to replace.
    window->pending_edit = WatchEdit{};
    window->pending_edit.kind = kWatchEditExpression;
    window->pending_edit.start_flags = kWatchEditStartFocus | (with_text ? kWatchEditStartSelectAll : 0);
    window->pending_edit.target.entry_index = index;
    window->scroll_to_cursor = 1;
}

bool WatchBeginValueEdit(WatchWindow* window, const WatchRowInfo* info) {
    WatchEditStart start;
    if (!WatchValueEditStart(info, &start)) return false;
    memcpy(g_WatchEditBuffer, start.text, sizeof(start.text));
    window->pending_edit = WatchEdit{};
    window->pending_edit.kind = kWatchEditValue;
    window->pending_edit.start_flags = kWatchEditStartFocus | kWatchEditStartSelectAll;
    // The address and bit position come from the row's info at the start, so the commit acts on
    // the place that was shown when the edit began.
    window->pending_edit.target.target_address = info->address;
    window->pending_edit.basic_type = start.basic_type;
    window->pending_edit.bit_width = info->bit_width;
    window->pending_edit.bit_offset = info->bit_offset;
    window->pending_edit.is_bitfield = start.is_bitfield;
    window->scroll_to_cursor = 1;
    return true;
}

void WatchBeginCommentEdit(WatchWindow* window, i32 index) {
    g_WatchEditBuffer[0] = 0;
    if (index >= 0 && index < window->entries.count)
        memcpy(g_WatchEditBuffer, window->entries.data[index].comment, kWatchEntryTextSize);
    window->pending_edit = WatchEdit{};
    window->pending_edit.kind = kWatchEditComment;
    window->pending_edit.start_flags = kWatchEditStartFocus | kWatchEditStartSelectAll;
    window->pending_edit.target.entry_index = index;
    window->scroll_to_cursor = 1;
}

void WatchFinishEdit(AppState* app, WatchWindow* window, u32 how) {
    // The edit is taken out of the window before anything else, so pending_edit is empty after
    // every path; a cancelled or absent edit is just dropped.
    WatchEdit edit = window->pending_edit;
    window->pending_edit = WatchEdit{};
    if (edit.kind == kWatchEditNone || how == kEditEndCancel) return;
    i32 count_before = window->entries.count;
    WatchCommitEdit(app, window, &edit);
    // A new watch is recognised only as an expression edit after which the watch count grew, which
    // is what typing on the empty row does.
    bool added = edit.kind == kWatchEditExpression && window->entries.count > count_before;
    if (!added || (how != kEditEndEnter && how != kEditEndDownKey)) return;
    // Watches can be typed one after another: the cursor follows to the new empty row.
    i32 row = window->cursor_row + 1;
    // The flags are first grown to cover row, so selecting the new empty row works before the next
    // frame settles the selection.
    WatchSelectionSettle(window, row + 1);
    WatchSelectOnly(window, row);
    window->scroll_to_cursor = 1;
    // The new edit targets index entries.count, the new empty row, with an empty field; the Down
    // key only moves there.
    if (how == kEditEndEnter) WatchBeginExpressionEdit(window, window->entries.count, 0);
}

bool WatchPasteExpression(AppState* app, WatchWindow* window, const WatchTableState* table, const char* clipboard) {
    char text[kWatchEntryTextSize];
    if (!WatchPasteText(clipboard, text)) return false;
    // On the empty row (cursor_watch -1) the index is the watch count, so the paste adds a new
    // watch.
    i32 index = table->cursor_watch >= 0 ? table->cursor_watch : window->entries.count;
    return WatchSetExpression(app, window, index, text, static_cast<u32>(strlen(text))) == 0;
}

void WatchApplyFormat(AppState* app, WatchWindow* window, const char* specifier) {
    for (i32 i = 0; i < window->entries.count; i++) {
        WatchEntry* e = &window->entries.data[i];
        // Watches with no rows, and watches whose own row is not selected, keep their expressions.
        if (e->table_rows == 0 || !Selected(window, static_cast<i32>(e->first_table_row))) continue;
        char text[kWatchEntryTextSize];
        // A watch whose formatted text would not fit is skipped without notice.
        if (!WatchFormatAsText(e->expression, specifier, text)) continue;
        WatchSetExpression(app, window, i, text, static_cast<u32>(strlen(text)));
    }
}

WatchRowMenuOffers WatchRowMenuActions(const WatchWindow* window, const WatchDrawContext* context, bool stopped) {
    // action_rows_walked must be exactly 1: the walk found the one selected row with a value that
    // can act.
    bool one = WatchSelectedCount(window) == 1 && context->action_rows_walked == 1 && stopped;
    return WatchRowMenuOffers{one && context->send_allowed != 0, one && context->break_allowed != 0};
}

void WatchSendToMemoryWindow(AppState* app, const char* text) {
    // Memory window 1 is the first element of app->memory_windows.
    MemoryWindow* memory = &app->memory_windows[0];
    u64 n = strlen(text);
    if (n >= kMemoryExpressionSize) return;
    // n + 1 bytes copy the terminator; the earlier test keeps them within kMemoryExpressionSize.
    memcpy(memory->expression, text, n + 1);
    MemoryWindowEvaluateAddress(app, memory, true);
    memory->ShowWnd = 1;
    memory->focus_request = 1;
}

const WatchFormatGroup* WatchFormatGroups(u32* count) {
    *count = sizeof(kFormatGroups) / sizeof(kFormatGroups[0]);
    return kFormatGroups;
}

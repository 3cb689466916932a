/*
 * Turns one frame's mouse and keys over a list window's table into selection changes.
 * ListTableBegin records where the rows start and which row is current. ListTableRowBegin and
 * ListTableRowEnd then measure each drawn row, find the one under the mouse and, when asked,
 * scroll the current row into view. ListWindowInput, called after the rows and before EndTable,
 * uses what they found to apply clicks and keys through the selection functions. When the current
 * row changes it sets the window's scroll request, which the next frame's drawing of that row
 * serves.
 */
#include "ui/tool_windows/list_window_input.h"
#include "ui/areas/area_host.h"

#include <windows.h>

#include "imgui_internal.h"

// Each test compares the whole modifier set, so Ctrl+Shift matches none of the four.
bool KeyModsNone() { return ImGui::GetIO().KeyMods == ImGuiKeyModFlags_None; }
bool KeyModsShiftOnly() { return ImGui::GetIO().KeyMods == ImGuiKeyModFlags_Shift; }
bool KeyModsCtrlOnly() { return ImGui::GetIO().KeyMods == ImGuiKeyModFlags_Ctrl; }
bool KeyModsAltOnly() { return ImGui::GetIO().KeyMods == ImGuiKeyModFlags_Alt; }

void ListTableBegin(ListTableTracker* tracker, ListRowState* state, u8* scroll_request) {
    ImGuiTable* table = ImGui::GetCurrentTable();
    tracker->table = table;
    tracker->scroll_request = scroll_request;
    // Without a table, ListTableRowEnd returns at once, so no row is found under the mouse and
    // nothing scrolls.
    tracker->rows_top = table ? table->InnerClipRect.Min.y + table->LastFirstRowHeight : 0.0f;
    tracker->row = -1;
    tracker->row_top = 0.0f;
    tracker->window_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) ? 1 : 0;
    tracker->hovered_row = -1;
    tracker->current_row = state->current_row;
    tracker->current_height = 0.0f;
}

void ListTableRowBegin(ListTableTracker* tracker, i32 row) {
    tracker->row = row;
    tracker->row_top = tracker->table ? tracker->table->RowPosY1 : ImGui::GetCursorScreenPos().y;
}

void ListTableRowEnd(ListTableTracker* tracker) {
    ImGuiTable* table = tracker->table;
    if (!table || tracker->row < 0) return;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The row reaches down to the larger of its deepest cell content plus padding and the table's
    // row bottom, so a tall cell is measured in full.
    f32 bottom = window->DC.CursorMaxPos.y + table->CellPaddingY;
    if (bottom < table->RowPosY2) bottom = table->RowPosY2;
    f32 top = tracker->row_top;
    ImVec2 mouse = ImGui::GetIO().MousePos;
    // The mouse must be inside the work area across, inside the row down, and below the header, so
    // the frozen header never counts as a row.
    if (tracker->window_hovered && mouse.x >= table->WorkRect.Min.x && mouse.x < table->WorkRect.Max.x && mouse.y >= top && mouse.y < bottom &&
        mouse.y >= tracker->rows_top)
        tracker->hovered_row = tracker->row;
    if (tracker->row != tracker->current_row) return;
    tracker->current_height = bottom - top;
    if (!tracker->scroll_request || !*tracker->scroll_request) return;
    // The current row changed last frame: bring it into the rows area.
    *tracker->scroll_request = 0;
    f32 scroll = ImGui::GetScrollY();
    // Example: a row starting 10 px above the rows' top scrolls up by 10; a row ending 15 px past
    // the clip bottom scrolls down by 15. A row already in view does not move.
    if (top < tracker->rows_top) ImGui::SetScrollY(scroll + (top - tracker->rows_top));
    else if (bottom > table->InnerClipRect.Max.y) ImGui::SetScrollY(scroll + (bottom - table->InnerClipRect.Max.y));
}

static bool Pressed(int virtual_key) { return ImGui::IsKeyPressed(virtual_key); }

ListInput ListWindowInput(ListTableTracker* tracker, ListRowState* state, const ListRows* rows, u8* focus_request) {
    ListInput input = {false, false, -1, false};
    bool menu_opened = ImGui::IsMouseReleased(ImGuiMouseButton_Right) && ImGui::IsWindowHovered();
    ImGuiIO& io = ImGui::GetIO();
    ImGuiTable* table = tracker->table;
    i32 previous_current = state->current_row;
    bool column_hovered = false;
    if (table) {
        int column = ImGui::TableGetHoveredColumn();
        column_hovered = column >= 0 && column < table->ColumnsCount;
    }
    input.focused = DebuggerWindowFocused();
    if (!input.focused) {
        // A press on the table brings the window forward and acts in the same frame.
        if (!column_hovered || !(ImGui::IsMouseDown(ImGuiMouseButton_Left) || ImGui::IsMouseDown(ImGuiMouseButton_Right)))
            return input;
        if (focus_request) *focus_request = 1;
    }
    // Only a mouse below the header can name a row; above it, hovered is -1 whatever the tracker
    // found.
    bool in_rows = io.MousePos.y >= tracker->rows_top;
    i32 hovered = in_rows ? tracker->hovered_row : -1;
    if (hovered >= 0 && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !io.KeyShift) input.double_clicked = hovered;
    // The right click is applied before the keys and the left click, so the menu opened this frame
    // acts on the row it selected.
    if (hovered >= 0 && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !io.KeyShift)
        ListSelectionRightClick(state, rows, hovered);

    // Any open popup, the context menu included, mutes the window's keys.
    bool no_popup = !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    input.keys = input.focused && no_popup;
    if (input.keys) {
        if (KeyModsCtrlOnly() && Pressed('C')) input.copy = true;
        bool shift = KeyModsShiftOnly();
        // A page: the rows the view shows above the current row's height.
        i32 page = 1;
        if (tracker->current_height > 0.0f) {
            // Example: 400 for the content bottom plus scroll, with a current row 20 px tall,
            // gives pages of 20 rows. Less than one row still gives a page of 1.
            f32 rows_in_view = (ImGui::GetWindowContentRegionMax().y + ImGui::GetScrollY()) / tracker->current_height;
            page = rows_in_view >= 1.0f ? static_cast<i32>(rows_in_view) : 1;
        }
        // The move keys act only without Ctrl and Alt; with Shift alone held, each one extends a
        // range from the anchor.
        if (!io.KeyCtrl && !io.KeyAlt) {
            if (Pressed(VK_UP)) ListSelectionKey(state, rows, kListKeyUp, shift, page);
            if (Pressed(VK_DOWN)) ListSelectionKey(state, rows, kListKeyDown, shift, page);
            if (Pressed(VK_HOME)) ListSelectionKey(state, rows, kListKeyHome, shift, page);
            if (Pressed(VK_END)) ListSelectionKey(state, rows, kListKeyEnd, shift, page);
            if (Pressed(VK_PRIOR)) ListSelectionKey(state, rows, kListKeyPageUp, shift, page);
            if (Pressed(VK_NEXT)) ListSelectionKey(state, rows, kListKeyPageDown, shift, page);
        }
        // Select All ignores Shift and needs exactly Ctrl.
        if (KeyModsCtrlOnly() && Pressed('A')) ListSelectionKey(state, rows, kListKeySelectAll, false, page);
    }

    // A left press selects only inside the rows, only over the table's window, and never in the
    // frame a right release opens the menu.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && in_rows && !menu_opened && table && tracker->window_hovered) {
        ImGuiContext& g = *GImGui;
        ImGuiWindow* inner = table->InnerWindow;
        // A press on either scrollbar of the table's inner window scrolls the table and selects
        // nothing.
        bool on_scrollbar = g.HoveredId != 0 && (g.HoveredId == ImGui::GetWindowScrollbarID(inner, ImGuiAxis_X) ||
                                                 g.HoveredId == ImGui::GetWindowScrollbarID(inner, ImGuiAxis_Y));
        if (!on_scrollbar) {
            if (hovered < 0) {
                // A press under the last row but inside a column keeps just the current row
                // selected.
                if (column_hovered) ListSelectionCurrentOnly(state, rows);
            } else if (KeyModsShiftOnly()) {
                ListSelectionClick(state, rows, hovered, kListClickShift);
            } else if (KeyModsCtrlOnly()) {
                ListSelectionClick(state, rows, hovered, kListClickCtrl);
            } else {
                ListSelectionClick(state, rows, hovered, kListClickPlain);
            }
        }
    }
    // The request is served when the next frame draws the new current row in ListTableRowEnd.
    if (state->current_row != previous_current && tracker->scroll_request) *tracker->scroll_request = 1;
    return input;
}

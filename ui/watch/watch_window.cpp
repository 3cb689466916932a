// A watch window: its table, the empty row for a new expression, the keys and clicks, the inline
// edit, the "watch-wnd" menu and the one-frame actions of the rows.
#include "ui/watch/watch_window.h"
#include "ui/areas/area_host.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "engine/interface/watch_interface.h"
#include "imgui_internal.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "ui/common/window_decorations.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_window_logic.h"

namespace {

// Each flag is true only for its own modifier held with no other, so a chord such as Shift+Ctrl
// sets all four false and matches none of the m.none, m.shift or m.ctrl tests in HandleKeys.
struct Modifiers {
    bool none, shift, ctrl, alt;
};

// Shift, Ctrl and Alt count only when held alone.
Modifiers ModifiersHeld() {
    const ImGuiIO& io = ImGui::GetIO();
    return Modifiers{!io.KeyShift && !io.KeyCtrl && !io.KeyAlt, io.KeyShift && !io.KeyCtrl && !io.KeyAlt,
                     io.KeyCtrl && !io.KeyShift && !io.KeyAlt, io.KeyAlt && !io.KeyShift && !io.KeyCtrl};
}

bool Pressed(int virtual_key) { return ImGui::IsKeyPressed(virtual_key); }

// Finds the window's slot by comparing addresses with the app's watch windows. It returns -1 when
// the window is not one of them, and DrawWatchWindow then leaves app->focused_window alone.
i32 WindowIndex(const AppState* app, const WatchWindow* window) {
    for (u32 i = 0; i < kWatchWindowCount; i++)
        if (&app->watch_windows[i] == window) return static_cast<i32>(i);
    return -1;
}

// The empty row that takes a new expression.
void DrawEmptyRow(WatchDrawContext* context, WatchWindow* window) {
    // A null entry lets the drawer skip the pop-out button and the waiting check. A watch index
    // equal to entries.count marks the row as past the list, so HandleMouse's "watch <
    // entries.count" tests fail for it and a double click on its name starts a new expression.
    context->entry = nullptr;
    context->watch_index = static_cast<u32>(window->entries.count);
    WatchTableNextRow(context, 0, kRowLeaf);
    WatchRowOutput row{};
    // Read after WatchTableNextRow, so this is the empty row's own table row. It is the last one,
    // which is why HandleMouse treats table->rows - 1 as this row.
    row.table_row = context->table_row_counter;
    row.is_root = 1;
    row.name = "";
    row.value = TextSpan{"", 0};
    row.type = TextSpan{"", 0};
    row.comment = "";
    row.info = &context->info;
    // The selection may be shorter than the rows, for example when the empty row is new. The
    // bounds check makes such a row count as unselected.
    row.selected = context->selection && row.table_row < context->selection->count && context->selection->data[row.table_row];
    if (context->drawer && context->drawer->draw_row) context->drawer->draw_row(context, &row);
}

// The characters typed this frame, which start a new expression.
void SeedEditWithTypedText() {
    const ImGuiIO& io = ImGui::GetIO();
    // Appends to whatever the edit buffer already holds and does not replace it.
    u64 length = strlen(g_WatchEditBuffer);
    for (int i = 0; i < io.InputQueueCharacters.Size; i++) {
        ImWchar c = io.InputQueueCharacters[i];
        char utf8[8] = {};
        ImTextCharToUtf8(utf8, c);
        int n = static_cast<int>(strlen(utf8));
        // Control characters (below 32) are dropped. A character whose UTF-8 bytes would not leave
        // room for the closing zero is skipped, not cut. With a 13-byte buffer holding 10 bytes, a
        // 3-byte character gives 13 >= 13 and is skipped, while a 2-byte one fits and leaves byte
        // 12 for the terminator.
        if (c < 32 || length + static_cast<u64>(n) >= kWatchEditBufferSize) continue;
        memcpy(g_WatchEditBuffer + length, utf8, static_cast<u64>(n));
        length += static_cast<u64>(n);
    }
    g_WatchEditBuffer[length] = 0;
}

void BreakWhenValueChanges(AppState* app, const char* text, u64 size) {
    // A data breakpoint is set only while the target is stopped; otherwise the request is dropped.
    // On success the breakpoints window is shown and asked for focus.
    if (!DebugIsStopped(app)) return;
    BreakpointAddProcessorChecked(app, text, static_cast<u32>(size), 0, nullptr);
    app->breakpoints_window_shown = 1;
    app->breakpoints_window_focus_request = 1;
}

// The actions that the rows of this frame asked for, after the walk (adding watches moves the list).
void ApplyRowActions(AppState* app, WatchWindow* window, WatchAddedPaths* added, const WatchRowAction* send,
                     const WatchRowAction* set_break) {
    // Each path goes to the current end of the list, and entries.count grows with each call, so
    // added watches keep the order in which the rows asked for them.
    for (u32 i = 0; i < added->count; i++)
        WatchSetExpression(app, window, window->entries.count, added->paths[i], static_cast<u32>(strlen(added->paths[i])));
    // The deferred list is freed and reset so that the next frame's walk starts from an empty
    // list.
    free(added->paths);
    *added = WatchAddedPaths{};
    if (send->set) WatchSendToMemoryWindow(app, send->path);
    if (set_break->set) BreakWhenValueChanges(app, set_break->path, set_break->size);
}

void DrawFormatMenu(AppState* app, WatchWindow* window, u32 mask) {
    u32 count = 0;
    const WatchFormatGroup* groups = WatchFormatGroups(&count);
    for (u32 g = 0; g < count; g++) {
        // Only groups whose bit is in the mask of the selected rows are offered.
        if (!(mask & groups[g].bit)) continue;
        if (groups[g].separator_before) ImGui::Separator();
        for (u32 i = 0; i < groups[g].count; i++) {
            const WatchFormatItem& item = groups[g].items[i];
            // An item without a specifier is a heading: it is shown as disabled text and cannot be
            // picked.
            if (!item.specifier) {
                ImGui::TextDisabled("%s", item.label);
                continue;
            }
            if (ImGui::MenuItem(item.label, item.specifier)) WatchApplyFormat(app, window, item.specifier);
        }
    }
}

void DrawContextMenu(AppState* app, WatchWindow* window, const WatchDrawContext* context, const WatchTableState* table) {
    // The popup is opened by a right-button release in DrawWatchWindow under this same id. Nothing
    // is drawn when it is closed.
    if (!ImGui::BeginPopupEx(context->menu_id, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_Popup))
        return;
    i32 selected = WatchSelectedCount(window);
    bool one = selected == 1;
    bool any = selected > 0;
    bool stopped = DebugIsStopped(app);
    // The watch under the cursor row. Move Up needs it at 1 or more. Move Down needs it in range
    // with one after it, so a negative value or the last watch disables that item.
    i32 watch = WatchIndexOfTableRow(window, window->cursor_row);
    bool hex = window->Hexadecimal != 0;
    if (ImGui::MenuItem("Hexadecimal Display", nullptr, hex)) window->Hexadecimal = hex ? 0 : 1;
    bool column_major = window->ColumnMaj != 0;
    if (ImGui::MenuItem("Column Major Display", nullptr, column_major)) window->ColumnMaj = column_major ? 0 : 1;
    ImGui::Separator();
    // These items only set one-frame requests. The next DrawWatchWindow moves them into the walk's
    // context and clears them.
    if (ImGui::MenuItem("Add Watch", nullptr, false, any)) window->action_requests[kWatchActionAddWatch] = 1;
    if (ImGui::MenuItem("Copy", "Ctrl+C", false, any)) window->action_requests[kWatchActionCopy] = 1;
    if (ImGui::MenuItem("Copy Value", nullptr, false, any)) window->action_requests[kWatchActionCopyValue] = 1;
    if (ImGui::BeginMenu("Format As", context->format_mask != 0)) {
        DrawFormatMenu(app, window, context->format_mask);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    WatchRowMenuOffers offers = WatchRowMenuActions(window, context, stopped);
    if (ImGui::MenuItem("Send to Memory Window", nullptr, false, offers.send_to_memory))
        window->action_requests[kWatchActionSendToMemoryWindow] = 1;
    if (ImGui::MenuItem("Break When Value Changes", nullptr, false, offers.break_on_change))
        window->action_requests[kWatchActionBreakWhenValueChanges] = 1;
    if (ImGui::MenuItem("Move Up", "Ctrl+Up", false, one && watch >= 1)) WatchKeyUp(app, window, table, 0, 1);
    if (ImGui::MenuItem("Move Down", "Ctrl+Down", false, one && watch >= 0 && watch + 1 < window->entries.count))
        WatchKeyDown(app, window, table, 0, 1);
    ImGui::Separator();
    // Name and Value are always checked and disabled: those two columns cannot be hidden.
    ImGui::MenuItem("Name", nullptr, true, false);
    ImGui::MenuItem("Value", nullptr, true, false);
    bool show_type = window->ShowType != 0;
    if (ImGui::MenuItem("Type", nullptr, show_type)) window->ShowType = show_type ? 0 : 1;
    bool show_comment = window->ShowComment != 0;
    if (ImGui::MenuItem("Comment", nullptr, show_comment)) window->ShowComment = show_comment ? 0 : 1;
    ImGui::EndPopup();
}

// Keys of a focused window. Returns how a pending edit ends because of them (kEditEndCancel when it
// goes on).
u32 HandleKeys(AppState* app, WatchWindow* window, const WatchTableState* table, WatchDrawContext* context, u8* pasted) {
    Modifiers m = ModifiersHeld();
    bool editing = window->pending_edit.kind != kWatchEditNone;
    i32 selected = WatchSelectedCount(window);
    // A negative cursor_watch means the cursor is on the empty row, because DrawWatchWindow sets
    // -1 when the cursor's watch index is past the list.
    i32 cursor_watch = table->cursor_watch;
    bool on_root_or_empty = cursor_watch < 0 ||
                            (cursor_watch < window->entries.count &&
                             window->entries.data[cursor_watch].first_table_row == static_cast<u32>(window->cursor_row));
    // Starting an edit needs exactly one selected row at the root of a watch or on the empty row.
    // On the empty row the index is entries.count, a new watch.
    if (!editing && selected == 1 && on_root_or_empty && !context->tooltip) {
        i32 index = cursor_watch >= 0 ? cursor_watch : window->entries.count;
        if (Pressed(VK_F2) || (m.shift && Pressed(VK_RETURN))) {
            // F2 or Shift+Enter edits the existing text (third argument 1). Typing below passes 0
            // and fills the buffer with the typed characters instead.
            WatchBeginExpressionEdit(window, index, 1);
            return kEditEndCancel;
        }
        if (m.ctrl && Pressed('V')) {
            *pasted = 1;
            WatchPasteExpression(app, window, table, ImGui::GetClipboardText());
            return kEditEndCancel;
        }
        // Scans every virtual key for a typing key pressed this frame. The first one starts the
        // edit, and SeedEditWithTypedText then takes all characters queued in this frame, not only
        // that key's character.
        for (int vk = 0; vk < 256; vk++) {
            if (!WatchTypingKey(vk) || !Pressed(vk)) continue;
            bool letter = vk >= 'A' && vk <= 'Z';
            // Ctrl or Alt with a letter is left to the shortcuts below, such as Ctrl+A and Ctrl+C.
            if (letter && (ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeyAlt)) continue;
            WatchBeginExpressionEdit(window, index, 0);
            SeedEditWithTypedText();
            return kEditEndCancel;
        }
    }
    if (Pressed(VK_UP) && (m.none || m.shift || m.ctrl)) {
        // Moving the cursor up ends a pending edit as kEditEndOther. When the cursor cannot move,
        // the edit goes on.
        if (WatchKeyUp(app, window, table, m.shift, m.ctrl)) return kEditEndOther;
    }
    if (Pressed(VK_DOWN) && (m.none || m.shift || m.ctrl)) {
        // On the empty last row the cursor cannot move, but a typed watch is committed and the
        // cursor follows it to the new empty row.
        if (WatchKeyDown(app, window, table, m.shift, m.ctrl) || editing) return kEditEndDownKey;
    }
    // While editing, the keys below belong to the text field, so they do not move the cursor or
    // delete rows.
    if (editing) return kEditEndCancel;
    if (Pressed(VK_HOME)) WatchKeyHome(window, table, m.shift);
    if (Pressed(VK_END)) WatchKeyEnd(window, table, m.shift);
    if (Pressed(VK_PRIOR)) WatchKeyPage(window, table, m.shift, -1);
    if (Pressed(VK_NEXT)) WatchKeyPage(window, table, m.shift, 1);
    if (m.none && Pressed(VK_RETURN)) WatchKeyEnter(window, table);
    if (m.none && Pressed(VK_RIGHT)) WatchKeyRight(window, table);
    if (m.none && Pressed(VK_LEFT)) WatchKeyLeft(window, table);
    if (Pressed(VK_DELETE)) WatchKeyDelete(app, window, table);
    if (m.ctrl && Pressed('A')) WatchSelectAll(window, table);
    if (m.ctrl && Pressed('C')) window->action_requests[kWatchActionCopy] = 1;
    return kEditEndCancel;
}

// Double clicks, right clicks and single clicks on the rows.
bool HandleMouse(AppState* app, WatchWindow* window, WatchDrawContext* context, const WatchTableState* table,
                 const WatchDrawerState* drawer) {
    const ImGuiIO& io = ImGui::GetIO();
    // Clicks above the first row's top fall on the frozen header and are ignored.
    bool below_first = io.MousePos.y >= context->first_row_y;
    // A glyph's button takes the click as it is drawn: the row's click still counts.
    bool over_table = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    i32 hovered = context->hovered_table_row;
    bool moved = false;
    // A click inside the inline edit field is the field's own and neither selects rows nor commits
    // the edit.
    if (!over_table || !below_first || drawer->edit_hovered) return false;
    // The tool-tip's rows are not edited in place.
    if (ImGui::IsMouseDoubleClicked(0) && !io.KeyShift && hovered >= 0 && !context->tooltip) {
        // The last table row is the empty row, so its watch index is entries.count. Hovered row 0
        // of a watch is its root.
        i32 watch = hovered == table->rows - 1 ? window->entries.count : static_cast<i32>(context->hovered_watch_index);
        bool root = context->hovered_row == 0;
        WatchSelectOnly(window, hovered);
        // The name and comment edits apply only to a root row, and the comment edit only to an
        // existing watch. The value edit takes the hovered row's edit information from the walk.
        if (context->hovered_row_part == kRowPartName && root) WatchBeginExpressionEdit(window, watch, 1);
        else if (context->hovered_row_part == kRowPartValue) WatchBeginValueEdit(window, &context->hovered_info);
        else if (context->hovered_row_part == kRowPartComment && root && watch < window->entries.count)
            WatchBeginCommentEdit(window, watch);
        return true;
    }
    if (ImGui::IsMouseClicked(1) && !io.KeyShift && hovered >= 0) {
        // A right click on a row that is already selected keeps a multiple selection for the
        // context menu. Only an unselected row replaces it, and that counts as a click.
        bool selected = hovered < window->selection.count && window->selection.data[hovered];
        if (!selected) {
            WatchSelectOnly(window, hovered);
            moved = true;
        }
    }
    if (ImGui::IsMouseClicked(0)) {
        // A column border being dragged is the table's own business.
        ImGuiID active = ImGui::GetActiveID();
        ImGuiTable* t = ImGui::GetCurrentTable();
        if (t && active) {
            // Returns without touching the selection when the active item is one of the table's
            // column resize handles.
            for (int c = 0; c < t->ColumnsCount; c++)
                if (active == ImGui::TableGetColumnResizeID(t, c)) return moved;
        }
        Modifiers m = ModifiersHeld();
        // A click below all rows selects the empty row.
        if (hovered < 0) {
            WatchSelectOnly(window, table->rows - 1);
            return true;
        }
        if (m.shift || m.ctrl) {
            WatchClickSelect(window, hovered, m.shift, m.ctrl);
            return true;
        }
        u32 part = context->hovered_row_part;
        i32 watch = static_cast<i32>(context->hovered_watch_index);
        if (watch < window->entries.count) {
            WatchEntry* entry = &window->entries.data[watch];
            // Alt+click on a glyph only selects. The expand or collapse is recorded as a request
            // with the entry id and row, and is carried out outside this function.
            if ((part == kRowPartExpandGlyph || part == kRowPartCollapseGlyph) && !io.KeyAlt)
                window->tree_request = WatchTreeRequest{part == kRowPartExpandGlyph ? kWatchTreeExpand : kWatchTreeCollapse,
                                                        entry->id, context->hovered_row};
            else if (part == kRowPartFreezeToggle && app->engine && entry->engine_watch)
                engine_toggle_watch_frozen(app->engine, entry->engine_watch);
        }
        // A plain click always ends with the clicked row as the only selection. This includes
        // clicks on a glyph or the freeze toggle.
        WatchSelectOnly(window, hovered);
        return true;
    }
    return moved;
}

}  // namespace

void DrawWatchWindow(WatchWindowDrawResult* out, AppState* app, WatchWindow* window, u8 tooltip) {
    *out = WatchWindowDrawResult{};
    // A request set by a click in an unfocused window in the last frame gives the window focus
    // before it begins.
    if (window->focus_request) {
        ImGui::SetNextWindowFocus();
        window->focus_request = 0;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGuiWindowFlags flags = tooltip ? ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavInputs |
                                           ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_Tooltip
                                     : ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
                                           ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoTabTooltip;
    bool shown = window->ShowWnd != 0;
    // As a tooltip the window floats; otherwise it is a tab of its area.
    bool open = tooltip ? ImGui::Begin(window->title, nullptr, flags) : AreaWindowBegin(window->title, &shown, flags);
    ImGui::PopStyleVar();
    // The area window's close button clears shown, and the result is stored back so the window
    // stays hidden.
    if (!tooltip) window->ShowWnd = shown ? 1 : 0;
    // Begin and End must pair even when the window is collapsed or hidden, so each kind ends here
    // before returning.
    if (!open) {
        if (tooltip) ImGui::End();
        else AreaWindowEnd();
        return;
    }
    // Right after its begin the current window is the watch window's page (or the floating window). Its
    // popups do not count: opening the context menu takes the focus and commits a pending edit.
    bool focused = !tooltip && ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows | ImGuiFocusedFlags_NoPopupHierarchy);
    i32 index = WindowIndex(app, window);
    if (focused) DrawWindowFocusOverlay(app->settings);
    if (focused && index >= 0) app->focused_window = kFocusedWatchFirst + static_cast<u32>(index);
    // Disabled items (a running target, rows waiting for their result) at half the style's alpha.
    ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 0.5f);
    bool running = app->target_state == kTargetRunning;
    if (running) {
        // A running target takes the edit away.
        WatchFinishEdit(app, window, kEditEndCancel);
        ImGui::BeginDisabled();
    }

    int columns = 2 + (window->ShowType ? 1 : 0) + (window->ShowComment ? 1 : 0);
    ImGuiTableFlags table_flags = ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_BordersOuterV;
    // The tool-tip's columns fit their texts in every frame (a resizable column keeps its first width).
    table_flags |= tooltip ? ImGuiTableFlags_SizingFixedFit
                           : (ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY);
    ImGuiID menu_id = ImGui::GetID("watch-wnd");
    // The table has 2 to 4 columns; the type and comment columns are optional. The header row is
    // frozen, so it stays on top when the rows scroll.
    if (ImGui::BeginTable("tbl", columns, table_flags)) {
        if (!tooltip) {
            f32 weights[4];
            WatchColumnWeights(window->ShowType, window->ShowComment, weights);
            ImGui::TableSetupScrollFreeze(0, 1);
            ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch, weights[0]);
            ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch, weights[1]);
            if (window->ShowType) ImGui::TableSetupColumn("Type", ImGuiTableColumnFlags_WidthStretch, weights[2]);
            if (window->ShowComment) ImGui::TableSetupColumn("Comment", ImGuiTableColumnFlags_WidthStretch, weights[3]);
            ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
            for (int c = 0; c < columns; c++) {
                ImGui::TableSetColumnIndex(c);
                ImGui::TableHeader(ImGui::TableGetColumnName(c));
            }
        }
        // The drawer state gathers, during the walk, whether Enter was pressed in the edit field
        // and whether the field is hovered. The commit logic below reads both.
        WatchDrawerState drawer{app, window, 0, 0, window->pending_edit.kind != kWatchEditNone};
        WatchDrawContext context;
        WatchDrawContextInit(&context, app, window, tooltip);
        context.drawer = WatchTableRowDrawer();
        context.drawer_state = &drawer;
        context.focused = focused;
        context.menu_id = menu_id;
        // The window's one-frame requests move into this frame's rows.
        context.add_watch = window->action_requests[kWatchActionAddWatch];
        context.send_to_memory = window->action_requests[kWatchActionSendToMemoryWindow];
        context.break_on_change = window->action_requests[kWatchActionBreakWhenValueChanges];
        context.copy = window->action_requests[kWatchActionCopy];
        context.copy_value = window->action_requests[kWatchActionCopyValue];
        // Cleared right after copying, so each menu or key request acts in exactly one frame.
        memset(window->action_requests, 0, sizeof(window->action_requests));
        WatchAddedPaths added{};
        WatchRowAction send{}, set_break{};
        context.added = &added;
        context.send_action = &send;
        context.break_action = &set_break;

        for (i32 i = 0; i < window->entries.count; i++) {
            ImGui::PushID(i);
            DrawWatchRootRows(&context, &window->entries.data[i], static_cast<u32>(i));
            ImGui::PopID();
        }
        // The copy text is built by the walk from the selected rows. The clipboard is left
        // unchanged when nothing was copied.
        if ((context.copy || context.copy_value) && context.copy_text.length) {
            ImGui::SetClipboardText(TextBuilderText(&context.copy_text));
        }
        if (!tooltip) DrawEmptyRow(&context, window);
        // Runs after the walk, because adding watches changes the entry list the walk was reading.
        ApplyRowActions(app, window, &added, &send, &set_break);

        WatchTableState table{};
        // The counter holds the last table row's index, so the count is one more. In a window this
        // makes rows - 1 the empty row.
        table.rows = context.table_row_counter + 1;
        f32 row_height = context.cursor_rect[3] - context.cursor_rect[1];
        // The cursor's rectangle gives the row height. When the cursor row was not drawn the
        // rectangle is zero, and the line height is used instead. For example, a 300-pixel clip
        // with 20-pixel rows makes a page of 15 rows.
        if (row_height <= 0) row_height = ImGui::GetTextLineHeightWithSpacing();
        table.page_rows = static_cast<i32>(ImGui::GetCurrentWindow()->InnerClipRect.GetHeight() / row_height);
        if (table.page_rows < 1) table.page_rows = 1;
        table.cursor_watch = context.cursor_watch_index < static_cast<u32>(window->entries.count)
                                 ? static_cast<i32>(context.cursor_watch_index)
                                 : -1;
        table.cursor_row = context.cursor_row;
        table.cursor_expand = context.cursor_expand_state;
        if (!tooltip) WatchSelectionSettle(window, table.rows);

        // An unfocused window commits its pending edit. A mouse press over it requests focus and
        // counts as focused in this frame, so the press is handled at once.
        if (!tooltip && !focused) {
            WatchFinishEdit(app, window, kEditEndOther);
            const ImGuiIO& io = ImGui::GetIO();
            if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && (io.MouseDown[0] || io.MouseDown[1])) {
                window->focus_request = 1;
                focused = true;
            }
        }
        if (!tooltip && focused) {
            bool popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
            u32 edit_end = kEditEndCancel;
            u8 pasted = 0;
            // Keys and clicks are ignored while any popup is open, including this window's context
            // menu.
            if (!popup) edit_end = HandleKeys(app, window, &table, &context, &pasted);
            if (ImGui::IsKeyPressed(VK_ESCAPE) && window->pending_edit.kind != kWatchEditNone) {
                WatchFinishEdit(app, window, kEditEndCancel);
                app->focused_window = kFocusedValueView;
            }
            // The commit order matters: Enter in the field wins, then a key that moved the cursor.
            // Last comes a click outside the field, but not in the frame whose start flag asked
            // for focus, so the click that began an edit does not commit it.
            bool clicked = !popup && HandleMouse(app, window, &context, &table, &drawer);
            if (drawer.enter_pressed) WatchFinishEdit(app, window, kEditEndEnter);
            else if (edit_end != kEditEndCancel) WatchFinishEdit(app, window, edit_end);
            else if (clicked && !drawer.edit_hovered && window->pending_edit.kind != kWatchEditNone &&
                     !(window->pending_edit.start_flags & kWatchEditStartFocus))
                WatchFinishEdit(app, window, kEditEndOther);
        }
        // The tool-tip takes no keys, but its rows expand and collapse under the mouse.
        if (tooltip && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
            HandleMouse(app, window, &context, &table, &drawer);
        if (!tooltip && ImGui::IsMouseReleased(1) &&
            ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByPopup))
            ImGui::OpenPopup(menu_id);
        ImGui::EndTable();
        // Drawn after EndTable, so the menu stays outside the table's columns.
        if (!tooltip) DrawContextMenu(app, window, &context, &table);
    }
    if (running) ImGui::EndDisabled();
    ImGui::PopStyleVar();
    out->size = ImGui::GetWindowSize();
    // Also counts any active item as hovering, so an item held with the mouse keeps the window
    // reported as hovered.
    out->hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) || ImGui::IsAnyItemActive();
    if (tooltip) ImGui::End();
    else AreaWindowEnd();
}

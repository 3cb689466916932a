// The watch rows drawn into the window's table: backgrounds, the expand glyph and indentation, the
// name, the value (or a view of a special record), the type and the comment, the inline edit field,
// and the hovered and cursor rows.
#include <windows.h>

#include <string.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "session/settings/settings.h"
#include "ui/watch/value_views.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_window.h"

namespace {

WatchDrawerState* StateOf(WatchDrawContext* context) { return static_cast<WatchDrawerState*>(context->drawer_state); }

void PushScope(WatchDrawContext*, u32 id) { ImGui::PushID(static_cast<int>(id)); }
void PopScope(WatchDrawContext*) { ImGui::PopID(); }

// The pending edit of this row, if its field stands in this column.
bool EditHere(WatchDrawContext* context, const WatchRowOutput* row, u32 kind) {
    const WatchEdit& edit = context->window->pending_edit;
    return edit.kind == kind && row->table_row == context->window->cursor_row && !context->tooltip;
}

// An edit that began by typing, or that was typed into before its field took the keyboard: its
// field must not select the text when it activates.
bool g_EditTypedAhead;
bool g_EditSelectsAll;

// Characters typed while the field does not have the keyboard yet (it takes it a frame or two after
// the edit starts, and drops the characters of the frame in which it does).
void TakeTypedAhead() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.InputQueueCharacters.Size == 0) return;
    if (g_EditSelectsAll) g_WatchEditBuffer[0] = 0;  // typing replaces the selected text
    g_EditSelectsAll = false;
    u64 length = strlen(g_WatchEditBuffer);
    for (int i = 0; i < io.InputQueueCharacters.Size; i++) {
        ImWchar c = io.InputQueueCharacters[i];
        char utf8[8] = {};
        ImTextCharToUtf8(utf8, c);
        u64 n = strlen(utf8);
        if (c < 32 || length + n >= kWatchEditBufferSize) continue;
        memcpy(g_WatchEditBuffer + length, utf8, n);
        length += n;
    }
    g_WatchEditBuffer[length] = 0;
    g_EditTypedAhead = true;
}

void DrawEditField(WatchDrawContext* context) {
    WatchDrawerState* state = StateOf(context);
    WatchEdit& edit = context->window->pending_edit;
    if (edit.start_flags & kWatchEditStartFocus) {
        g_EditSelectsAll = (edit.start_flags & kWatchEditStartSelectAll) != 0;
        // A new expression starts empty or with the characters that started it.
        g_EditTypedAhead = !g_EditSelectsAll;
        ImGui::SetKeyboardFocusHere();
    }
    edit.start_flags = 0;
    ImGuiID id = ImGui::GetID("##edtlbl");
    bool had_keyboard = GImGui->ActiveId == id;
    if (!had_keyboard) TakeTypedAhead();
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 255));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(255, 255, 255, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::InputText("##edtlbl", g_WatchEditBuffer, kWatchEditBufferSize, flags)) state->enter_pressed = 1;
    if (ImGui::IsItemHovered()) state->edit_hovered = 1;
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    if (!had_keyboard && GImGui->ActiveId == id) {
        // The field took the keyboard in this frame: it selects its whole text, which is right only
        // for an edit of existing text that nothing was typed into yet.
        ImGuiInputTextState* text = ImGui::GetInputTextState(id);
        if (text && g_EditTypedAhead) {
            text->ClearSelection();
            text->Stb.cursor = text->CurLenW;
        }
    }
    // Enter before the field had the keyboard still commits.
    if (!had_keyboard && ImGui::IsKeyPressed(VK_RETURN)) state->enter_pressed = 1;
}

void DrawValueText(const WatchRowOutput* row) {
    ImGui::PushStyleColor(ImGuiCol_Text, WatchValueColour(row->colour));
    ImGui::TextUnformatted(row->value.text, row->value.text + row->value.length);
    ImGui::PopStyleColor();
}

// The part of the row the mouse is over, by column when no glyph or toggle is hovered.
u32 PartByColumn(const WatchDrawContext* context) {
    int column = ImGui::TableGetHoveredColumn();
    if (column == 0) return kRowPartName;
    if (column == 1) return kRowPartValue;
    if (column == 2) return context->show_type ? kRowPartType : kRowPartComment;
    if (column == 3) return kRowPartComment;
    return kRowPartNone;
}

void DrawRow(WatchDrawContext* context, const WatchRowOutput* row) {
    if (context->rows_only) {
        // A cell of a table of column expressions: the value alone.
        if (kSpecialScalar <= row->kind && row->kind <= kSpecialColumns) DrawWatchValueCell(context, row);
        else DrawValueText(row);
        return;
    }
    WatchDrawerState* state = StateOf(context);
    ImGuiTable* table = ImGui::GetCurrentTable();
    ImGui::TableNextRow();
    // Where the first row stands when the table is not scrolled: the top of the rows below the frozen
    // header, whatever the scroll. A click above it is on the header, over rows hidden under it.
    if (row->table_row == 0) context->first_row_y = ImGui::GetCursorScreenPos().y + ImGui::GetScrollY();
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0,
                           ImGui::GetColorU32(context->watch_index % 2 ? ImGuiCol_TableRowBgAlt : ImGuiCol_TableRowBg));
    if (row->selected && !context->tooltip && context->focused)
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
    bool waiting = context->entry && context->entry->result_state == kWatchStateWaiting;
    bool disabled = waiting || state->disabled;

    // Name.
    ImGui::TableSetColumnIndex(0);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + static_cast<f32>(row->depth) * ImGui::GetTextLineHeightWithSpacing());
    ImGui::BeginDisabled(disabled);
    bool glyph_hovered = false;
    if (row->expand_state == kRowCollapsed) {
        DrawGlyphButton(kGlyphCollapsed, ImGui::GetColorU32(ImGuiCol_Text), &glyph_hovered);
        if (glyph_hovered) context->hovered_part = kRowPartExpandGlyph;
        ImGui::SameLine();
    } else if (row->expand_state == kRowExpanded) {
        DrawGlyphButton(kGlyphExpanded, ImGui::GetColorU32(ImGuiCol_Text), &glyph_hovered);
        if (glyph_hovered) context->hovered_part = kRowPartCollapseGlyph;
        ImGui::SameLine();
    } else if (!(row->is_root && context->tooltip)) {
        // A transparent glyph keeps the names of leaves in line with the others.
        DrawGlyphButton(kGlyphCollapsed, 0, &glyph_hovered);
        ImGui::SameLine();
    }
    if (row->is_root && context->entry && (row->flags & kRecordFlagPopOutView)) {
        WatchEntry* entry = context->entry;
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
        if (ImGui::Button(entry->value_view_open ? kGlyphViewOpen : kGlyphViewClosed)) {
            entry->value_view_open = entry->value_view_open ? 0 : 1;
            entry->value_view_focus_request = entry->value_view_open;
            context->app->modified = 1;
        }
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    }
    ImGui::EndDisabled();
    if (EditHere(context, row, kWatchEditExpression) && row->is_root) {
        DrawEditField(context);
    } else {
        ImGui::BeginDisabled(disabled);
        ImGui::TextUnformatted(row->name);
        ImGui::EndDisabled();
    }

    // Value.
    ImGui::TableSetColumnIndex(1);
    if (EditHere(context, row, kWatchEditValue)) {
        DrawEditField(context);
    } else {
        ImGui::BeginDisabled(disabled);
        if (row->show_freeze && DrawWatchFreezeToggle(context->app, row->flags)) context->hovered_part = kRowPartFreezeToggle;
        if (kSpecialScalar <= row->kind && row->kind <= kSpecialColumns) DrawWatchValueCell(context, row);
        else DrawValueText(row);
        ImGui::EndDisabled();
    }

    // Type and comment.
    int column = 2;
    if (context->show_type) {
        ImGui::TableSetColumnIndex(column++);
        ImGui::BeginDisabled(disabled);
        ImGui::TextUnformatted(row->type.text, row->type.text + row->type.length);
        ImGui::EndDisabled();
    }
    if (context->show_comment) {
        ImGui::TableSetColumnIndex(column);
        if (EditHere(context, row, kWatchEditComment) && row->is_root) DrawEditField(context);
        else if (row->is_root && row->comment) ImGui::TextUnformatted(row->comment);
    }

    // The row's rectangle, for the hovered and the cursor row.
    ImGui::TableEndRow(table);
    ImRect rect(table->WorkRect.Min.x, table->RowPosY1, table->WorkRect.Max.x, table->RowPosY2);
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && rect.Contains(ImGui::GetMousePos())) {
        context->hovered_table_row = row->table_row;
        context->hovered_watch_index = context->watch_index;
        context->hovered_row = row->row;
        context->hovered_row_part = context->hovered_part ? context->hovered_part : PartByColumn(context);
        context->hovered_info = *row->info;
    }
    if (row->table_row == context->cursor_table_row) {
        context->cursor_rect[0] = rect.Min.x;
        context->cursor_rect[1] = rect.Min.y;
        context->cursor_rect[2] = rect.Max.x;
        context->cursor_rect[3] = rect.Max.y;
        WatchWindow* window = context->window;
        if (window->scroll_to_cursor && !context->tooltip) {
            ImRect clip = ImGui::GetCurrentWindow()->InnerClipRect;
            // The frozen header row covers the top of the clip rectangle.
            f32 top = clip.Min.y + table->LastFirstRowHeight;
            if (rect.Min.y < top) ImGui::SetScrollFromPosY(rect.Min.y - ImGui::GetWindowPos().y - table->LastFirstRowHeight, 0.0f);
            else if (rect.Max.y > clip.Max.y) ImGui::SetScrollFromPosY(rect.Max.y - ImGui::GetWindowPos().y, 1.0f);
            window->scroll_to_cursor = 0;
        }
    }
}

const WatchRowDrawer kTableRowDrawer = {nullptr, PushScope, PopScope, DrawRow, nullptr};

}  // namespace

const WatchRowDrawer* WatchTableRowDrawer() { return &kTableRowDrawer; }

bool DrawGlyphButton(const char* glyph, ImU32 colour, bool* hovered) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    bool pressed = ImGui::Button(glyph);
    *hovered = ImGui::IsItemHovered();
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar();
    return pressed;
}

bool DrawWatchFreezeToggle(const AppState* app, u32 flags) {
    if (flags & (kRecordFlagChildRow | kVrecFlagUnreadable)) return false;
    bool frozen = (flags & kVrecFlagFrozen) != 0;
    bool light = app->settings && app->settings->UiStyle == kUiStyleLight;
    ImU32 colour = light ? (frozen ? 0xFF5B2A0Au : 0xFFB39F92u) : (frozen ? 0xFFA4D5F5u : 0x66A4D5F5u);
    bool hovered = false;
    DrawGlyphButton(kGlyphFreeze, colour, &hovered);
    ImGui::SameLine();
    return hovered;
}

ImVec4 WatchValueColour(u8 colour) {
    const ImGuiStyle& style = ImGui::GetStyle();
    switch (colour) {
    case kValueColourDisabled: return style.Colors[ImGuiCol_TextDisabled];
    case kValueColourChanged: return style.Colors[ImGuiCol_PlotLines];
    case kValueColourError: return ImVec4(0.7f, 0.7f, 0.7f, 1.0f);
    default: return style.Colors[ImGuiCol_Text];
    }
}

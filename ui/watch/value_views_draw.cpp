// The value views drawn: the dump grid, the float matrix, the string and disassembly text and the
// table of column expressions, in a watch's value cell or in its pop-out window.
#include <stdio.h>
#include <string.h>

#include "foundation/utf8.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "session/settings/settings.h"
#include "ui/watch/value_views.h"
#include "ui/watch/watch_window.h"

namespace {

// The settings of the views being drawn (their text colours and font).
const Settings* g_ViewSettings;
// A 16-bit text converted for showing.
char g_ViewTextScratch[4096];

// The height of a view drawn inside a value cell, in text lines.
constexpr f32 kCellLines = 8.0f;

ImVec4 TextForeground() {
    // With no settings (no app in the context) the style's own colours stand in.
    if (!g_ViewSettings) return ImGui::GetStyle().Colors[ImGuiCol_Text];
    const f32* c = g_ViewSettings->TextForegroundClr;
    return ImVec4(c[0], c[1], c[2], c[3]);
}

ImVec4 TextBackground() {
    if (!g_ViewSettings) return ImGui::GetStyle().Colors[ImGuiCol_ChildBg];
    const f32* c = g_ViewSettings->TextBackgroundClr;
    return ImVec4(c[0], c[1], c[2], c[3]);
}

// One scrollbar's size is added to the lines so the horizontal scrollbar has room. For example, 8
// lines of 17 pixels and a 14-pixel scrollbar give 150.
f32 CellHeight(f32 lines) { return lines * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().ScrollbarSize; }

// A scrolling child in the text views' colours; false when it is clipped away.
bool BeginScrollingCell(f32 lines) {
    // The two colours are pushed before BeginChild, so EndScrollingCell must follow every call,
    // even a false one, to end the child and pop both colours.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, TextBackground());
    ImGui::PushStyleColor(ImGuiCol_Text, TextForeground());
    bool visible = ImGui::BeginChild("scrolling", ImVec2(0, CellHeight(lines)), false,
                                     ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_AlwaysAutoResize |
                                         ImGuiWindowFlags_HorizontalScrollbar);
    return visible;
}

void EndScrollingCell(u32 popup_id) {
    // The watch window's menu also opens from inside the view.
    if (popup_id && ImGui::IsMouseReleased(1) && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup))
        ImGui::OpenPopup(popup_id);
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
}

// first keeps a line's first piece from joining the previous line; last_kind decides whether the
// next element gets a gap.
struct PieceDrawing {
    ImVec4 normal;
    ImVec4 changed;
    u8 first;
    u8 last_kind;
};

void DrawPiece(void* user, u8 kind, const char* text, u64 length, u8 changed) {
    PieceDrawing* d = static_cast<PieceDrawing*>(user);
    if (!d->first) {
        // Elements stand apart; padding and ASCII characters follow without a gap.
        bool spaced = kind == kDumpPieceElement && d->last_kind != kDumpPieceAddress;
        ImGui::SameLine(0.0f, spaced ? -1.0f : 0.0f);
    }
    d->first = 0;
    d->last_kind = kind;
    ImGui::PushStyleColor(ImGuiCol_Text, changed ? d->changed : d->normal);
    ImGui::TextUnformatted(text, text + length);
    ImGui::PopStyleColor();
}

void DrawGridLines(u32 dump_kind, u64 address, u32 columns, u32 byte_count, const u8* current, const u8* previous) {
    u64 lines = DumpLineCount(dump_kind, byte_count, columns);
    // The clipper submits only the visible lines, so a long dump costs only what is on screen.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines));
    PieceDrawing d{TextForeground(), ImGui::GetStyle().Colors[ImGuiCol_PlotLines], 1, 0};
    while (clipper.Step()) {
        for (int line = clipper.DisplayStart; line < clipper.DisplayEnd; line++) {
            // Resetting first for each line makes every line start on a new row.
            d.first = 1;
            DumpLinePieces(dump_kind, address, columns, current, previous, byte_count, static_cast<u64>(line), DrawPiece, &d);
        }
    }
}

TextSpan ViewText(u8 eight_bit, const u8* text, i32 byte_count) {
    if (byte_count < 0) return TextSpan{"???", 3};
    if (eight_bit) return TextSpan{reinterpret_cast<const char*>(text), static_cast<u64>(byte_count)};
    // A 16-bit text counts bytes, so an odd last byte is dropped. The converted text lives in the
    // shared scratch and is valid only until the next call.
    u32 units = static_cast<u32>(byte_count) / 2;
    i32 n = utf8_from_wide(reinterpret_cast<const wchar_t*>(text), units, g_ViewTextScratch, sizeof(g_ViewTextScratch));
    if (n <= 0 && units) {
        // Too long for the scratch text: as much as fits.
        u32 fit = sizeof(g_ViewTextScratch) / 4;
        n = utf8_from_wide(reinterpret_cast<const wchar_t*>(text), units < fit ? units : fit, g_ViewTextScratch,
                           sizeof(g_ViewTextScratch));
    }
    return TextSpan{g_ViewTextScratch, n > 0 ? static_cast<u64>(n) : 0};
}

struct TableCells {
    WatchDrawContext* context;
};

void DrawTableCell(void* user, i32 row, u32 column, ValueRecordReader* cell) {
    TableCells* t = static_cast<TableCells*>(user);
    // The walk gives a row's columns in order, so column 0 starts each table row.
    if (column == 0) ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(static_cast<int>(column));
    if (!cell) {
        // A first-row-only column in later rows still gets an item, so the table's columns stay
        // filled.
        ImGui::TextUnformatted("");
        return;
    }
    // A copy of the context drawn in rows-only mode with no name, type or comment, reading the
    // cell's own stream from its start.
    WatchDrawContext sub = *t->context;
    sub.rows_only = 1;
    sub.draw_name = 0;
    sub.show_type = 0;
    sub.show_comment = 0;
    sub.reader = cell;
    sub.element_index = -1;
    sub.depth = 0;
    // row x 64 + column gives each cell a distinct id as long as there are fewer than 64 columns.
    ImGui::PushID(row * 64 + static_cast<int>(column));
    DrawWatchRow(&sub, "", 0, 1);
    ImGui::PopID();
}

// A memory dump's payload drawn as its grid, in a cell or filling a window.
void DrawDumpPayload(ValueRecordReader payload, u32 flags, u32 popup_id, u8 in_window) {
    // Layout: u64 address, u32 kind, u16 columns, u16 count, then count current bytes and count
    // previous bytes. The payload is a copy, so the caller's reader does not move; a payload that
    // is too short draws nothing.
    u64 address = ValueRecordReadU64(&payload);
    u32 kind = ValueRecordReadU32(&payload);
    u16 columns = ValueRecordReadU16(&payload);
    u16 count = ValueRecordReadU16(&payload);
    const u8* current = ValueRecordReadBytes(&payload, count);
    const u8* previous = ValueRecordReadBytes(&payload, count);
    if (current && previous) DrawVectorGridView(flags, kind, address, columns, count, current, previous, popup_id, in_window);
}

// A string or disassembly payload as text.
void DrawTextPayload(WatchDrawContext* context, ValueRecordReader payload, u32 flags, u32 popup_id, u8 in_window) {
    i32 count = static_cast<i32>(ValueRecordReadU32(&payload));
    const u8* text = count > 0 ? ValueRecordReadBytes(&payload, static_cast<u64>(count)) : payload.cursor;
    if (text) DrawStringView(context, (flags & kSpecialFlagNarrowText) != 0, text, count, popup_id, in_window);
}

}  // namespace

void DrawVectorGridView(u32 flags, u32 dump_kind, u64 address, u32 columns, u32 byte_count, const u8* current,
                        const u8* previous, u32 popup_id, u8 in_window) {
    // A pop-out window scrolls by itself, so the grid is drawn straight into it; a value cell gets
    // an 8-line scrolling child instead.
    if (in_window) {
        DrawGridLines(dump_kind, address, columns, byte_count, current, previous);
        return;
    }
    if (BeginScrollingCell(kCellLines)) DrawGridLines(dump_kind, address, columns, byte_count, current, previous);
    EndScrollingCell(popup_id);
}

void DrawFloatMatrixView(u32 element_kind, u32 rows, u32 columns, const u8* current, const u8* previous, u32 flags,
                         u8 column_major, u32 popup_id) {
    // Only element kind 0x40 (4-byte floats, read as f32 below) is drawn; any other kind draws
    // nothing.
    if (element_kind != 0x40) return;
    bool scrolling = rows > 4 || columns > 4;
    // Only a matrix wider or taller than 4 scrolls, in a child at most 4 lines high; smaller
    // matrices are drawn inline.
    if (scrolling && !BeginScrollingCell(static_cast<f32>(rows < 4 ? rows : 4))) {
        EndScrollingCell(popup_id);
        return;
    }
    ImVec4 changed = ImGui::GetStyle().Colors[ImGuiCol_PlotLines];
    for (u32 r = 0; r < rows; r++) {
        for (u32 c = 0; c < columns; c++) {
            u32 index = MatrixElementIndex(r, c, rows, columns, column_major);
            f32 value, before;
            memcpy(&value, current + 4 * index, 4);
            memcpy(&before, previous + 4 * index, 4);
            char text[48];
            snprintf(text, sizeof(text), c ? "  %10f" : "%10f", static_cast<double>(value));
            if (c) ImGui::SameLine(0, 0);
            // The comparison is of bit patterns, so 0.0 and -0.0 count as changed while an
            // unchanged NaN does not.
            bool differs = memcmp(&value, &before, 4) != 0;
            if (differs) ImGui::PushStyleColor(ImGuiCol_Text, changed);
            ImGui::TextUnformatted(text);
            if (differs) ImGui::PopStyleColor();
        }
    }
    if (scrolling) EndScrollingCell(popup_id);
}

void DrawStringView(WatchDrawContext* context, u8 eight_bit, const u8* text, i32 byte_count, u32 popup_id, u8 in_window) {
    TextSpan shown = ViewText(eight_bit, text, byte_count);
    if (in_window) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // The whole window is filled with the text background first, rounded at the bottom like
        // the window, since the window was begun without padding.
        window->DrawList->AddRectFilled(window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y),
                                        ImGui::GetColorU32(TextBackground()), ImGui::GetStyle().WindowRounding,
                                        ImDrawFlags_RoundCornersBottom);
        bool font = g_ViewSettings && g_ViewSettings->text_font.font;
        if (font) ImGui::PushFont(g_ViewSettings->text_font.font);
        ImGui::PushStyleColor(ImGuiCol_Text, TextForeground());
        ImGui::TextUnformatted(shown.text, shown.text + shown.length);
        ImGui::PopStyleColor();
        if (font) ImGui::PopFont();
        return;
    }
    if (BeginScrollingCell(kCellLines)) ImGui::TextUnformatted(shown.text, shown.text + shown.length);
    EndScrollingCell(popup_id);
}

void DrawWatchTableView(WatchDrawContext* context, ValueRecordReader payload, u8 in_window) {
    ColumnTableHeader header;
    // A header that does not fit or has no columns draws nothing, as a table needs at least one
    // column.
    if (!ColumnTableReadHeader(&payload, &header) || header.columns == 0) return;
    bool cell = !in_window;
    if (cell && !BeginScrollingCell(kCellLines)) {
        EndScrollingCell(context->menu_id);
        return;
    }
    ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH |
                            ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_BordersOuterV | ImGuiTableFlags_ScrollX |
                            ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("cexp", static_cast<int>(header.columns), flags)) {
        // The header row stays frozen while the cells scroll.
        ImGui::TableSetupScrollFreeze(0, 1);
        for (u32 c = 0; c < header.columns; c++) {
            char label[256];
            // "##" and the column's index keep the column ids distinct even when two labels are
            // the same.
            snprintf(label, sizeof(label), "%.*s##%u", static_cast<int>(header.labels[c].length), header.labels[c].text, c);
            ImGui::TableSetupColumn(label, ImGuiTableColumnFlags_WidthStretch);
        }
        ImGui::TableHeadersRow();
        TableCells cells{context};
        ColumnTableWalkCells(&payload, &header, DrawTableCell, &cells);
        ImGui::EndTable();
    }
    if (cell) EndScrollingCell(context->menu_id);
}

void DrawWatchValueCell(WatchDrawContext* context, const WatchRowOutput* row) {
    // The settings pointer is set on every call because the helpers read it from a global shared
    // by all views.
    g_ViewSettings = context->app ? context->app->settings : nullptr;
    ValueRecordReader payload = row->payload;
    bool unreadable = (row->flags & kVrecFlagUnreadable) != 0;
    ImGui::PushID("view");
    switch (row->kind) {
    case kSpecialMemoryDump:
        // An unreadable dump has no bytes to show, so it falls back to its one-line text.
        if (!unreadable) {
            DrawDumpPayload(payload, row->flags, context->menu_id, 0);
            break;
        }
        ImGui::PushStyleColor(ImGuiCol_Text, WatchValueColour(row->colour));
        ImGui::TextUnformatted(row->value.text, row->value.text + row->value.length);
        ImGui::PopStyleColor();
        break;
    case kSpecialMatrix: {
        // Layout: u32 element kind, u8 rows, u8 columns, a skipped u16, then 4 x rows x columns
        // current bytes and as many previous bytes, so at most 255 x 255 floats.
        u32 element_kind = ValueRecordReadU32(&payload);
        u8 rows = ValueRecordReadU8(&payload);
        u8 columns = ValueRecordReadU8(&payload);
        ValueRecordReadU16(&payload);
        u64 bytes = 4ull * rows * columns;
        const u8* current = ValueRecordReadBytes(&payload, bytes);
        const u8* previous = ValueRecordReadBytes(&payload, bytes);
        if (current && previous)
            DrawFloatMatrixView(element_kind, rows, columns, current, previous, row->flags, context->column_major, context->menu_id);
        break;
    }
    case kSpecialString:
    case kSpecialDisassembly: DrawTextPayload(context, payload, row->flags, context->menu_id, 0); break;
    case kSpecialColumns: DrawWatchTableView(context, payload, 0); break;
    default:
        ImGui::PushStyleColor(ImGuiCol_Text, WatchValueColour(row->colour));
        ImGui::TextUnformatted(row->value.text, row->value.text + row->value.length);
        ImGui::PopStyleColor();
        break;
    }
    ImGui::PopID();
}

void DrawValueViewWindows(AppState* app, i32 window_index) {
    // An index outside the watch windows draws nothing.
    if (window_index < 0 || window_index >= static_cast<i32>(kWatchWindowCount)) return;
    g_ViewSettings = app->settings;
    WatchWindow* window = &app->watch_windows[window_index];
    for (i32 i = 0; i < window->entries.count; i++) {
        WatchEntry* entry = &window->entries.data[i];
        if (!entry->value_view_open) continue;
        // The id is given once, from the expression and the watch's index at that moment, and kept
        // afterwards.
        if (entry->value_view_id == 0) entry->value_view_id = WatchValueViewId(entry->expression, static_cast<u32>(i));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        if (entry->value_view_focus_request) {
            ImGui::SetNextWindowFocus();
            entry->value_view_focus_request = 0;
        }
        ImGui::SetNextWindowSize(ImVec2(711, 400), ImGuiCond_FirstUseEver);
        // The lock is held until the end of the loop pass, because every reader points into the
        // stream's bytes.
        TicketLockGuard guard(&entry->result_stream.lock);
        ValueRecordReader reader = ValueRecordReaderOn(entry->result_stream.data, entry->result_stream.size);
        ValueRecordHeader header{};
        bool has_record = entry->engine_watch && ValueRecordReadHeader(&reader, &header);
        bool text_view = has_record && (header.kind == kSpecialString || header.kind == kSpecialDisassembly);
        // Text views get a border in the text colour; other views keep the style's border.
        ImGui::PushStyleColor(ImGuiCol_Border, text_view ? TextForeground() : ImGui::GetStyle().Colors[ImGuiCol_Border]);
        // The 16 extra bytes hold "###", eight hexadecimal digits and the NUL.
        char title[kWatchEntryTextSize + 16];
        WatchValueViewTitle(title, sizeof(title), entry->expression, entry->value_view_id);
        bool open = true;
        // Begin's window must be ended whether or not it is visible, so End follows
        // unconditionally.
        bool visible = ImGui::Begin(title, &open, ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_HorizontalScrollbar |
                                                       ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus |
                                                       ImGuiWindowFlags_NoTabTooltip);
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        if (visible && has_record) {
            ValueRecordReader payload = reader;
            if (header.kind == kSpecialMemoryDump && !(header.flags & kVrecFlagUnreadable)) {
                DrawDumpPayload(payload, header.flags, 0, 1);
            } else if (text_view) {
                DrawTextPayload(nullptr, payload, header.flags, 0, 1);
            } else if (header.kind == kSpecialColumns) {
                // The path buffer is static, so the context's path builder can point at it; it is
                // cleared before each table is drawn.
                static char view_path[kWatchPathSize];
                WatchDrawContext context;
                WatchDrawContextInit(&context, app, window, 0);
                context.path = WatchPathBuilder{view_path, 0, kWatchPathSize, 0, 0};
                view_path[0] = 0;
                context.drawer = WatchTableRowDrawer();
                context.entry = entry;
                context.watch_index = static_cast<u32>(i);
                DrawWatchTableView(&context, payload, 1);
            }
        }
        ImGui::End();
        if (!open) {
            // Closing the window clears the open flag, returns focus to the watch window and marks
            // the state as modified.
            entry->value_view_open = 0;
            window->focus_request = 1;
            app->modified = 1;
        }
    }
}

// Drawing of the memory windows: the grid with its byte editor and ASCII column, the options line
// with paging and the address field, the options menu and the typed preview.
#include <float.h>
#include <stdio.h>
#include <windows.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "ui/areas/area_host.h"
#include "ui/common/text_builder.h"
#include "ui/common/window_decorations.h"
#include "ui/memory/memory_editor.h"

namespace {

// The byte editor's own data: the byte as text (what the editor is reset to) and the cursor.
struct ByteEditorData {
    // Two hex digits and the NUL.
    char current_text[3];
    // The callback sets it only while nothing is selected. A value of 2 or more means a second
    // digit has been typed.
    int cursor_pos;  // -1 until the callback reports one
};

// Indexed by preview_type; the same order as MemoryPreviewTypeSize's table.
const char* const kPreviewTypeNames[] = {"Int8", "Uint8", "Int16", "Uint16", "Int32", "Uint32",
                                         "Int64", "Uint64", "Float", "Double"};
// The byte-order combo's entries; the combo writes the chosen index into preview_byte_order.
const char* const kByteOrderNames[] = {"LE", "BE"};

// Enter with any modifier held does not count as a press here.
bool KeyPressedNoMods(int virtual_key) {
    return ImGui::GetIO().KeyMods == ImGuiKeyModFlags_None && ImGui::IsKeyPressed(virtual_key);
}

// Takes the layout's metrics from the current font and style, so the result matches whatever font
// is pushed when it is called.
MemoryEditorSizes SizesOf(const MemoryWindow* window, u64 bytes, u64 base) {
    ImGuiStyle& style = ImGui::GetStyle();
    MemoryEditorMetrics metrics = {ImGui::GetFontSize(), ImGui::CalcTextSize("F").x, style.ScrollbarSize,
                                   style.WindowPadding.x};
    MemoryEditorSizes sizes;
    MemoryEditorCalcSizes(&sizes, window, &metrics, bytes, base);
    return sizes;
}

// A byte is highlighted for any of three reasons. It may be in the goto range, the window's
// highlight_test may accept it, or it may be among the previewed value's bytes. With
// preview_offset 16 and Int32, offsets 16 to 19 are highlighted; the >= test keeps the subtraction
// from wrapping.
bool HighlightedAt(const MemoryWindow* window, const u8* page, u64 offset, u64 preview_size) {
    if (window->highlight_start != kMemoryNoOffset && offset >= window->highlight_start && offset < window->highlight_end)
        return true;
    if (window->highlight_test && page && window->highlight_test(page, offset)) return true;
    return window->preview_offset != kMemoryNoOffset && offset >= window->preview_offset &&
           offset - window->preview_offset < preview_size;
}

// A button drawn greyed at half alpha that does nothing while disabled.
bool PageButton(const char* label, bool enabled) {
    // Pushed in this order and popped in reverse, so the style and item-flag stacks stay balanced.
    if (!enabled) {
        ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.5f);
    }
    bool pressed = ImGui::Button(label);
    if (!enabled) {
        ImGui::PopStyleVar();
        ImGui::PopItemFlag();
    }
    // A disabled button never reports a press to the caller.
    return pressed && enabled;
}

// Lets the window's u8 options drive ImGui's bool checkbox. Any non-zero value shows as checked,
// and the field is written back as 0 or 1.
bool CheckboxU8(const char* label, u8* value) {
    bool checked = *value != 0;
    bool changed = ImGui::Checkbox(label, &checked);
    *value = checked ? 1 : 0;
    return changed;
}

// Draws a framed box from the cursor to the content region's right edge, 3 pixels taller than the
// field above and below, with a 2-pixel highlight border while the window has the focus. When no
// edit runs, the field only shows the expression and its label, and a left click on it starts an
// edit of the current expression.
void DrawAddressField(AppState* app, MemoryWindow* window, bool window_focused) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Address: ");
    ImGui::SameLine();
    ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 at = ImGui::GetCursorScreenPos();
    f32 right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    f32 line = ImGui::GetFrameHeight();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 min(at.x, at.y - 3.0f);
    ImVec2 max(right, at.y + line + 3.0f);
    draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    if (window_focused) draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_NavHighlight), style.FrameRounding, 0, 2.0f);
    ImGui::SetNextItemWidth(right - at.x);
    if (!window->address_editing) {
        ImGui::InputTextWithState("##memedtlbl", window->expression, nullptr, window->address_label);
        if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) MemoryWindowBeginAddressEdit(window, true);
        return;
    }
    ImGui::InputTextWithState("##memedtlbl", nullptr, window->address_edit_state, nullptr);
    // The field itself is the active item while editing, so a plain hover test would report false
    // over it.
    bool field_hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // Enter without modifiers applies the text and Escape drops it. Shift+Enter does not apply,
    // because it is the key that starts an edit.
    if (KeyPressedNoMods(VK_RETURN)) {
        MemoryWindowEndAddressEdit(window, app, true);
    } else if (ImGui::IsKeyPressed(VK_ESCAPE)) {
        MemoryWindowEndAddressEdit(window, app, false);
    } else if ((ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !field_hovered) || !window_focused) {
        // A click elsewhere or the loss of the focus takes the text as it stands.
        MemoryWindowEndAddressEdit(window, app, true);
    }
}

// Opened by a right click in MemoryEditorDrawContents.
void DrawOptionsMenu(AppState* app, MemoryWindow* window) {
    if (!ImGui::BeginPopup("context")) return;
    ImGui::SetNextItemWidth(56.0f);
    int columns = MemoryWindowColumns(window);
    // The drag's range is the clamp's own range. A change marks the contents' width as changed so
    // DrawMemoryWindow resizes a floating window to the new grid.
    if (ImGui::DragInt("##cols", &columns, 0.2f, kMemoryMinColumns, kMemoryMaxColumns, "%d cols")) {
        window->NumColumns = MemoryWindowClampColumns(columns);
        window->contents_width_changed = 1;
    }
    CheckboxU8("Show Data Preview", &window->ShowDataPreview);
    CheckboxU8("Show HexII", &window->ShowHexII);
    if (CheckboxU8("Show Ascii", &window->ShowAscii)) window->contents_width_changed = 1;
    CheckboxU8("Grey out zeroes", &window->GreyOutZeros);
    CheckboxU8("Uppercase Hex", &window->UpperCaseHex);
    ImGui::Separator();
    // Turning automatic evaluation on evaluates at once with force, so the window goes to the
    // address now instead of at the next stop.
    if (CheckboxU8("Reevaluate Automatically", &window->reevaluate_automatically) && window->reevaluate_automatically)
        MemoryWindowEvaluateAddress(app, window, true);
    ImGui::Separator();
    CheckboxU8("Read Only", &window->ReadOnly);
    // Offered only when the right click was over a byte. For example, page_base 0x7FF000 and
    // menu_offset 0x10 give "0x00000000007FF010".
    if (window->menu_offset != kMemoryNoOffset) {
        ImGui::Separator();
        unsigned long long address = window->page_base + window->menu_offset;
        char label[64];
        FormatBounded(label, sizeof(label), "Copy Address (0x%016llX)", address);
        if (ImGui::MenuItem(label)) {
            char text[32];
            FormatBounded(text, sizeof(text), "0x%016llX", address);
            ImGui::SetClipboardText(text);
        }
    }
    ImGui::EndPopup();
}

// A line with the two combos, then the Dec, Hex and Bin lines, whose values line up six glyphs
// from the left. Each value is formatted into 128 bytes by MemoryEditorFormatPreview.
void DrawPreview(MemoryWindow* window, const u8* page, bool readable, u64 bytes, const MemoryEditorSizes* sizes) {
    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Preview as:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(sizes->glyph_width * 10.0f + style.FramePadding.x * 2.0f + style.ItemInnerSpacing.x);
    if (ImGui::BeginCombo("##combo_type", kPreviewTypeNames[window->preview_type], ImGuiComboFlags_HeightLargest)) {
        // Ten entries, one for each preview type with a size.
        for (int n = 0; n < 10; n++) {
            if (ImGui::Selectable(kPreviewTypeNames[n], window->preview_type == n)) window->preview_type = n;
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(sizes->glyph_width * 6.0f + style.FramePadding.x * 2.0f + style.ItemInnerSpacing.x);
    // Two entries, so the stored byte order is 0 or 1.
    ImGui::Combo("##combo_endianess", &window->preview_byte_order, kByteOrderNames, 2);
    static const char* const kLineNames[] = {"Dec", "Hex", "Bin"};
    f32 x = sizes->glyph_width * 6.0f;
    char text[128];
    for (u32 line = 0; line < 3; line++) {
        MemoryEditorFormatPreview(text, sizeof(text), window, page, readable, bytes, static_cast<MemoryPreviewLine>(line));
        ImGui::TextUnformatted(kLineNames[line]);
        ImGui::SameLine(x);
        ImGui::TextUnformatted(text);
    }
}

}  // namespace

// The byte editor's callback: it notes the cursor while nothing is selected, and when the whole text
// is selected (the editor just took the focus) it shows the byte's current text, both characters
// selected and the cursor after them.
int MemoryEditorDataInputCallback(ImGuiInputTextCallbackData* data) {
    // UserData is the ByteEditorData that MemoryEditorDrawContents passes with the InputText. The
    // callback runs every frame because of CallbackAlways.
    ByteEditorData* editor = static_cast<ByteEditorData*>(data->UserData);
    if (!data->HasSelection()) editor->cursor_pos = data->CursorPos;
    // AutoSelectAll selects the whole text when the editor takes the focus. The text is then
    // replaced by the byte's current value with both digits selected, so the first typed digit
    // overwrites it.
    if (data->SelectionStart == 0 && data->SelectionEnd == data->BufTextLen) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, editor->current_text);
        data->SelectionStart = 0;
        data->SelectionEnd = 2;
        data->CursorPos = 2;
    }
    return 0;
}

// Each call draws the contents in a fixed order. It clamps the columns, reserves the footer and
// draws the rows in a scrolling child. It then applies the goto and paging scrolls and, after the
// child ends, moves the byte editor. The options line and the preview come last.
void MemoryEditorDrawContents(AppState* app, MemoryWindow* window, u8* page, u64 bytes, u64 base_address) {
    const bool readable = page != nullptr;
    // Written back, so the stored setting is always a usable column count.
    window->NumColumns = MemoryWindowColumns(window);
    const i32 columns = window->NumColumns;
    const u64 row_bytes = static_cast<u64>(columns);
    MemoryEditorSizes s = SizesOf(window, bytes, base_address);
    ImGuiStyle& style = ImGui::GetStyle();

    // The options line and the preview (a combo line plus three text lines) take their height from
    // below the child, whose negative height leaves exactly that room.
    f32 footer_height = 0.0f;
    if (window->show_options) footer_height += style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
    if (window->ShowDataPreview)
        footer_height += style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing() + ImGui::GetTextLineHeightWithSpacing() * 3.0f;
    ImGui::BeginChild("##scrolling", ImVec2(0.0f, -footer_height), false, ImGuiWindowFlags_NoMove);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Zero padding and spacing make each row exactly line_height tall, which the clipper's fixed
    // row height and the arrow-key scroll arithmetic depend on.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));

    // Rounds up so a partial last row is drawn: 4096 bytes in 12 columns give 342 rows, the last
    // with 4 bytes.
    const i32 row_count = static_cast<i32>((bytes + row_bytes - 1) / row_bytes);
    // The editor is dropped whenever the page cannot be written through it: the window is
    // read-only, the page unreadable, or the offset outside the shown bytes.
    if (window->ReadOnly || !readable || window->editing_offset >= bytes) window->editing_offset = kMemoryNoOffset;
    if (window->preview_offset >= bytes) window->preview_offset = kMemoryNoOffset;
    // Zero with the preview hidden, so the preview never adds a highlight.
    const u64 preview_size = window->ShowDataPreview ? MemoryPreviewTypeSize(window->preview_type) : 0;

    // The arrows move the byte editor; near the top or bottom of the view the grid scrolls with it.
    u64 editing_next = kMemoryNoOffset;
    u64 editing = window->editing_offset;
    if (editing != kMemoryNoOffset) {
        // Up needs a row above; Down needs a whole row below. With 4096 bytes and 16 columns,
        // offset 4079 moves to 4095, and 4080 cannot move down.
        if (ImGui::IsKeyPressed(VK_UP) && editing >= row_bytes) editing_next = editing - row_bytes;
        else if (ImGui::IsKeyPressed(VK_DOWN) && editing < bytes - row_bytes) editing_next = editing + row_bytes;
        else if (ImGui::IsKeyPressed(VK_LEFT) && editing > 0) editing_next = editing - 1;
        else if (ImGui::IsKeyPressed(VK_RIGHT) && editing < bytes - 1) editing_next = editing + 1;
        if (editing_next != kMemoryNoOffset) {
            // The editor takes the focus at its new byte once the grid has moved it there (below): taken
            // here, the byte it leaves would use it up, and the new one, never focused, would end editing.
            i64 row_move = static_cast<i64>(editing_next / row_bytes) - static_cast<i64>(editing / row_bytes);
            // first_visible is the fractional index of the top row. Moving down to row 29, with
            // first_visible 10 and 20 visible rows, passes 10 + 20 - 2 = 28, so the view scrolls
            // down by one line.
            f32 first_visible = ImGui::GetScrollY() / s.line_height;
            f32 visible_rows = ImGui::GetWindowHeight() / s.line_height;
            f32 next_row = static_cast<f32>(editing_next / row_bytes);
            bool near_top = row_move < 0 && next_row < first_visible + 2.0f;
            bool near_bottom = row_move > 0 && next_row > first_visible + visible_rows - 2.0f;
            if (near_top || near_bottom) ImGui::SetScrollY(ImGui::GetScrollY() + static_cast<f32>(row_move) * s.line_height);
        }
    }

    ImVec2 window_pos = ImGui::GetWindowPos();
    if (window->ShowAscii) {
        // The separator sits in the glyph-wide gap that MemoryEditorCalcSizes leaves before the
        // ASCII column, and reaches past the child's bottom, where the child clips it.
        f32 x = window_pos.x + s.ascii_start - s.glyph_width;
        draw->AddLine(ImVec2(x, window_pos.y), ImVec2(x, window_pos.y + 9999.0f), ImGui::GetColorU32(ImGuiCol_Border));
    }
    const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 grey_colour = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const ImVec4 grey_vec = style.Colors[ImGuiCol_TextDisabled];
    const ImVec4 emphasis(window->address_emphasis_colour[0], window->address_emphasis_colour[1],
                          window->address_emphasis_colour[2], window->address_emphasis_colour[3]);
    const char* byte_format = window->UpperCaseHex ? "%02X" : "%02x";
    bool data_next = false;
    u64 hovered_offset = kMemoryNoOffset;

    ImGuiListClipper clipper;
    // Only the visible rows are drawn; every row must be line_height tall for the clipper's
    // positions to hold.
    clipper.Begin(row_count, s.line_height);
    while (clipper.Step()) {
        for (i32 row = clipper.DisplayStart; row < clipper.DisplayEnd; row++) {
            u64 offset = static_cast<u64>(row) * row_bytes;
            char address_text[32];
            MemoryEditorRowAddress(address_text, sizeof(address_text), window, s.address_digits, base_address + offset);
            // The row that holds the start of the goto highlight shows its address in the emphasis
            // colour.
            bool emphasised = window->highlight_start != kMemoryNoOffset && window->highlight_start >= offset &&
                              window->highlight_start < offset + row_bytes;
            if (emphasised) ImGui::TextColored(emphasis, "%s", address_text);
            else ImGui::TextUnformatted(address_text);

            // Stops at the last byte, so the last row may have fewer cells than columns.
            for (i32 n = 0; n < columns && offset < bytes; n++, offset++) {
                ImGui::SameLine(MemoryEditorCellX(&s, window, n));
                // An isolated highlighted byte covers two glyphs. A byte that is followed by
                // another highlighted byte, or that ends the row, covers the full cell, so a run
                // shows as one bar. The group gap is added at the end of every group except in the
                // last column: with groups of 4, column 3 gets it.
                if (HighlightedAt(window, page, offset, preview_size)) {
                    ImVec2 at = ImGui::GetCursorScreenPos();
                    f32 width = s.glyph_width * 2.0f;
                    bool next_highlighted = offset + 1 < bytes && HighlightedAt(window, page, offset + 1, preview_size);
                    if (next_highlighted || n + 1 == columns) {
                        width = s.hex_cell_width;
                        i32 group = window->columns_per_group;
                        if (group > 0 && n > 0 && n + 1 < columns && (n + 1) % group == 0) width += s.spacing_between_groups;
                    }
                    draw->AddRectFilled(at, ImVec2(at.x + width, at.y + s.line_height), window->highlight_colour);
                }
                if (window->editing_offset == offset) {
                    // The byte editor: one digit stays, a second one (or Enter) writes and moves on.
                    bool data_write = false;
                    // The byte's offset makes the "##data" ID unique to each byte. A new offset is
                    // therefore a new item, which the focus request must find anew.
                    ImGui::PushID(reinterpret_cast<void*>(static_cast<uintptr_t>(offset)));
                    // The value comes through read_byte when the window has one, otherwise
                    // straight from the page.
                    u8 current = window->read_byte ? window->read_byte(page, offset) : page[offset];
                    // On the frame the editor takes the focus, its text and the address text are
                    // reset to this byte.
                    if (window->take_focus) {
                        ImGui::SetKeyboardFocusHere(0);
                        FormatBounded(window->address_input_text, sizeof(window->address_input_text), "%0*llX",
                                      s.address_digits, static_cast<unsigned long long>(base_address + offset));
                        FormatBounded(window->data_input_text, sizeof(window->data_input_text), byte_format, current);
                    }
                    ByteEditorData editor;
                    editor.cursor_pos = -1;
                    // Refreshed every frame, because the callback may need it on any frame in
                    // which the editor gains the focus.
                    FormatBounded(editor.current_text, sizeof(editor.current_text), byte_format, current);
                    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue |
                                                ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_NoHorizontalScroll |
                                                ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_AlwaysOverwrite;
                    ImGui::SetNextItemWidth(s.glyph_width * 2.0f);
                    // Enter writes and moves on. Otherwise an editor that is not active ends
                    // editing, unless it is the frame in which the focus is being given and the
                    // item is not active yet.
                    if (ImGui::InputText("##data", window->data_input_text, sizeof(window->data_input_text), flags,
                                         MemoryEditorDataInputCallback, &editor))
                        data_write = data_next = true;
                    else if (!window->take_focus && !ImGui::IsItemActive())
                        window->editing_offset = editing_next = kMemoryNoOffset;
                    window->take_focus = 0;
                    // AlwaysOverwrite moves the cursor past each typed digit, so a cursor at 2
                    // means both digits are typed and the byte is written.
                    if (editor.cursor_pos >= 2) data_write = data_next = true;
                    // An arrow move that has started neither writes nor advances; the editor
                    // simply goes to the new byte.
                    if (editing_next != kMemoryNoOffset) data_write = data_next = false;
                    unsigned int value = 0;
                    // A text that does not parse as hex writes nothing. The write goes through
                    // write_byte when the window has one, otherwise straight into the page.
                    if (data_write && sscanf(window->data_input_text, "%X", &value) == 1) {
                        if (window->write_byte) window->write_byte(app, page, offset, static_cast<u8>(value), window->user);
                        else page[offset] = static_cast<u8>(value);
                    }
                    ImGui::PopID();
                } else {
                    MemoryCellText cell = MemoryEditorCellText(window, readable, readable ? page[offset] : 0);
                    if (cell.greyed) ImGui::TextColored(grey_vec, "%s", cell.text);
                    else ImGui::TextUnformatted(cell.text);
                    // A double click starts editing only on a writable, readable page. The move is
                    // applied after the child ends.
                    if (!window->ReadOnly && readable && ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                        window->take_focus = 1;
                        editing_next = offset;
                    }
                }
                // Noted for the context menu's address. AllowWhenBlockedByActiveItem keeps the
                // hover test working while the byte editor holds the mouse.
                if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) hovered_offset = offset;
            }

            if (window->ShowAscii) {
                ImGui::SameLine(s.ascii_start);
                ImVec2 at = ImGui::GetCursorScreenPos();
                offset = static_cast<u64>(row) * row_bytes;
                ImGui::PushID(row);
                // One invisible button spans the row's ASCII text. The click's x picks the byte:
                // 20 pixels in with a glyph of 8 picks column 2. The bounds check drops clicks
                // past the last byte or at the right edge.
                if (ImGui::InvisibleButton("ascii", ImVec2(s.ascii_end - s.ascii_start, s.line_height)) && readable) {
                    u64 clicked = offset + static_cast<u64>((ImGui::GetIO().MousePos.x - at.x) / s.glyph_width);
                    if (clicked < bytes && clicked < offset + row_bytes) {
                        editing_next = clicked;
                        window->preview_offset = clicked;
                        window->take_focus = 1;
                    }
                }
                ImGui::PopID();
                // Drawn straight to the draw list, one glyph apart. The edited byte's character
                // gets the frame colour and the selection colour behind it.
                for (i32 n = 0; n < columns && offset < bytes; n++, offset++) {
                    if (offset == window->editing_offset) {
                        ImVec2 end(at.x + s.glyph_width, at.y + s.line_height);
                        draw->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_FrameBg));
                        draw->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
                    }
                    bool greyed = false;
                    char c = MemoryEditorAsciiChar(readable, readable ? page[offset] : 0, &greyed);
                    draw->AddText(at, greyed ? grey_colour : text_colour, &c, &c + 1);
                    at.x += s.glyph_width;
                }
            }
        }
    }
    ImGui::PopStyleVar(2);

    // Paging and going to an address scroll the grid.
    const f32 visible_height = ImGui::GetWindowHeight();
    // Centres the goto row: offset 0x200 in 16 columns is row 32, which at line height 13 gives y
    // 416. With a 300-pixel view the scroll is 416 - 143.5 = 272.5. The goto byte also becomes the
    // previewed one.
    if (window->goto_offset != kMemoryNoOffset) {
        if (window->goto_offset < bytes) {
            f32 row_y = static_cast<f32>(window->goto_offset / row_bytes) * s.line_height;
            ImGui::SetScrollY(row_y - (visible_height - s.line_height) * 0.5f);
            window->preview_offset = window->goto_offset;
        }
        window->goto_offset = kMemoryNoOffset;
    }
    // A bottom scroll aims one row past the last full row and centres it as the goto does; the
    // scroll request is then consumed.
    if (window->page_scroll == kMemoryPageScrollTop) {
        ImGui::SetScrollY(0.0f);
    } else if (window->page_scroll == kMemoryPageScrollBottom) {
        f32 row_y = static_cast<f32>(bytes / row_bytes) * s.line_height;
        ImGui::SetScrollY(row_y - (visible_height - s.line_height) * 0.5f);
    }
    window->page_scroll = kMemoryPageScrollNone;
    ImGui::EndChild();

    // The editor moved on by writing, or another byte was chosen.
    if (data_next && window->editing_offset != kMemoryNoOffset && window->editing_offset + 1 < bytes) {
        // Writing moves the editor and the preview to the next byte, unless the written byte is
        // the last one. The focus is taken on the next frame, once the grid draws the editor
        // there.
        window->editing_offset = window->preview_offset = window->editing_offset + 1;
        window->take_focus = 1;
    } else if (editing_next != kMemoryNoOffset) {
        // Otherwise an arrow key, a double click or an ASCII click chose the next byte.
        window->editing_offset = window->preview_offset = editing_next;
        window->take_focus = 1;
    }

    if (window->show_options) {
        ImGui::Separator();
        bool target = app->target_state != kTargetNone;
        // Both buttons need a target. Prev is off at page 0; Next is off on the last page, whose
        // base is ~0 - 4095 = 0xFFFFFFFFFFFFF000 for 4096-byte pages.
        if (PageButton("Prev page", target && window->page_base != 0)) MemoryWindowPrevPage(app, window);
        ImGui::SameLine();
        if (PageButton("Next page", target && window->page_base < ~0ull - (kMemoryPageSize - 1))) MemoryWindowNextPage(app, window);
        if (target) {
            ImGui::SameLine();
            DrawAddressField(app, window, DebuggerWindowFocused());
        }
        // A right click anywhere in the window opens the menu. It records the hovered byte, or no
        // offset when the click was not over a cell.
        if (DebuggerWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            window->menu_offset = hovered_offset;
            ImGui::OpenPopup("context");
        }
        DrawOptionsMenu(app, window);
    }
    if (window->ShowDataPreview) {
        ImGui::Separator();
        DrawPreview(window, page, readable, bytes, &s);
    }
}

// Typing in a focused window whose address is not being edited starts an address edit.
static void StartAddressEditFromKeys(MemoryWindow* window) {
    ImGuiIO& io = ImGui::GetIO();
    // Typing is left alone while an address or a byte is being edited, with Ctrl or Alt held, or
    // with the menu open.
    if (window->address_editing || window->editing_offset != kMemoryNoOffset || io.KeyCtrl || io.KeyAlt ||
        ImGui::IsPopupOpen("context"))
        return;
    // Shift+Enter edits the current expression, which Enter alone cannot, because it has no
    // modifier-free meaning here.
    if (io.KeyShift && ImGui::IsKeyPressed(VK_RETURN)) {
        MemoryWindowBeginAddressEdit(window, true);
        return;
    }
    // Checks every virtual-key code without repeat; the first key pressed that starts an edit
    // decides which kind of edit it is.
    for (int key = 0; key < 256; key++) {
        MemoryAddressKeyAction action = MemoryAddressEditKey(key);
        if (action == kAddressKeyNone || !ImGui::IsKeyPressed(key, false)) continue;
        MemoryWindowBeginAddressEdit(window, action == kAddressKeyEditCurrent);
        return;
    }
}

void DrawMemoryWindow(AppState* app, MemoryWindow* window) {
    if (!window->ShowWnd) return;
    // Pointer arithmetic: window must be an element of app->memory_windows for the index to hold.
    u32 index = static_cast<u32>(window - app->memory_windows);
    // The page holding the evaluated address is read before drawing. Its offset then sets the
    // scroll target and a 4-byte highlight: 0x401234 on page 0x401000 highlights 0x234 to 0x237.
    if (window->goto_request) {
        if (window->read_page) window->read_page(app, window->evaluated_address, window->user);
        else MemoryWindowReadPage(app, window->evaluated_address, window);
        window->goto_request = 0;
        // The page was just read, so a pending re-read is dropped as well.
        window->reread_request = 0;
        u64 offset = window->evaluated_address - window->page_base;
        // An address outside the page read leaves the scroll and highlight unchanged; the unsigned
        // subtraction makes an address below the base fail this test too.
        if (offset < kMemoryPageSize) {
            window->goto_offset = offset;
            window->highlight_start = offset;
            window->highlight_end = offset + 4;
        }
    } else if (window->reread_request) {
        if (window->read_page) window->read_page(app, window->page_base, window->user);
        else MemoryWindowReadPage(app, window->page_base, window);
        window->reread_request = 0;
    }
    if (window->focus_request) {
        ImGui::SetNextWindowFocus();
        window->focus_request = 0;
    }
    // The width for a whole page caps the window's width at the grid's natural width.
    MemoryEditorSizes sizes = SizesOf(window, kMemoryPageSize, window->page_base);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(sizes.window_width, FLT_MAX));
    bool shown = true;
    bool focused = false;
    if (AreaWindowBegin(window->title, &shown,
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavFocus |
                         ImGuiWindowFlags_NoTabTooltip)) {
        focused = DebuggerWindowFocused();
        if (focused) {
            DrawWindowFocusOverlay(app->settings);
            StartAddressEditFromKeys(window);
        }
        // A page that is not valid is drawn as unreadable.
        MemoryEditorDrawContents(app, window, window->page_valid ? window->page : nullptr, kMemoryPageSize,
                                 window->page_base);
        // A floating window narrows to its columns; a tab's page keeps its area's size.
        bool floating = (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_ChildWindow) == 0;
        // Applied after the contents so that the size uses the options just changed in the menu.
        if (window->contents_width_changed) {
            MemoryEditorSizes now = SizesOf(window, kMemoryPageSize, window->page_base);
            if (floating) ImGui::SetWindowSize(ImVec2(now.window_width, ImGui::GetWindowSize().y));
            window->contents_width_changed = 0;
        }
    }
    // Called whether or not the begin returned true.
    AreaWindowEnd();
    // Closing the window hides it and drops any address edit without applying it.
    if (!shown) {
        window->ShowWnd = 0;
        MemoryWindowEndAddressEdit(window, app, false);
    }
    // Memory windows are numbered on from kFocusedMemoryFirst in the order of app->memory_windows.
    if (focused) app->focused_window = kFocusedMemoryFirst + index;
}

// Drawing of the Registers window: the groups in columns, the changed values in the second colour,
// the group menu and the editing of values.
#include <string.h>
#include <windows.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "ui/areas/debugger_window_frame.h"
#include "ui/tool_windows/registers_window.h"

namespace {

// Draws the register groups switched on in the window's right-click menu. Each group's cells are
// built by RegisterGroupCells into one static array and laid out in ImGui columns when the group
// asks for more than one. DrawCell shows each cell in the second colour when it changed since the
// previous stop. A double-click either toggles a flag at once through RegisterWriteEdit or opens
// an inline hex field. The open field lives in g_edit across frames, so at most one cell edits at
// a time. DrawRegistersWindowFrame supplies registers and a writer only while the target is
// stopped and the engine returns them.
constexpr u32 kMaxCells = 48;

// The value being edited: which cell of which group, and its text.
struct RegisterEdit {
    // A group of -1 means no cell is being edited, so no cell matches it in DrawCell.
    i32 group;  // -1: none
    u32 cell;
    // Set when the field opens, so that the next frame moves keyboard focus into it; it is cleared
    // once used.
    u8 take_focus;
    char text[160];
};
RegisterEdit g_edit = {-1, 0, 0, {0}};

const char* const kGroupNames[kRegisterGroupCount] = {
    "RIP", "General-Purpose Registers", "EFLAGS", "Segment Registers", "MXCSR", "SSE", "AVX", "AVX-512",
};

// The array follows the RegisterGroup order and the order of kGroupNames, so the menu item g
// toggles group g's flag; group must be below kRegisterGroupCount.
u8* GroupFlag(RegistersWindowState* state, u32 group) {
    u8* flags[kRegisterGroupCount] = {&state->ShowRIP,  &state->ShowGeneralPurposeRegs, &state->ShowEFLAGS,
                                      &state->ShowSegmentRegs, &state->ShowMXCSR, &state->ShowSSE,
                                      &state->ShowAVX, &state->ShowAVX512};
    return flags[group];
}

void DrawCell(u32 group, u32 index, const RegisterCell& cell, const RegisterAreas* current, const RegisterWriter* writer,
              const ImVec4& text_colour, const ImVec4& changed_colour) {
    // A cell takes edits only with a writer that has both an engine and a thread, and with an edit
    // kind other than none.
    bool editable = writer && writer->engine && writer->thread && cell.edit.kind != kRegisterEditNone;
    // Only hex cells open the field; a bits cell never enters g_edit, because its double-click
    // toggles at once.
    if (g_edit.group == static_cast<i32>(group) && g_edit.cell == index && cell.edit.kind == kRegisterEditHex) {
        // The ID keeps each cell's "##edit" label distinct, e.g. group 2, cell 5 gives 205.
        ImGui::PushID(static_cast<int>(group * 100 + index));
        if (g_edit.take_focus) {
            ImGui::SetKeyboardFocusHere(0);
            g_edit.take_focus = 0;
        }
        ImGui::SetNextItemWidth(-FLT_MIN);
        bool enter = ImGui::InputText("##edit", g_edit.text, sizeof(g_edit.text),
                                      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll |
                                          ImGuiInputTextFlags_CharsUppercase);
        if (enter) {
            RegisterWriteEdit(writer->engine, writer->thread, current, &cell.edit, g_edit.text);
            g_edit.group = -1;
        } else if (ImGui::IsKeyPressed(VK_ESCAPE) || (!ImGui::IsItemActive() && !ImGui::IsItemActivated())) {
            g_edit.group = -1;
        }
        ImGui::PopID();
        // Returning here draws the field in place of the cell's coloured text.
        return;
    }
    ImGui::TextColored(cell.changed ? changed_colour : text_colour, "%s", cell.text);
    if (cell.tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", cell.tooltip);
    if (editable && ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        if (cell.edit.kind == kRegisterEditBits) {
            RegisterWriteEdit(writer->engine, writer->thread, current, &cell.edit, nullptr);
        } else {
            g_edit.group = static_cast<i32>(group);
            g_edit.cell = index;
            g_edit.take_focus = 1;
            // The field starts from the current value's text, in the parts the cell shows.
            RegisterEditText(current, &cell.edit, g_edit.text, sizeof(g_edit.text));
        }
    }
}

// Widens the window's content so that every column of a group holds its widest cell whole: in a narrow
// area the columns would otherwise share the visible width and clip the values; the window then scrolls
// sideways instead.
void ReserveColumnsWidth(const RegisterCell* cells, u32 count, u32 columns) {
    f32 widest = 0.0f;
    for (u32 i = 0; i < count; i++) widest = ImMax(widest, ImGui::CalcTextSize(cells[i].text).x);
    // A column's text stands between the column's padding on both sides and its border.
    f32 needed = static_cast<f32>(columns) * (widest + 2.0f * ImGui::GetStyle().ItemSpacing.x + 1.0f);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Raising CursorMaxPos makes the content at least that wide, so the frame's horizontal
    // scrollbar can reach every column.
    window->DC.CursorMaxPos.x = ImMax(window->DC.CursorMaxPos.x, window->DC.CursorPos.x + needed);
}

}  // namespace

void DrawRegistersWindow(RegistersWindowState* state, const RegisterAreas* current, const RegisterAreas* previous,
                         const RegisterWriter* writer) {
    ImGuiStyle& style = ImGui::GetStyle();
    const ImVec4 text_colour = style.Colors[ImGuiCol_Text];
    // The style's PlotLines colour serves as the second colour for changed values.
    const ImVec4 changed_colour = style.Colors[ImGuiCol_PlotLines];
    if (ImGui::BeginPopupContextWindow()) {
        for (u32 g = 0; g < kRegisterGroupCount; g++) {
            u8* flag = GroupFlag(state, g);
            // A click flips the group's flag between 0 and 1; the next loop then skips or draws
            // the group.
            if (ImGui::MenuItem(kGroupNames[g], nullptr, *flag != 0)) *flag = *flag ? 0 : 1;
        }
        ImGui::EndPopup();
    }
    // One buffer is reused for every group in every frame; kMaxCells is the capacity passed to
    // RegisterGroupCells.
    static RegisterCell cells[kMaxCells];
    for (u32 g = 0; g < kRegisterGroupCount; g++) {
        if (!*GroupFlag(state, g)) continue;
        // Starts at 1, so a group that leaves it unchanged draws in a single column with no
        // Columns call.
        u32 columns = 1;
        u32 count = RegisterGroupCells(static_cast<RegisterGroup>(g), current, previous, cells, kMaxCells, &columns);
        // The per-group ID keeps each group's "regs" columns and cell IDs apart.
        ImGui::PushID(static_cast<int>(g));
        if (columns > 1) {
            ReserveColumnsWidth(cells, count, columns);
            ImGui::Columns(static_cast<int>(columns), "regs", true);
        }
        for (u32 i = 0; i < count; i++) {
            DrawCell(g, i, cells[i], current, writer, text_colour, changed_colour);
            if (columns > 1) ImGui::NextColumn();
        }
        // Going back to one column before the separator stops the separator from being split by
        // the group's columns.
        if (columns > 1) ImGui::Columns(1);
        ImGui::PopID();
        ImGui::Separator();
    }
}

void DrawRegistersWindowFrame(RegistersWindowState* state, AppState* app) {
    DebuggerWindowFrame frame;
    if (DebuggerWindowFrameBegin(&frame, app, "Registers", &state->ShowWnd, &state->focus_request,
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavFocus |
                                     ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoTabTooltip,
                                 false)) {
        ThreadRecord* thread = nullptr;
        RegisterAreas current = {};
        // The body is drawn only when the target is stopped, an engine exists, and both engine
        // calls return 0; otherwise the window stays empty.
        if (DebugIsStopped(app) && app->engine && engine_get_current_thread(app->engine, &thread) == 0 &&
            engine_get_registers(app->engine, thread, &current) == 0) {
            RegisterAreas previous = {};
            // Without a previous set the current one stands in, so no value shows as changed.
            if (engine_get_previous_registers(app->engine, thread, &previous) != 0) previous = current;
            RegisterWriter writer = {app->engine, thread};
            DrawRegistersWindow(state, &current, &previous, &writer);
        }
    }
    DebuggerWindowFrameEnd(&frame);
}

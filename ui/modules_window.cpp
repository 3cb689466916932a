// Drawing and input of the Modules window.
#include "imgui.h"
#include "ui/area_host.h"
#include "ui/list_window_input.h"
#include "ui/threads_modules_window.h"
#include "ui/window_decorations.h"

namespace {

// Kept at file scope between frames and handed to ListTableBegin by address.
u8 g_modules_scroll_request;

// Selection callbacks for ListWindowInput; user is the ModuleEntryArray, and row must lie within
// its count.
bool IsSelected(void* user, i32 row) { return static_cast<ModuleEntryArray*>(user)->data[row].selected != 0; }
void SetSelected(void* user, i32 row, bool selected) {
    static_cast<ModuleEntryArray*>(user)->data[row].selected = selected ? 1 : 0;
}

// A click flips the flag between 0 and 1; the check mark shows the current value.
void ColumnCheck(const char* label, u8* flag) {
    if (ImGui::MenuItem(label, nullptr, *flag != 0)) *flag = *flag ? 0 : 1;
}

// The column index advances only for shown columns, so the headers line up with the data rows,
// which skip hidden columns in the same way.
void HeaderCell(int* column, u8 shown, const char* text) {
    if (!shown) return;
    ImGui::TableSetColumnIndex((*column)++);
    ImGui::TextUnformatted(text);
}

void DrawTable(ModulesWindowState* state, AppState* app) {
    ModuleEntryArray* modules = &app->modules;
    // Name is always present, and each column flag adds 0 or 1. With path and status shown: 1 + 1
    // + 0 + 0 + 1 = 3 columns.
    int columns = 1 + state->ShowPath + state->ShowAddress + state->ShowSymbolFile + state->ShowStatus;
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH |
                                  ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_BordersOuterV | ImGuiTableFlags_ScrollX |
                                  ImGuiTableFlags_ScrollY;
    // Returning here without EndTable follows the library's rule that EndTable is called only
    // after BeginTable succeeds.
    if (!ImGui::BeginTable("tbl", columns, flags)) return;
    // Freezing the first row keeps the header visible while the rows scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    // The header row holds plain texts in a row flagged as the header.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, ImGui::GetFontSize());
    int column = 0;
    HeaderCell(&column, 1, "Name");
    HeaderCell(&column, state->ShowPath, "Path");
    HeaderCell(&column, state->ShowAddress, "Address");
    HeaderCell(&column, state->ShowSymbolFile, "Symbol File");
    HeaderCell(&column, state->ShowStatus, "Symbol Status");

    // Selected rows are highlighted only while this window has focus.
    bool focused = DebuggerWindowFocused();
    ListTableTracker tracker;
    ListTableBegin(&tracker, &state->rows, &g_modules_scroll_request);
    for (i32 i = 0; i < modules->count; i++) {
        const ModuleEntry& m = modules->data[i];
        // The row index keeps item IDs apart between rows.
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ListTableRowBegin(&tracker, i);
        if (focused && m.selected) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
        column = 0;
        ImGui::TableSetColumnIndex(column++);
        ImGui::TextUnformatted(m.file_name ? m.file_name : "");
        if (state->ShowPath) {
            ImGui::TableSetColumnIndex(column++);
            ImGui::TextUnformatted(m.path ? m.path : "");
        }
        if (state->ShowAddress) {
            ImGui::TableSetColumnIndex(column++);
            // The module's range is shown as base-end in hexadecimal.
            ImGui::Text("%llX-%llX", static_cast<unsigned long long>(m.base), static_cast<unsigned long long>(m.end));
        }
        if (state->ShowSymbolFile) {
            ImGui::TableSetColumnIndex(column++);
            ImGui::TextUnformatted(m.symbol_path ? m.symbol_path : "");
        }
        if (state->ShowStatus) {
            ImGui::TableSetColumnIndex(column++);
            ImGui::TextUnformatted(ModuleStatusText(m.symbol_status));
        }
        ListTableRowEnd(&tracker);
        ImGui::PopID();
    }
    ListRows rows = {modules, modules->count, IsSelected, SetSelected};
    // A right-button release over the window counts as opening the context menu, and
    // ListWindowInput is told so.
    bool menu_opened = ImGui::IsMouseReleased(ImGuiMouseButton_Right) && ImGui::IsWindowHovered();
    ListInput input = ListWindowInput(&tracker, &state->rows, &rows, &state->focus_request, menu_opened);
    // Ctrl+C and the context menu's Copy share one copy routine.
    if (input.copy) ModulesWindowCopySelection(modules->count, modules->data, state);
    // The popup is opened before EndTable, so it is drawn inside the table's window.
    if (ImGui::BeginPopupContextWindow("modules-wnd")) {
        if (ImGui::MenuItem("Copy", "Ctrl+C")) ModulesWindowCopySelection(modules->count, modules->data, state);
        ImGui::Separator();
        // Name is shown checked and disabled because it cannot be hidden.
        ImGui::MenuItem("Name", nullptr, true, false);
        ColumnCheck("Path", &state->ShowPath);
        ColumnCheck("Address", &state->ShowAddress);
        ColumnCheck("Symbol File", &state->ShowSymbolFile);
        ColumnCheck("Symbol Status", &state->ShowStatus);
        ImGui::EndPopup();
    }
    ImGui::EndTable();
}

}  // namespace

void DrawModulesWindow(ModulesWindowState* state, AppState* app) {
    if (!state->ShowWnd) return;
    // A focus request is used once and then cleared.
    if (state->focus_request) {
        ImGui::SetNextWindowFocus();
        state->focus_request = 0;
    }
    bool shown = true;
    // The zero padding is popped right after the window begins, so it affects this window and not
    // the windows drawn after it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    bool open = AreaWindowBegin("Modules", &shown,
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
                                 ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    if (open) {
        DebuggerWindowBegun();
        if (DebuggerWindowFocused()) {
            DrawWindowFocusOverlay(app->settings);
            app->focused_window = kFocusedOther;
        }
        // With no target, or no modules, the window stays empty.
        if (app->target_state != kTargetNone && app->modules.count > 0) DrawTable(state, app);
    }
    // AreaWindowEnd runs whether or not the window is open.
    AreaWindowEnd();
    // The window's close button clears ShowWnd, so the window stays hidden from the next frame on.
    if (!shown) state->ShowWnd = 0;
}

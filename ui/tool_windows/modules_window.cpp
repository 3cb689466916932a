// Drawing and input of the Modules window.
#include "imgui.h"
#include "ui/areas/area_host.h"
#include "ui/areas/debugger_window_frame.h"
#include "ui/tool_windows/list_table.h"
#include "ui/tool_windows/threads_modules_window.h"

namespace {

// This request outlives the frame: ListWindowInput sets it when the current row moves, and the
// next drawing of that row clears it.
u8 g_modules_scroll_request;

// The selected flags live in the module entries; user is the app's module array, and row indexes
// its data.
bool IsSelected(void* user, i32 row) { return static_cast<ModuleEntryArray*>(user)->data[row].selected != 0; }
void SetSelected(void* user, i32 row, bool selected) {
    static_cast<ModuleEntryArray*>(user)->data[row].selected = selected ? 1 : 0;
}

void DrawTable(ModulesWindowState* state, AppState* app) {
    ModuleEntryArray* modules = &app->modules;
    // Name has no switch, so it is always shown. The cells below must be visited in this same
    // order, each with its own column's switch.
    const ListColumn columns[] = {
        {"Name", nullptr, 0},
        {"Path", &state->ShowPath, 0},
        {"Address", &state->ShowAddress, 0},
        {"Symbol File", &state->ShowSymbolFile, 0},
        {"Symbol Status", &state->ShowStatus, 0},
    };
    constexpr u32 kColumnCount = sizeof(columns) / sizeof(columns[0]);
    if (!ListTableBeginColumns(columns, kColumnCount, false, kListHeaderPlainRow)) return;

    bool focused = DebuggerWindowFocused();
    ListTableTracker tracker;
    ListTableBegin(&tracker, &state->rows, &g_modules_scroll_request);
    for (i32 i = 0; i < modules->count; i++) {
        const ModuleEntry& m = modules->data[i];
        // The row's index is also its id scope.
        ListRowBegin(&tracker, i, i, focused, m.selected != 0);
        int column = 0;
        if (ListNextCell(&column, true)) ImGui::TextUnformatted(m.file_name ? m.file_name : "");
        if (ListNextCell(&column, state->ShowPath)) ImGui::TextUnformatted(m.path ? m.path : "");
        if (ListNextCell(&column, state->ShowAddress))
            ImGui::Text("%llX-%llX", static_cast<unsigned long long>(m.base), static_cast<unsigned long long>(m.end));
        if (ListNextCell(&column, state->ShowSymbolFile)) ImGui::TextUnformatted(m.symbol_path ? m.symbol_path : "");
        if (ListNextCell(&column, state->ShowStatus)) ImGui::TextUnformatted(ModuleStatusText(m.symbol_status));
        ListRowEnd(&tracker);
    }
    // Built after the rows, with the same count they were drawn with, so the input sees exactly
    // the drawn rows.
    ListRows rows = {modules, modules->count, IsSelected, SetSelected};
    ListInput input = ListWindowInput(&tracker, &state->rows, &rows, &state->focus_request);
    // Ctrl+C and the menu's Copy both go through ModulesWindowCopySelection with the same entries.
    if (input.copy) ModulesWindowCopySelection(modules->count, modules->data, state);
    if (ImGui::BeginPopupContextWindow("modules-wnd")) {
        if (ImGui::MenuItem("Copy", "Ctrl+C")) ModulesWindowCopySelection(modules->count, modules->data, state);
        ImGui::Separator();
        ListColumnMenuItems(columns, kColumnCount);
        ImGui::EndPopup();
    }
    // The table ends after the input and the menu, because both still need it as the current
    // table.
    ImGui::EndTable();
}

}  // namespace

void DrawModulesWindow(ModulesWindowState* state, AppState* app) {
    DebuggerWindowFrame frame;
    if (DebuggerWindowFrameBegin(&frame, app, "Modules", &state->ShowWnd, &state->focus_request,
                                 kListWindowFlags | ImGuiWindowFlags_NoScrollWithMouse, true) &&
        app->target_state != kTargetNone && app->modules.count > 0)
        DrawTable(state, app);
    DebuggerWindowFrameEnd(&frame);
}

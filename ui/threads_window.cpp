// Drawing and input of the Threads window.
#include <windows.h>

#include "engine/interface/thread_interface.h"
#include "imgui.h"
#include "ui/area_host.h"
#include "imgui_internal.h"
#include "ui/list_window_input.h"
#include "ui/threads_modules_window.h"
#include "ui/window_decorations.h"

namespace {

// Handed to ListTableBegin every frame; nothing in this file writes it.
u8 g_threads_scroll_request;

// Reads the ImGui internal hover timer, so a tooltip appears only after the same item has been
// hovered for more than half a second.
bool HoveredLong() { return ImGui::IsItemHovered() && GImGui->HoveredIdTimer > 0.5f; }

// Flips a 0/1 byte flag; the menu item shows a check mark while the flag is nonzero.
void ColumnCheck(const char* label, u8* flag) {
    if (ImGui::MenuItem(label, nullptr, *flag != 0)) *flag = *flag ? 0 : 1;
}

// Column 0 holds the current-thread arrow, and column 1 holds the freeze and solo buttons and the
// ID. Each optional column takes the next index only when shown, in the same order as the headers
// set up in DrawTable, so the two orders must be kept alike.
void DrawRow(AppState* app, const ThreadRow& row, bool any_solo, const ThreadsWindowState* state) {
    ImGui::TableSetColumnIndex(0);
    if (row.current) DrawOutlinedIcon(kArrowColourCurrent);
    ImGui::TableSetColumnIndex(1);
    bool frozen_look = ThreadShowsFrozen(&row, any_solo);
    // row is a copy, so a click below changes only the engine's state. The push and pop keep the
    // same condition, and the new look shows on a later frame.
    if (frozen_look) {
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(255, 81, 1, 255));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(255, 81, 1, 255));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(216, 35, 35, 255));
    }
    if (ImGui::SmallButton("F")) engine_toggle_thread_frozen(app->engine, row.id);
    if (frozen_look) ImGui::PopStyleColor(3);
    if (HoveredLong()) ImGui::SetTooltip("Freeze Thread");
    ImGui::SameLine();
    if (row.solo) {
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(111, 211, 48, 255));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(111, 211, 48, 255));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(96, 181, 41, 255));
    }
    if (ImGui::SmallButton("S")) engine_toggle_thread_solo(app->engine, row.id);
    if (row.solo) ImGui::PopStyleColor(3);
    if (HoveredLong()) ImGui::SetTooltip("Solo Thread");
    ImGui::SameLine();
    ImGui::Text("%u", row.id);
    int column = 2;
    auto text = [&column](u8 shown, const char* value) {
        if (!shown) return;
        ImGui::TableSetColumnIndex(column++);
        // A null text is drawn as an empty cell.
        ImGui::TextUnformatted(value ? value : "");
    };
    text(state->ShowName, row.name);
    text(state->ShowModule, row.module);
    text(state->ShowFunctionName, row.function);
    text(state->ShowCallingFunctionName, row.last_caller);
    if (state->ShowAddress) {
        ImGui::TableSetColumnIndex(column++);
        ImGui::Text("%llX", static_cast<unsigned long long>(row.address));
    }
    if (state->ShowPriority) {
        ImGui::TableSetColumnIndex(column++);
        const char* name = ThreadPriorityName(row.priority);
        // A priority with no name is shown as its number alone.
        if (name) ImGui::Text("%s (%d)", name, row.priority);
        else ImGui::Text("%d", row.priority);
    }
}

void DrawTable(ThreadsWindowState* state, AppState* app) {
    // Names given while the target ran come with the thread list the engine publishes next.
    if (app->engine) engine_request_thread_names(app->engine);
    SnapshotBuffer* snapshot = &app->thread_snapshot;
    TicketLockGuard guard(&snapshot->lock);  // held to the table's end: the drain cannot replace it meanwhile
    i32 count = ThreadSnapshotRowCount(snapshot->data, snapshot->size);
    // Returning before BeginTable means no EndTable is owed; the guard still releases the lock on
    // return.
    if (count < 1) return;
    // Two fixed columns plus one for each shown flag (the flags are kept at 0 or 1); with every
    // column shown this is 8.
    int columns = 2 + state->ShowName + state->ShowModule + state->ShowFunctionName + state->ShowCallingFunctionName +
                  state->ShowAddress + state->ShowPriority;
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH |
                                  ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_BordersOuterV | ImGuiTableFlags_ScrollX |
                                  ImGuiTableFlags_ScrollY;
    // The selection flags are sized to the row count first. When BeginTable fails, ImGui does not
    // want EndTable, so a plain return is right.
    if (!RowSelectionResize(&state->selection, count) || !ImGui::BeginTable("tbl", columns, flags)) return;
    // Keeps the header row in place while the rows scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize, LocationArrowWidth());
    ImGui::TableSetupColumn("ID");
    if (state->ShowName) ImGui::TableSetupColumn("Name");
    if (state->ShowModule) ImGui::TableSetupColumn("Module");
    if (state->ShowFunctionName) ImGui::TableSetupColumn("Function Name");
    if (state->ShowCallingFunctionName) ImGui::TableSetupColumn("Last Known Caller");
    if (state->ShowAddress) ImGui::TableSetupColumn("Address");
    if (state->ShowPriority) ImGui::TableSetupColumn("Priority");
    ImGui::TableHeadersRow();

    bool any_solo = false;
    // Worked out before any row is drawn, because each row's frozen look depends on whether any
    // thread is solo.
    for (i32 i = 0; i < count; i++) any_solo = any_solo || ThreadSnapshotRow(snapshot->data, i).solo;
    bool focused = DebuggerWindowFocused();
    ListTableTracker tracker;
    ListTableBegin(&tracker, &state->rows, &g_threads_scroll_request);
    for (i32 i = 0; i < count; i++) {
        ThreadRow row = ThreadSnapshotRow(snapshot->data, i);
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ListTableRowBegin(&tracker, i);
        // The selection highlight is shown only while the window has focus.
        if (focused && state->selection.data[i]) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
        DrawRow(app, row, any_solo, state);
        ListTableRowEnd(&tracker);
        ImGui::PopID();
    }
    ListRows rows = ListRowsOverFlags(state->selection.data, count);
    bool menu_opened = ImGui::IsMouseReleased(ImGuiMouseButton_Right) && ImGui::IsWindowHovered();
    ListInput input = ListWindowInput(&tracker, &state->rows, &rows, &state->focus_request, menu_opened);
    // A double-clicked row, or Enter with no modifiers when exactly one row is selected, makes
    // that row's thread the current one; -1 means no row.
    i32 activate = input.double_clicked;
    if (input.keys && KeyModsNone() && ImGui::IsKeyPressed(VK_RETURN)) {
        i32 last = -1;
        if (ListSelectionCount(&rows, &last) == 1) activate = last;
    }
    // The bounds check also drops the -1 "none" value.
    if (activate >= 0 && activate < count) engine_set_current_thread(app->engine, ThreadSnapshotRow(snapshot->data, activate).id);
    if (input.copy) ThreadsWindowCopySelection(snapshot->data, count, state->selection.data, state);
    // The context menu stays inside the table and under the snapshot lock, so Copy reads the same
    // rows that were drawn.
    if (ImGui::BeginPopupContextWindow("threads-wnd")) {
        if (ImGui::MenuItem("Copy", "Ctrl+C")) ThreadsWindowCopySelection(snapshot->data, count, state->selection.data, state);
        ImGui::Separator();
        // Disabled and always checked: the ID column cannot be hidden.
        ImGui::MenuItem("ID", nullptr, true, false);
        ColumnCheck("Name", &state->ShowName);
        ColumnCheck("Module", &state->ShowModule);
        ColumnCheck("Function Name", &state->ShowFunctionName);
        ColumnCheck("Last Known Caller", &state->ShowCallingFunctionName);
        ColumnCheck("Address", &state->ShowAddress);
        ColumnCheck("Priority", &state->ShowPriority);
        ImGui::EndPopup();
    }
    ImGui::EndTable();
}

}  // namespace

// Draws nothing while ShowWnd is 0. A pending focus request is used once, then cleared. The zero
// padding is pushed only around the window's Begin. The table is drawn only while the target is
// stopped. AreaWindowEnd runs whether or not the window is open, and the close button clears
// ShowWnd.
void DrawThreadsWindow(ThreadsWindowState* state, AppState* app) {
    if (!state->ShowWnd) return;
    if (state->focus_request) {
        ImGui::SetNextWindowFocus();
        state->focus_request = 0;
    }
    bool shown = true;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    bool open = AreaWindowBegin("Threads", &shown,
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus);
    ImGui::PopStyleVar();
    if (open) {
        DebuggerWindowBegun();
        if (DebuggerWindowFocused()) {
            DrawWindowFocusOverlay(app->settings);
            app->focused_window = kFocusedOther;
        }
        if (DebugIsStopped(app)) DrawTable(state, app);
    }
    AreaWindowEnd();
    if (!shown) state->ShowWnd = 0;
}

// Drawing and input of the Threads window.
#include <windows.h>

#include "engine/interface/thread_interface.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "ui/areas/area_host.h"
#include "ui/areas/debugger_window_frame.h"
#include "ui/common/frame_requests.h"
#include "ui/common/window_decorations.h"
#include "ui/tool_windows/list_table.h"
#include "ui/tool_windows/threads_modules_window.h"

namespace {

// Draws the Threads window's table from the engine's thread-list snapshot while the target is
// stopped. The snapshot's lock is held until the table ends. Each row in view gets the
// current-thread arrow, F and S buttons that toggle freeze and solo through the engine, the id and
// the optional columns. The list helpers turn input into selection, copy and activation. A
// double-click, or Enter with exactly one row selected, makes that thread current.
// g_threads_scroll_request persists across frames and is handed to ListTableBegin.
u8 g_threads_scroll_request;

bool HoveredLong() {
    if (!ImGui::IsItemHovered()) return false;
    // The tooltip appears once the item has been hovered for more than half a second.
    if (GImGui->HoveredIdTimer > 0.5f) return true;
    UiRequestNextFrame();  // the tip's delay runs on the frames' time
    return false;
}

void DrawRow(AppState* app, const ThreadRow& row, bool any_solo, const ThreadsWindowState* state) {
    ImGui::TableSetColumnIndex(0);
    if (row.current) DrawOutlinedIcon(kArrowColourCurrent);
    ImGui::TableSetColumnIndex(1);
    // The frozen colours follow ThreadShowsFrozen, so with a solo thread every other thread's F
    // button shows them.
    bool frozen_look = ThreadShowsFrozen(&row, any_solo);
    if (frozen_look) {
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(255, 81, 1, 255));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(255, 81, 1, 255));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(216, 35, 35, 255));
    }
    if (ImGui::SmallButton("F")) engine_toggle_thread_frozen(app->engine, row.id);
    // Pops exactly the three colours pushed above, and only when they were pushed.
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
    // Cells 0 and 1 were set above, so the optional columns start at index 2.
    int column = 2;
    if (ListNextCell(&column, state->ShowName)) ImGui::TextUnformatted(row.name ? row.name : "");
    if (ListNextCell(&column, state->ShowModule)) ImGui::TextUnformatted(row.module ? row.module : "");
    if (ListNextCell(&column, state->ShowFunctionName)) ImGui::TextUnformatted(row.function ? row.function : "");
    if (ListNextCell(&column, state->ShowCallingFunctionName)) ImGui::TextUnformatted(row.last_caller ? row.last_caller : "");
    if (ListNextCell(&column, state->ShowAddress)) ImGui::Text("%llX", static_cast<unsigned long long>(row.address));
    // A priority the engine has not read yet (it reads them with the names this window asks for) shows nothing.
    if (ListNextCell(&column, state->ShowPriority) && row.priority != THREAD_PRIORITY_ERROR_RETURN) {
        const char* name = ThreadPriorityName(row.priority);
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
    // An empty or too-short snapshot draws no table.
    if (count < 1) return;
    const ListColumn columns[] = {
        {"ID", nullptr, 0},
        {"Name", &state->ShowName, 0},
        {"Module", &state->ShowModule, 0},
        {"Function Name", &state->ShowFunctionName, 0},
        {"Last Known Caller", &state->ShowCallingFunctionName, 0},
        {"Address", &state->ShowAddress, 0},
        {"Priority", &state->ShowPriority, 0},
    };
    constexpr u32 kColumnCount = sizeof(columns) / sizeof(columns[0]);
    // The selection must have one flag per row before selection.data[i] is read below.
    if (!RowSelectionResize(&state->selection, count) ||
        !ListTableBeginColumns(columns, kColumnCount, true, kListHeaderTitles))
        return;

    bool any_solo = false;
    // Every row is scanned, not only those in view, because one solo thread anywhere changes every
    // row's F button.
    for (i32 i = 0; i < count; i++) any_solo = any_solo || ThreadSnapshotRow(snapshot->data, snapshot->size, i).solo;
    bool focused = DebuggerWindowFocused();
    ListTableTracker tracker;
    ListTableBegin(&tracker, &state->rows, &g_threads_scroll_request);
    // Only the rows in view are drawn (a program may have thousands of threads); the current row is drawn
    // wherever it is, as the keys' page and the scroll that brings it into view measure it.
    ImGuiListClipper clipper;
    clipper.Begin(count);
    i32 current = state->rows.current_row;
    // Forcing the current row into the clipper's range draws it even when scrolled out of view.
    if (current >= 0 && current < count) clipper.ForceDisplayRangeByIndices(current, current + 1);
    while (clipper.Step()) {
        for (i32 i = clipper.DisplayStart; i < clipper.DisplayEnd; i++) {
            ThreadRow row = ThreadSnapshotRow(snapshot->data, snapshot->size, i);
            ListRowBegin(&tracker, i, i, focused, state->selection.data[i] != 0);
            DrawRow(app, row, any_solo, state);
            ListRowEnd(&tracker);
        }
    }
    ListRows rows = ListRowsOverFlags(state->selection.data, count);
    ListInput input = ListWindowInput(&tracker, &state->rows, &rows, &state->focus_request);
    i32 activate = input.double_clicked;
    if (input.keys && KeyModsNone() && ImGui::IsKeyPressed(VK_RETURN)) {
        i32 last = -1;
        // Enter activates a row only when exactly one is selected; last receives that row's index.
        if (ListSelectionCount(&rows, &last) == 1) activate = last;
    }
    // The range check covers a -1 meaning no activation and an index beyond the rows.
    if (activate >= 0 && activate < count) engine_set_current_thread(app->engine, ThreadSnapshotRow(snapshot->data, snapshot->size, activate).id);
    if (input.copy) ThreadsWindowCopySelection(snapshot->data, snapshot->size, count, state->selection.data, state);
    if (ImGui::BeginPopupContextWindow("threads-wnd")) {
        // The menu's Copy builds the same text as Ctrl+C.
        if (ImGui::MenuItem("Copy", "Ctrl+C")) ThreadsWindowCopySelection(snapshot->data, snapshot->size, count, state->selection.data, state);
        ImGui::Separator();
        ListColumnMenuItems(columns, kColumnCount);
        ImGui::EndPopup();
    }
    ImGui::EndTable();
}

}  // namespace

void DrawThreadsWindow(ThreadsWindowState* state, AppState* app) {
    DebuggerWindowFrame frame;
    // The table is drawn only when the frame begins and the target is stopped; the frame is ended
    // in every case.
    if (DebuggerWindowFrameBegin(&frame, app, "Threads", &state->ShowWnd, &state->focus_request,
                                 kListWindowFlags, true) &&
        DebugIsStopped(app))
        DrawTable(state, app);
    DebuggerWindowFrameEnd(&frame);
}

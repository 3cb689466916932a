// Drawing and input of the Call Stack window.
#include <string.h>
#include <windows.h>

#include "engine/interface/thread_interface.h"
#include "imgui.h"
#include "ui/areas/area_host.h"
#include "ui/areas/debugger_window_frame.h"
#include "ui/common/scratch_text.h"
#include "ui/common/window_decorations.h"
#include "ui/tool_windows/call_stack_window.h"
#include "ui/tool_windows/list_copy_text.h"
#include "ui/tool_windows/list_table.h"

namespace {

// A scroll request kept from one frame to the next and handed to ListTableBegin on each draw.
u8 g_call_stack_scroll_request;

// Size of the static buffer that holds one row's parameter texts; each row reuses it in turn.
constexpr u64 kParametersTextSize = 4096;

// The frame the user selects: the rows show it at once, the engine answers with a stop that moves the
// source and the watches there.
void SelectFrame(CallStackWindowState* state, AppState* app, i32 frame) {
    // Works as a plain click: every other row is unselected and the anchor is dropped before the
    // engine is asked to move to the frame.
    ListRows rows = ListRowsOverFlags(state->selection.data, state->selection.count);
    ListSelectionClick(&state->rows, &rows, frame, kListClickPlain);
    engine_set_current_frame(app->engine, static_cast<u32>(frame));
}

// The hex texts of a row's two address cells, kept so that drawing and copying use the same text.
struct RowCells {
    char address[24];
    char relative[24];
};

// Under the snapshot lock, this reads the header, sizes the selection flags, and reads the frame
// records in order, drawing each row and building the copy text in the same pass. Keys,
// double-clicks and the context menu are then handled, and the table is ended.
void DrawTable(CallStackWindowState* state, AppState* app) {
    SnapshotBuffer* snapshot = &app->call_stack_snapshot;
    // Held to the table's end: the drain cannot replace the snapshot while it is read.
    TicketLockGuard guard(&snapshot->lock);
    // A null snapshot gets a reader of length 0, and the early return below leaves the window
    // empty.
    ValueRecordReader reader = ValueRecordReaderOn(snapshot->data, snapshot->data ? snapshot->size : 0);
    CallStackHeader header;
    if (!snapshot->data || !CallStackReadHeader(&reader, &header)) return;
    // The frame count comes from the engine's own writer but is read like any outside count: no more
    // rows than records can fit.
    i32 count = static_cast<i32>(header.frame_count > 0xFFFFu ? 0xFFFFu : header.frame_count);
    // The function column has no visibility flag, so it is always shown and always copied.
    const ListColumn columns[] = {
        {"Module Name", &state->ShowModuleName, 0},
        {"Function Name", nullptr, 0},
        {"Address", &state->ShowAddress, 0},
        {"Relative Address", &state->ShowRelAddress, 0},
    };
    constexpr u32 kColumnCount = sizeof(columns) / sizeof(columns[0]);
    // One selection flag is kept per row. If resizing fails or the table does not begin, the
    // function returns and the guard releases the lock.
    if (!RowSelectionResize(&state->selection, count) ||
        !ListTableBeginColumns(columns, kColumnCount, true, kListHeaderTitles))
        return;

    bool focused = DebuggerWindowFocused();
    // Copying happens only while the window has focus; the request itself is still cleared after
    // this frame.
    bool copying = state->copy_request && focused;
    TextBuilder copy = ListCopyTextBegin();
    bool first_copied = true;
    bool any_collapsed = false;
    // Static and shared by all rows; it is rewritten for each row before that row's function text
    // is built.
    static char parameters[kParametersTextSize];
    ListTableTracker tracker;
    ListTableBegin(&tracker, &state->rows, &g_call_stack_scroll_request);
    // The reader only moves forward, so every record is read in order, including those of rows
    // that are scrolled out of view.
    for (i32 row = 0; row < count; row++) {
        bool detailed = CallStackRowDetailed(state->Verbosity, row);
        // One byte is held back so that the NUL written after reading always fits.
        TextBuilder parameter_text = TextBuilderOn(parameters, sizeof(parameters) - 1);
        CallStackFrame frame;
        CallStackReadFrame(&reader, &frame, detailed, &parameter_text);
        parameters[parameter_text.length] = 0;
        any_collapsed = any_collapsed || frame.collapsed;
        // The function text lives in the shared scratch, which is valid only until its next use in
        // this row.
        TextBuilder function = TextBuilderOn(UiScratchText(), kScratchTextSize - 1);
        CallStackFunctionText(&frame, detailed, parameters, &function);
        TextBuilderTerminate(&function);
        RowCells cells;
        // Addresses are printed in hex with no prefix, for example "140001000".
        FormatBounded(cells.address, sizeof(cells.address), "%llX", static_cast<unsigned long long>(frame.address));
        FormatBounded(cells.relative, sizeof(cells.relative), "%llX", static_cast<unsigned long long>(frame.offset));

        bool selected = state->selection.data[row] != 0;
        ListRowBegin(&tracker, row, row, focused, selected);
        ImGui::TableSetColumnIndex(0);
        // Row 0 always gets the current-frame arrow. Any other row gets the selected-frame arrow
        // when it is the app's selected frame.
        if (row == 0) DrawOutlinedIcon(kArrowColourCurrent);
        else if (static_cast<u32>(row) == app->selected_frame) DrawOutlinedIcon(kArrowColourSelected);
        int column = 1;
        // ListNextCell moves to the next column and reports whether it is shown. Collapsed rows
        // leave the module and address cells empty.
        if (ListNextCell(&column, state->ShowModuleName) && !frame.collapsed)
            ImGui::TextUnformatted(frame.module.text, frame.module.text + frame.module.length);
        ListNextCell(&column, true);
        ImGui::TextUnformatted(function.buffer, function.buffer + function.length);
        // A red frame 2 pixels thick, padded by 2 by 1 pixels, is drawn around a collapsed row's
        // placeholder text.
        if (frame.collapsed) {
            ImVec2 min = ImGui::GetItemRectMin();
            ImVec2 max = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2.0f, min.y - 1.0f), ImVec2(max.x + 2.0f, max.y + 1.0f),
                                                IM_COL32(255, 0, 0, 255), 0.0f, 0, 2.0f);
        }
        if (ListNextCell(&column, state->ShowAddress) && !frame.collapsed) ImGui::TextUnformatted(cells.address);
        if (ListNextCell(&column, state->ShowRelAddress) && !frame.collapsed) ImGui::TextUnformatted(cells.relative);
        ListRowEnd(&tracker);

        // Selected rows are joined by line feeds, and their shown cells by ';', for example
        // "a.exe;main();1A2B;2B". A collapsed row copies only its placeholder text.
        if (copying && selected) {
            if (!first_copied) TextBuilderAppendChar(&copy, '\n');
            first_copied = false;
            if (frame.collapsed) {
                TextBuilderAppendBytes(&copy, function.buffer, function.length);
            } else {
                bool first_cell = true;
                auto cell = [&](bool shown, const char* text, u64 length) {
                    if (!shown) return;
                    if (!first_cell) TextBuilderAppendChar(&copy, ';');
                    first_cell = false;
                    TextBuilderAppendBytes(&copy, text, length);
                };
                cell(state->ShowModuleName, frame.module.text, frame.module.length);
                cell(true, function.buffer, function.length);
                cell(state->ShowAddress, cells.address, strlen(cells.address));
                cell(state->ShowRelAddress, cells.relative, strlen(cells.relative));
            }
        }
    }
    // The text is finished and the request cleared on the frame it was seen, whether or not any
    // row was copied.
    if (state->copy_request) {
        ListCopyTextFinish(&copy);
        state->copy_request = 0;
    }

    ListRows rows = ListRowsOverFlags(state->selection.data, count);
    ListInput input = ListWindowInput(&tracker, &state->rows, &rows, &state->focus_request);
    // A double-clicked row activates; so does Enter when exactly one row is selected, taking that
    // row.
    i32 activate = input.double_clicked;
    u32 selected_frame = app->selected_frame;
    if (input.keys) {
        i32 last = -1;
        if (KeyModsNone() && ImGui::IsKeyPressed(VK_RETURN) && ListSelectionCount(&rows, &last) == 1) activate = last;
        // Ctrl+Up goes one frame towards row 0 and Ctrl+Down one away, each kept inside the table.
        // For example, with 5 rows and frame 4 selected, Ctrl+Down does nothing.
        if (KeyModsCtrlOnly() && ImGui::IsKeyPressed(VK_UP) && selected_frame != 0)
            SelectFrame(state, app, static_cast<i32>(selected_frame) - 1);
        if (KeyModsCtrlOnly() && ImGui::IsKeyPressed(VK_DOWN) && selected_frame + 1 < static_cast<u32>(count))
            SelectFrame(state, app, static_cast<i32>(selected_frame) + 1);
    }
    // Only a row index inside the table is sent to the engine.
    if (activate >= 0 && activate < count) engine_set_current_frame(app->engine, static_cast<u32>(activate));
    if (input.copy) state->copy_request = 1;

    if (ImGui::BeginPopupContextWindow("callstack-wnd")) {
        // Copy is enabled when at least one row is selected; it is carried out on the next draw.
        if (ImGui::MenuItem("Copy", "Ctrl+C", false, ListSelectionCount(&rows, nullptr) >= 1)) state->copy_request = 1;
        ImGui::Separator();
        if (ImGui::MenuItem("Next Frame", "Ctrl+Up", false, selected_frame != 0))
            engine_set_current_frame(app->engine, selected_frame - 1);
        if (ImGui::MenuItem("Prev Frame", "Ctrl+Down", false, selected_frame + 1 < static_cast<u32>(count)))
            engine_set_current_frame(app->engine, selected_frame + 1);
        ImGui::Separator();
        // The item's index is stored as the verbosity, and the item matching the current value is
        // checked.
        static const char* const kVerbosityNames[] = {"Minimal", "Top Frame Detailed", "Detailed"};
        for (u32 v = 0; v < 3; v++) {
            if (ImGui::MenuItem(kVerbosityNames[v], nullptr, state->Verbosity == v)) state->Verbosity = v;
        }
        // Offered only when the thread is flagged for overflow. The item is checked while the
        // snapshot holds a collapsed record, and choosing it asks the engine for the opposite
        // setting.
        if (header.overflow) {
            ImGui::Separator();
            if (ImGui::MenuItem("Collapse Repeated Frames", nullptr, any_collapsed))
                engine_set_collapse_repeated_frames(app->engine, any_collapsed ? 0 : 1);
        }
        ImGui::Separator();
        ListColumnMenuItems(columns, kColumnCount);
        ImGui::EndPopup();
    }
    // This closes the table begun by ListTableBeginColumns; the early returns above come before
    // that begin or on its failure.
    ImGui::EndTable();
}

}  // namespace

// The table is drawn only while the debuggee is stopped. The frame's end is called whether or not
// its begin returned true.
void DrawCallStackWindow(CallStackWindowState* state, AppState* app) {
    DebuggerWindowFrame frame;
    if (DebuggerWindowFrameBegin(&frame, app, "Call Stack", &state->ShowWnd, &state->focus_request,
                                 kListWindowFlags, true)) {
        ImGui::Separator();
        if (DebugIsStopped(app)) DrawTable(state, app);
    }
    DebuggerWindowFrameEnd(&frame);
}

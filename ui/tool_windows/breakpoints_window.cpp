// Drawing and input of the Breakpoints window.
#include <windows.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "ui/areas/area_host.h"
#include "ui/areas/debugger_window_frame.h"
#include "ui/common/window_decorations.h"
#include "ui/tool_windows/breakpoints_window.h"
#include "ui/tool_windows/list_copy_text.h"
#include "ui/tool_windows/list_table.h"

namespace {

u8 g_breakpoints_scroll_request;

// Selection callbacks for the list helpers. user is the breakpoint array, and the state lives in
// each record's selected byte.
bool IsSelected(void* user, i32 row) { return static_cast<BreakpointArray*>(user)->data[row].selected != 0; }
void SetSelected(void* user, i32 row, bool selected) {
    static_cast<BreakpointArray*>(user)->data[row].selected = selected ? 1 : 0;
}

// A row view over the breakpoint array, used for selection counting and list input.
ListRows RowsOf(AppState* app) { return ListRows{&app->breakpoints, app->breakpoints.count, IsSelected, SetSelected}; }

// ORs the flags, so requests from several places in one frame add up instead of replacing each
// other.
void Merge(BreakpointDialogRequest* into, BreakpointDialogRequest from) {
    into->function |= from.function;
    into->source_line |= from.source_line;
    into->address |= from.address;
    into->processor |= from.processor;
}

// The one selected record, or null.
Breakpoint* SingleSelected(AppState* app) {
    ListRows rows = RowsOf(app);
    i32 last = -1;
    // ListSelectionCount also reports the index of the last selected row in last.
    if (ListSelectionCount(&rows, &last) != 1) return nullptr;
    return &app->breakpoints.data[last];
}

void CopySelected(AppState* app) {
    TextBuilder builder = ListCopyTextBegin();
    BreakpointsCopyText(&builder, app);
    ListCopyTextFinish(&builder);
}

// The texts of a row beside its box: the description, the error in a red frame, the binding greyed.
void DrawRowTexts(const Breakpoint* bp) {
    // The error is framed by the item's rectangle widened 2 pixels on each side and 1 pixel above
    // and below, drawn 2 pixels thick in red.
    BreakpointTexts texts;
    BreakpointDescribe(&texts, bp);
    ImGui::SameLine();
    ImGui::TextUnformatted(texts.description);
    if (texts.error) {
        ImGui::SameLine();
        ImGui::TextUnformatted(texts.error);
        ImVec2 min = ImGui::GetItemRectMin();
        ImVec2 max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2.0f, min.y - 1.0f), ImVec2(max.x + 2.0f, max.y + 1.0f),
                                            IM_COL32(255, 0, 0, 255), 0.0f, 0, 2.0f);
    }
    if (texts.resolution) {
        ImGui::SameLine();
        ImGui::TextDisabled("%s", texts.resolution);
    }
    // Hit counts are shown only for bound breakpoints.
    if (bp->resolution == kResolutionBound) {
        ImGui::SameLine();
        ImGui::TextDisabled("hits: %u", BreakpointHitCount(bp));
    }
}

// The "New ..." items, shared by both menus.
void NewBreakpointItems(AppState* app, u32 target_state, BreakpointDialogRequest* request) {
    // Each item prepares the dialog for a new breakpoint of its kind and sets its open flag. A
    // processor breakpoint is offered only while the target is stopped and fewer than the maximum
    // are enabled.
    if (ImGui::MenuItem("New Function Breakpoint...", "Ctrl+B")) {
        BreakpointDialogPrepareNew(app, kBreakpointFunction);
        request->function = 1;
    }
    bool processor_allowed = target_state == kTargetStopped && BreakpointCountEnabledProcessor(app) < kMaxEnabledProcessorBreakpoints;
    if (ImGui::MenuItem("New Processor Breakpoint...", "Ctrl+P", false, processor_allowed)) {
        BreakpointDialogPrepareNew(app, kBreakpointProcessor);
        request->processor = 1;
    }
    if (ImGui::MenuItem("New Address Breakpoint...")) {
        BreakpointDialogPrepareNew(app, kBreakpointAddress);
        request->address = 1;
    }
}

void DrawContextMenu(AppState* app, u32 target_state, BreakpointDialogRequest* request) {
    if (!ImGui::BeginPopupContextWindow("breakpoints-wnd")) return;
    Breakpoint* single = SingleSelected(app);
    bool stopped = target_state == kTargetStopped;
    // Edit needs exactly one selected row; a processor breakpoint can be edited here only while
    // the target is stopped.
    if (ImGui::MenuItem("Edit", "Alt+Enter", false, single && (single->kind != kBreakpointProcessor || stopped))) {
        u32 kind = single->kind;
        BreakpointDialogLoad(app, single->id);
        Merge(request, BreakpointKindDialogFlags(kind));
    }
    if (ImGui::MenuItem("Copy", "Ctrl+C")) CopySelected(app);
    // Read again so that Copy Address reflects the selection after the items above have run this
    // frame.
    single = SingleSelected(app);
    if (ImGui::MenuItem("Copy Address", nullptr, false, single && single->resolution == kResolutionBound)) {
        char text[32];
        // "0x" plus at most 16 hex digits and a NUL fit in 32 bytes.
        FormatBounded(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(single->resolved_address));
        ImGui::SetClipboardText(text);
    }
    if (ImGui::MenuItem("Delete", "Del")) BreakpointsDeleteSelected(app);
    ImGui::Separator();
    NewBreakpointItems(app, target_state, request);
    ImGui::Separator();
    if (ImGui::MenuItem("Enable All Breakpoints")) BreakpointsEnableAll(app);
    if (ImGui::MenuItem("Disable All Breakpoints")) BreakpointsDisableAll(app);
    if (ImGui::MenuItem("Delete All Breakpoints")) BreakpointRemoveAll(app);
    ImGui::Separator();
    // Disabled and always checked: the Description column cannot be hidden.
    ImGui::MenuItem("Description", nullptr, true, false);
    ImGui::EndPopup();
}

// Acts only when the list hands keys to the window. Delete removes the selection whatever the
// modifiers; Enter alone goes to the source of the single selected breakpoint; Space alone toggles
// the selected ones.
void WindowKeys(AppState* app, const ListInput& input, BreakpointDialogRequest* request) {
    if (!input.keys) return;
    if (ImGui::IsKeyPressed(VK_DELETE)) BreakpointsDeleteSelected(app);
    if (ImGui::IsKeyPressed(VK_RETURN)) {
        Breakpoint* single = SingleSelected(app);
        if (single && KeyModsAltOnly()) {
            // The edit dialog opens in every state, for processor breakpoints too.
            u32 kind = single->kind;
            BreakpointDialogLoad(app, single->id);
            Merge(request, BreakpointKindDialogFlags(kind));
        } else if (single && KeyModsNone()) {
            BreakpointGotoSource(app, single);
        }
    }
    if (ImGui::IsKeyPressed(VK_SPACE) && KeyModsNone()) BreakpointsToggleSelected(app);
    if (input.copy) CopySelected(app);
}

}  // namespace

void DrawBreakpointsWindow(AppState* app, u32 target_state) {
    // Dialog requests are collected over the whole window and turned into an open request only
    // after the frame ends.
    BreakpointDialogRequest request = {0, 0, 0, 0};
    DebuggerWindowFrame frame;
    if (DebuggerWindowFrameBegin(&frame, app, "Breakpoints", &app->breakpoints_window_shown,
                                 &app->breakpoints_window_focus_request,
                                 kListWindowFlags, true)) {
        static const ListColumn kColumns[] = {{"Description", nullptr, ImGuiTableColumnFlags_WidthStretch}};
        // With no breakpoints, or when the table is not begun, the context menu still offers the
        // "New ..." items, and no EndTable is owed.
        if (app->breakpoints.count <= 0 || !ListTableBeginColumns(kColumns, 1, true, kListHeaderTitles)) {
            if (ImGui::BeginPopupContextWindow("breakpoints-wnd")) {
                NewBreakpointItems(app, target_state, &request);
                ImGui::EndPopup();
            }
        } else {
            ListTableTracker tracker;
            ListTableBegin(&tracker, &app->breakpoints_rows, &g_breakpoints_scroll_request);
            bool focused = DebuggerWindowFocused();
            // 0 stands for "no box clicked this frame".
            u32 toggle_id = 0;
            // Counted once before the rows, so every row is judged against the same number.
            const u32 processor_count = BreakpointCountEnabledProcessor(app);
            // Row by row by index: nothing here changes the array; the box's toggle waits until the rows are drawn.
            for (i32 i = 0; i < app->breakpoints.count; i++) {
                const Breakpoint* bp = &app->breakpoints.data[i];
                ListRowBegin(&tracker, i, static_cast<int>(bp->id), focused, bp->selected != 0);
                ImGui::TableSetColumnIndex(0);
                if (bp->id == app->last_hit_breakpoint_id) DrawOutlinedIcon(kArrowColourCurrent);
                ImGui::TableSetColumnIndex(1);
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
                // Only an unchecked processor box is locked: it could not be enabled while the
                // target runs or once the limit is reached. A checked box can always be cleared.
                bool box_disabled = bp->kind == kBreakpointProcessor && !bp->enabled &&
                                    (target_state != kTargetStopped || processor_count >= kMaxEnabledProcessorBreakpoints);
                if (box_disabled) {
                    ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
                    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.5f);
                }
                bool enabled = bp->enabled != 0;
                // The local copy of enabled is thrown away; only the id is kept, and the real
                // toggle happens after the loop.
                if (ImGui::Checkbox("##cb", &enabled) && !box_disabled) toggle_id = bp->id;
                if (box_disabled) {
                    ImGui::PopStyleVar();
                    ImGui::PopItemFlag();
                }
                // Pops the frame padding pushed before the box.
                ImGui::PopStyleVar();
                DrawRowTexts(bp);
                ListRowEnd(&tracker);
            }
            if (toggle_id) BreakpointToggleEnabled(app, toggle_id);
            ListRows rows = RowsOf(app);
            ListInput input = ListWindowInput(&tracker, &app->breakpoints_rows, &rows, &app->breakpoints_window_focus_request);
            // The bounds check drops -1 and any row that no longer exists.
            if (input.double_clicked >= 0 && input.double_clicked < app->breakpoints.count)
                BreakpointGotoSource(app, &app->breakpoints.data[input.double_clicked]);
            WindowKeys(app, input, &request);
            DrawContextMenu(app, target_state, &request);
            ImGui::EndTable();
        }
    }
    DebuggerWindowFrameEnd(&frame);
    // The dialogs are drawn in the frame's own scope: each takes its open request there.
    if (request.function) app->breakpoint_dialog.open_request = kBreakpointFunction + 1;
    if (request.source_line) app->breakpoint_dialog.open_request = kBreakpointSourceLine + 1;
    if (request.address) app->breakpoint_dialog.open_request = kBreakpointAddress + 1;
    if (request.processor) app->breakpoint_dialog.open_request = kBreakpointProcessor + 1;
}

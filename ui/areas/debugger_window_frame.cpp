/*
 * Begins and ends a debugger window as a tab of its area, keeping in the frame whether the window
 * began and its close box's state. DebuggerWindowFrameEnd reads that state after AreaWindowEnd and
 * clears the window's shown flag. While the window has the keyboard focus, it draws the focus
 * overlay and records the focused window as other.
 */
#include "ui/areas/debugger_window_frame.h"

#include "ui/areas/area_host.h"
#include "ui/common/window_decorations.h"

bool DebuggerWindowFrameBegin(DebuggerWindowFrame* frame, AppState* app, const char* name, u8* show, u8* focus_request,
                              ImGuiWindowFlags flags, bool zero_padding) {
    *frame = DebuggerWindowFrame{show, true, false, false};
    if (!*show) return false;
    if (*focus_request) {
        ImGui::SetNextWindowFocus();
        *focus_request = 0;
    }
    if (zero_padding) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    bool open = AreaWindowBegin(name, &frame->shown, flags);
    if (zero_padding) ImGui::PopStyleVar();
    // Set before the open check, so that End also ends a window that began but is not drawing its
    // contents.
    frame->begun = true;
    if (!open) return false;
    frame->focused = DebuggerWindowFocused();
    if (frame->focused) {
        DrawWindowFocusOverlay(app->settings);
        app->focused_window = kFocusedOther;
    }
    return true;
}

void DebuggerWindowFrameEnd(DebuggerWindowFrame* frame) {
    if (!frame->begun) return;
    AreaWindowEnd();
    frame->begun = false;
    if (!frame->shown) *frame->show = 0;
}

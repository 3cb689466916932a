#include "ui/common/window_decorations.h"

#include "imgui.h"
#include "imgui_internal.h"
#include "session/settings/settings.h"

void DrawOutlinedIcon(u32 colour) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 at = ImGui::GetCursorScreenPos();
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) draw->AddText(ImVec2(at.x + dx, at.y + dy), IM_COL32(0, 0, 0, 255), kGlyphLocationArrow);
    }
    draw->AddText(at, colour, kGlyphLocationArrow);
}

// The window that asked for the focus frame, and the frame it asked in.
static ImGuiID g_framed_window;
static int g_framed_frame = -1;

void DrawWindowFocusOverlay(const Settings* settings) {
    if (!settings || !settings->ShowWindowFocus) return;
    g_framed_window = ImGui::GetCurrentWindow()->ID;
    g_framed_frame = ImGui::GetFrameCount();
}

void DrawWindowFocusFrame() {
    if (g_framed_frame != ImGui::GetFrameCount()) return;
    ImGuiWindow* window = ImGui::FindWindowByID(g_framed_window);
    if (!window || window->LastFrameActive != ImGui::GetFrameCount()) return;
    // A window's children are rendered after it, in the order they began, and theirs after them: the
    // last child's last child (and so on) is rendered last of all of them.
    ImGuiWindow* last = window;
    while (last->DC.ChildWindows.Size > 0 && last->DC.ChildWindows.back()->LastFrameActive == ImGui::GetFrameCount())
        last = last->DC.ChildWindows.back();
    ImDrawList* draw = last->DrawList;
    ImVec2 min = window->Pos;
    ImVec2 max(min.x + window->Size.x, min.y + window->Size.y);
    // Over everything the window drew, its scroll bars and title included.
    draw->PushClipRect(ImVec2(0.0f, 0.0f), ImGui::GetIO().DisplaySize, false);
    draw->AddRect(min, max, IM_COL32(255, 255, 0, 255), 0.0f, 0, 1.0f);
    draw->PopClipRect();
}

float LocationArrowWidth() { return ImGui::CalcTextSize(kGlyphLocationArrow).x; }

#include "ui/window_decorations.h"

#include "imgui.h"
#include "imgui_internal.h"
#include "session/settings.h"

void DrawOutlinedIcon(u32 colour) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 at = ImGui::GetCursorScreenPos();
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) draw->AddText(ImVec2(at.x + dx, at.y + dy), IM_COL32(0, 0, 0, 255), kGlyphLocationArrow);
    }
    draw->AddText(at, colour, kGlyphLocationArrow);
}

void DrawWindowFocusOverlay(const Settings* settings) {
    if (!settings || !settings->ShowWindowFocus) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec2 min = ImGui::GetWindowPos();
    ImVec2 size = ImGui::GetWindowSize();
    ImGuiIO& io = ImGui::GetIO();
    // Over everything the window drew, its scroll bars and title included.
    draw->PushClipRect(ImVec2(0.0f, 0.0f), io.DisplaySize, false);
    draw->AddRect(min, ImVec2(min.x + size.x, min.y + size.y), IM_COL32(255, 255, 0, 255), 0.0f, 0, 1.0f);
    draw->PopClipRect();
}

float LocationArrowWidth() { return ImGui::CalcTextSize(kGlyphLocationArrow).x; }

// The pages of the main window's areas share one root window, so "root and children" would take a
// neighbouring tab's focus for this window's: the window begun is the reference instead.
static ImGuiWindow* g_debugger_window = nullptr;

void DebuggerWindowBegun() { g_debugger_window = ImGui::GetCurrentWindow(); }

bool DebuggerWindowFocused() {
    ImGuiContext& g = *GImGui;
    return g_debugger_window && g.NavWindow && ImGui::IsWindowChildOf(g.NavWindow, g_debugger_window, true);
}

bool DebuggerWindowHovered() {
    ImGuiContext& g = *GImGui;
    return g_debugger_window && g.HoveredWindow && ImGui::IsWindowChildOf(g.HoveredWindow, g_debugger_window, true);
}

#include "ui/common/window_decorations.h"

#include "imgui.h"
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

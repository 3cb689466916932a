// Colours of the user interface by the UiStyle setting.
#include "app/app_frame.h"
#include "imgui.h"
#include "ui/memory/memory_editor.h"

void AppApplyStyleColours(AppState* app, AppShell* shell) {
    i32 style = shell->settings->UiStyle;
    if (style == shell->applied_style) return;
    ImVec4* colors = ImGui::GetStyle().Colors;
    if (style == kUiStyleLight) {
        ImGui::StyleColorsLight();
        colors[ImGuiCol_PlotLines] = ImVec4(1.0f, 0.0f, 0.2196f, 1.0f);
    } else {
        ImGui::StyleColorsDark();
        colors[ImGuiCol_TabActive] = ImVec4(0.44f, 0.57f, 0.75f, 1.0f);
        colors[ImGuiCol_PlotLines] = ImVec4(0.9686f, 0.6314f, 0.6314f, 1.0f);
    }
    colors[ImGuiCol_TitleBgCollapsed] = colors[ImGuiCol_TitleBgActive];
    // The memory windows' highlights follow the dark style only for UiStyle 1 itself.
    MemoryWindowsApplyStyle(app, style);
    shell->applied_style = style;
}

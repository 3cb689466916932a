// Colours of the user interface by the UiStyle setting.
#include "app/app_frame.h"
#include "imgui.h"

void AppApplyStyleColours(AppShell* shell) {
    i32 style = shell->settings.ui_style;
    if (style == shell->applied_style) return;
    ImVec4* colors = ImGui::GetStyle().Colors;
    if (style == 2) {
        ImGui::StyleColorsLight();
        colors[ImGuiCol_PlotLines] = ImVec4(1.0f, 0.0f, 0.2196f, 1.0f);
    } else {
        ImGui::StyleColorsDark();
        colors[ImGuiCol_TabActive] = ImVec4(0.44f, 0.57f, 0.75f, 1.0f);
        colors[ImGuiCol_PlotLines] = ImVec4(0.9686f, 0.6314f, 0.6314f, 1.0f);
    }
    colors[ImGuiCol_TitleBgCollapsed] = colors[ImGuiCol_TitleBgActive];
    shell->applied_style = style;
}

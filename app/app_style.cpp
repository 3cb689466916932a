// Colours of the user interface by the UiStyle setting.
#include "app/app_frame.h"
#include "imgui.h"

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
    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        MemoryWindow* w = &app->memory_windows[i];
        bool dark = style == kUiStyleDark;
        w->highlight_colour = dark ? 0x32FFFFFFu : 0x323F3F3Fu;
        const ImVec4 second = dark ? ImVec4(1.0f, 1.0f, 0.0f, 1.0f) : ImVec4(0.3882f, 0.0f, 0.3882f, 1.0f);
        w->address_emphasis_colour[0] = second.x;
        w->address_emphasis_colour[1] = second.y;
        w->address_emphasis_colour[2] = second.z;
        w->address_emphasis_colour[3] = second.w;
    }
    shell->applied_style = style;
}

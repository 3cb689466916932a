// The hover tip's window. Until the watch window can draw the quick watch as a tool-tip, the tip shows
// the watched expression.
#include "session/app_state.h"
#include "ui/code/source_windows.h"

void DrawHoverTipBody(AppState* app, ImVec2* out_size, bool* out_hovered) {
    ImGui::Begin("##quickwatch", nullptr,
                 ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    const WatchEntryList* list = &app->quick_watch.entries;
    if (list->count > 0) ImGui::TextUnformatted(list->data[0].expression);
    *out_size = ImGui::GetWindowSize();
    *out_hovered = ImGui::IsWindowHovered();
    ImGui::End();
}

// The main window's areas: one host per area with a tab bar, the debugger windows as its tabs.
#include <stdio.h>

#include "app/app_frame.h"
#include "imgui.h"
#include "imgui_internal.h"

// The windows each area shows in a first run's layout (the others start hidden).
static const char* const kSourceTabs[] = {nullptr};
// An area whose list starts with nullptr gets neither the title strip nor a tab bar; only its
// empty child window is drawn.
static const char* const kDisassemblyTabs[] = {nullptr};
static const char* const kLowerLeftTabs[] = {"Threads", "Modules", nullptr};
static const char* const kLowerRightTabs[] = {"Watch 1", "Call Stack", "Breakpoints", "Output", nullptr};
// Indexed by area number like kAreaNames and the layout's rectangles, so the order of all three
// must stay the same.
static const char* const* const kAreaTabs[kAreaCount] = {kSourceTabs, kDisassemblyTabs, kLowerLeftTabs,
                                                         kLowerRightTabs};
static const char* const kAreaNames[kAreaCount] = {"##area_source", "##area_disassembly", "##area_lower_left",
                                                   "##area_lower_right"};

// Pixels between neighbouring areas; the separators and splitters below are placed inside this
// gap.
constexpr float kAreaGap = 2.0f;

// A tab bar that looks focused only in the area that has the focus, as the tab bars of docked windows do.
static bool begin_area_tab_bar(const char* id, bool focused) {
    // BeginTabBar has no way to pass ImGuiTabBarFlags_IsFocused, so the bar is built through the
    // internal BeginTabBarEx; the caller may call EndTabBar only when this returns true.
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    if (window->SkipItems) return false;
    ImGuiTabBar* tab_bar = g.TabBars.GetOrAddByKey(window->GetID(id));
    // One text line plus top and bottom frame padding, the same height as the strip the caller
    // paints, so the tabs sit exactly on it.
    ImRect bar(window->DC.CursorPos.x, window->DC.CursorPos.y, window->WorkRect.Max.x,
               window->DC.CursorPos.y + g.FontSize + g.Style.FramePadding.y * 2.0f);
    tab_bar->ID = window->GetID(id);
    ImGuiTabBarFlags flags = ImGuiTabBarFlags_Reorderable | ImGuiTabBarFlags_TabListPopupButton |
                             ImGuiTabBarFlags_FittingPolicyScroll | ImGuiTabBarFlags_NoTooltip;
    return ImGui::BeginTabBarEx(tab_bar, bar, flags | (focused ? ImGuiTabBarFlags_IsFocused : 0));
}

// Splitters between the areas: dragging one moves its ratio.
static void draw_splitter(const char* id, ImVec2 pos, ImVec2 size, bool vertical, float length, float* ratio,
                          bool share_after) {
    ImGui::SetCursorScreenPos(pos);
    ImGui::InvisibleButton(id, size);
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
        ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (ImGui::IsItemActive() && length > 0.0f) {
        // The ratio moves by the mouse delta as a fraction of length: with length 800 and
        // share_after set, a drag of 8 pixels to the right lowers the ratio by 0.01.
        float delta = vertical ? ImGui::GetIO().MouseDelta.x : ImGui::GetIO().MouseDelta.y;
        *ratio += (share_after ? -delta : delta) / length;
    }
}

void AppDrawAreaHosts(AppShell* shell) {
    // The splitters change the ratios only after the layout below, so a drag takes effect next
    // frame, clamped here first.
    AreaSplitsClamp(&shell->splits);
    ImVec2 origin = ImGui::GetCursorScreenPos();
    ImVec2 avail = ImGui::GetContentRegionAvail();
    AreaRect rects[kAreaCount];
    AreaLayoutCompute(&shell->splits, origin.x, origin.y, avail.x, avail.y, kAreaGap, rects);

    for (u32 a = 0; a < kAreaCount; a++) {
        const AreaRect& r = rects[a];
        // No child is begun for such an area, so no EndChild is owed; its rectangle is still used
        // by the separators and splitters below.
        if (r.w < 1.0f || r.h < 1.0f) continue;
        ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
        ImGui::BeginChild(kAreaNames[a], ImVec2(r.w, r.h), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::PopStyleVar();
        // ChildWindows makes focus inside a tab's content count; active_area keeps the last
        // focused area while focus is elsewhere.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) shell->active_area = a;
        bool focused = shell->active_area == a;
        const char* const* tabs = kAreaTabs[a];
        if (tabs[0]) {
            // The strip behind the tabs, as a docked node's title bar.
            ImDrawList* draw = ImGui::GetWindowDrawList();
            float strip = ImGui::GetFontSize() + ImGui::GetStyle().FramePadding.y * 2.0f;
            draw->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + strip),
                                ImGui::GetColorU32(focused ? ImGuiCol_TitleBgActive : ImGuiCol_TitleBg));
            if (begin_area_tab_bar("##tabs", focused)) {
                for (u32 t = 0; tabs[t]; t++) {
                    if (ImGui::BeginTabItem(tabs[t])) {
                        shell->selected_tab[a] = t;
                        // The area child was begun with zero padding; the content child gets the
                        // style's padding back, read when BeginChild runs, so the pop can follow
                        // it.
                        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImGui::GetStyle().WindowPadding);
                        ImGui::BeginChild("##content", ImVec2(0.0f, 0.0f), false,
                                          ImGuiWindowFlags_AlwaysUseWindowPadding);
                        ImGui::TextDisabled("%s", tabs[t]);
                        ImGui::EndChild();
                        ImGui::PopStyleVar();
                        ImGui::EndTabItem();
                    }
                }
                ImGui::EndTabBar();
            }
        }
        ImGui::EndChild();
    }

    // The gaps read as separators.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImU32 separator = ImGui::GetColorU32(ImGuiCol_Separator);
    for (u32 a = 0; a < kAreaCount; a++) {
        const AreaRect& r = rects[a];
        // One pixel outside each area, which falls inside the two-pixel gap.
        draw->AddRect(ImVec2(r.x - 1.0f, r.y - 1.0f), ImVec2(r.x + r.w + 1.0f, r.y + r.h + 1.0f), separator);
    }

    // Splitters in the gaps: the upper/lower edge, the disassembly's left edge, the lower right part's left edge.
    const AreaRect& src = rects[kAreaSource];
    const AreaRect& lower_left = rects[kAreaLowerLeft];
    // Six pixels, centred on the gap's middle, so each splitter reaches two pixels into the areas
    // on both sides and is easier to grab.
    float grab = kAreaGap + 4.0f;
    // The horizontal splitter spans the whole width and divides by the full height; the two
    // vertical ones divide by the full width.
    draw_splitter("##split_lower", ImVec2(origin.x, src.y + src.h + kAreaGap * 0.5f - grab * 0.5f),
                  ImVec2(avail.x, grab), false, avail.y, &shell->splits.lower, true);
    draw_splitter("##split_upper", ImVec2(src.x + src.w + kAreaGap * 0.5f - grab * 0.5f, src.y),
                  ImVec2(grab, src.h), true, avail.x, &shell->splits.upper_right, true);
    draw_splitter("##split_bottom", ImVec2(lower_left.x + lower_left.w + kAreaGap * 0.5f - grab * 0.5f, lower_left.y),
                  ImVec2(grab, lower_left.h), true, avail.x, &shell->splits.lower_right, true);
}

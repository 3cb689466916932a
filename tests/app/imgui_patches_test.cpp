// The program's changes inside Dear ImGui: the extra key slots, the sorted tab list, the text filter's
// arrow keys and the menu item's shortcut colour.
#include <gtest/gtest.h>
#include <windows.h>

#include "imgui.h"
#include "imgui_internal.h"
#include "tests/app/imgui_test_context.h"

TEST(ImGuiPatches, FourKeySlotsFollowZ) {
    EXPECT_EQ(ImGuiKey_Z + 1, ImGuiKey_H);
    EXPECT_EQ(ImGuiKey_L, 25);
    EXPECT_EQ(ImGuiKey_COUNT, 26);
    HeadlessImGui gui;
    // The library starts every slot unmapped, the new ones too.
    EXPECT_EQ(ImGui::GetIO().KeyMap[ImGuiKey_L], -1);
}

// Makes one frame with a tab bar of the given tabs and returns the sorted names of its tab list.
static std::vector<std::string> sorted_tab_names(const std::vector<const char*>& tabs) {
    std::vector<std::string> names;
    for (int frame = 0; frame < 2; frame++) {
        ImGui::NewFrame();
        ImGui::Begin("host");
        ImGui::BeginTabBar("bar");
        for (const char* tab : tabs)
            if (ImGui::BeginTabItem(tab)) ImGui::EndTabItem();
        ImGuiTabBar* bar = GImGui->CurrentTabBar;
        if (frame == 1) {
            ImGui::TabBarSortTabsByName(bar);
            for (ImGuiTabItem* tab : bar->TabsSorted) names.push_back(bar->GetTabName(tab));
        }
        ImGui::EndTabBar();
        ImGui::End();
        ImGui::EndFrame();
    }
    return names;
}

TEST(ImGuiPatches, TabListIsSortedByNameIgnoringCase) {
    HeadlessImGui gui;
    EXPECT_EQ(sorted_tab_names({"Watch 2", "breakpoints", "Output", "Call Stack"}),
              (std::vector<std::string>{"breakpoints", "Call Stack", "Output", "Watch 2"}));
    // Case is folded to lower case: '_' (0x5F) sorts before 'a' (0x61), though after 'A' (0x41).
    EXPECT_EQ(sorted_tab_names({"WatchA", "Watch_1"}), (std::vector<std::string>{"Watch_1", "WatchA"}));
}

TEST(ImGuiPatches, TabListFollowsTabsAddedLater) {
    HeadlessImGui gui;
    sorted_tab_names({"b", "c"});
    // Many more tabs: the tab array moves, and the list made for the popup must point into the new one.
    std::vector<std::string> labels;
    for (int i = 0; i < 40; i++) labels.push_back("tab" + std::to_string(100 - i));
    std::vector<const char*> tabs = {"b", "c"};
    for (const std::string& l : labels) tabs.push_back(l.c_str());
    std::vector<std::string> names = sorted_tab_names(tabs);
    ASSERT_EQ(names.size(), 42u);
    EXPECT_EQ(names.front(), "b");
    EXPECT_EQ(names[2], "tab100");
    EXPECT_EQ(names.back(), "tab99");
}

// Frames with a focused filter field; returns the two flags after pressing `key` in the last frame.
struct FilterRun {
    bool up = false, down = false, changed = false;
    std::string text;
};

static FilterRun run_filter(int key, unsigned short character) {
    FilterRun run;
    ImGuiTextFilter filter("ab");
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_UpArrow] = VK_UP;
    io.KeyMap[ImGuiKey_DownArrow] = VK_DOWN;
    io.KeyMap[ImGuiKey_End] = VK_END;
    for (int frame = 0; frame < 4; frame++) {
        memset(io.KeysDown, 0, sizeof(io.KeysDown));
        if (frame == 2) io.KeysDown[VK_END] = true;  // focusing selected the text: go to its end
        if (frame == 3 && key) io.KeysDown[key] = true;
        if (frame == 3 && character) io.AddInputCharacter(character);
        ImGui::NewFrame();
        ImGui::Begin("attach");
        if (frame == 0) ImGui::SetKeyboardFocusHere();
        bool changed = filter.Draw("##filter", &run.up, &run.down, 200.0f);
        if (frame == 3) run.changed = changed;
        ImGui::End();
        ImGui::EndFrame();
    }
    run.text = filter.InputBuf;
    return run;
}

TEST(ImGuiPatches, FilterReportsArrowKeysAndKeepsItsText) {
    HeadlessImGui gui;
    FilterRun up = run_filter(VK_UP, 0);
    EXPECT_TRUE(up.up);
    EXPECT_FALSE(up.down);
    EXPECT_FALSE(up.changed);
    EXPECT_EQ(up.text, "ab");
    FilterRun down = run_filter(VK_DOWN, 0);
    EXPECT_FALSE(down.up);
    EXPECT_TRUE(down.down);
    EXPECT_EQ(down.text, "ab");
    // Other keys edit the filter as usual.
    FilterRun typed = run_filter(0, 'c');
    EXPECT_FALSE(typed.up || typed.down);
    EXPECT_TRUE(typed.changed);
    EXPECT_EQ(typed.text, "abc");
}

TEST(ImGuiPatches, FilterAcceptsNoFlags) {
    HeadlessImGui gui;
    ImGuiTextFilter filter;
    ImGui::GetIO().KeyMap[ImGuiKey_UpArrow] = VK_UP;
    for (int frame = 0; frame < 3; frame++) {
        ImGui::GetIO().KeysDown[VK_UP] = frame == 2;
        ImGui::NewFrame();
        ImGui::Begin("w");
        if (frame == 0) ImGui::SetKeyboardFocusHere();
        filter.Draw("##f");
        ImGui::End();
        ImGui::EndFrame();
    }
    SUCCEED();
}

// Draws a menu item with a shortcut, the mouse on it or away from it; returns whether any of the item's
// vertices has the disabled-text colour.
static bool shortcut_drawn_disabled(bool hovered, bool enabled) {
    ImGuiIO& io = ImGui::GetIO();
    bool disabled_colour = false;
    for (int frame = 0; frame < 3; frame++) {
        io.MousePos = hovered ? ImVec2(40.0f, 37.0f) : ImVec2(700.0f, 500.0f);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(300.0f, 200.0f));
        ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoTitleBar);
        ImGui::SetCursorScreenPos(ImVec2(10.0f, 30.0f));
        ImDrawList* list = ImGui::GetWindowDrawList();
        int first = list->VtxBuffer.Size;
        ImGui::MenuItem("Save", "Ctrl+S", false, enabled);
        ImU32 disabled = ImGui::GetColorU32(ImGuiCol_TextDisabled);
        if (frame == 2)
            for (int v = first; v < list->VtxBuffer.Size; v++)
                if (list->VtxBuffer[v].col == disabled) disabled_colour = true;
        ImGui::End();
        ImGui::EndFrame();
    }
    return disabled_colour;
}

TEST(ImGuiPatches, MenuItemShortcutReadsAsTextWhileHovered) {
    HeadlessImGui gui;
    EXPECT_FALSE(shortcut_drawn_disabled(true, true));
    EXPECT_TRUE(shortcut_drawn_disabled(false, true));
}

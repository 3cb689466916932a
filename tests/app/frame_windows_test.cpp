// The frame's windows as tabs of the main window's areas, drawn on a library context without a renderer:
// which tabs each area holds, focus requests that select a tab, windows moved to another area, and the
// plain window a draw gets outside a laid-out frame.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <string.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app_frame.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "tests/app/app_fixture.h"
#include "ui/areas/area_host.h"

namespace {

class FrameWindows : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 800.0f);
    }
    void Frame() {
        ImGui::NewFrame();
        AppFrameContents(app, &g_AppShell);
        ImGui::EndFrame();
    }
    // A three-line source file "main.c" whose view the text view can draw (its line slices made here).
    SourceFile* OpenDrawableSourceFile() {
        SourceFile* file = OpenFakeSourceFile("Z:\\src\\main.c", "int main() {\n  return 0;\n}\n");
        strcpy(file->label, "main.c###000");
        static const i32 kLengths[] = {13, 12, 2};
        file->view.lines = static_cast<LineSlice*>(calloc(3, sizeof(LineSlice)));
        const char* at = file->view.text;
        for (int i = 0; i < 3; i++) {
            file->view.lines[i].start = at;
            file->view.lines[i].length = kLengths[i];
            at += kLengths[i];
        }
        file->view.line_count = 3;
        return file;
    }
    // The names of the tabs the tab bars showed in the last frame, by the area of the windows. Each area
    // has one tab bar: all of an area's tabs must be in the same one.
    std::map<u32, std::set<std::string>> Tabs() {
        std::map<u32, std::set<std::string>> tabs;
        std::map<u32, ImGuiID> bar_of_area;
        ImGuiContext& g = *GImGui;
        for (int i = 0; i < g.TabBars.GetMapSize(); i++) {
            ImGuiTabBar* bar = g.TabBars.TryGetMapData(i);
            if (!bar || bar->CurrFrameVisible < g.FrameCount) continue;
            for (const ImGuiTabItem& tab : bar->Tabs) {
                if (tab.LastFrameVisible < g.FrameCount) continue;
                std::string name = bar->GetTabName(&tab);
                u32 area = AreaWindowArea(&g_AreaHosts, name.c_str());
                if (bar_of_area.count(area)) EXPECT_EQ(bar_of_area[area], bar->ID) << name << ": a second tab bar";
                bar_of_area[area] = bar->ID;
                tabs[area].insert(name);
            }
        }
        return tabs;
    }
};

TEST_F(FrameWindows, TheDefaultLayoutPutsEachWindowInItsArea) {
    g_AppShell.first_run = 1;
    AppApplyLayoutRequests(app, &g_AppShell);
    Frame();
    Frame();
    std::map<u32, std::set<std::string>> tabs = Tabs();
    EXPECT_EQ(tabs[kAreaLowerLeft], (std::set<std::string>{"Threads", "Modules"}));
    EXPECT_EQ(tabs[kAreaLowerRight], (std::set<std::string>{"Watch 1", "Call Stack", "Breakpoints", "Output"}));
    EXPECT_TRUE(tabs[kAreaSource].empty());
    EXPECT_TRUE(tabs[kAreaDisassembly].empty());
    EXPECT_EQ(g_AreaHosts.tabs_drawn[kAreaLowerLeft], 2u);
    EXPECT_EQ(g_AreaHosts.tabs_drawn[kAreaLowerRight], 4u);
    // The areas cover the window below the menu bar with the default ratios.
    const AreaRect* r = g_AreaHosts.rects;
    EXPECT_NEAR(r[kAreaDisassembly].x, 640.0f, 2.0f);
    EXPECT_NEAR(r[kAreaLowerRight].x, 320.0f, 2.0f);
    EXPECT_NEAR(r[kAreaLowerLeft].y + r[kAreaLowerLeft].h, 800.0f, 1.0f);
    EXPECT_NEAR(r[kAreaLowerLeft].h / (800.0f - r[kAreaSource].y), 0.35f, 0.01f);
}

TEST_F(FrameWindows, AFocusRequestSelectsTheTabAndFocusesItsPage) {
    g_AppShell.first_run = 1;
    AppApplyLayoutRequests(app, &g_AppShell);
    Frame();
    settings->output_window.focus_request = 1;
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(settings->output_window.focus_request, 0);
    EXPECT_EQ(app->focused_window, (u32)kFocusedOther);
    EXPECT_EQ(g_AreaHosts.active_area, (u32)kAreaLowerRight);
    ImGuiWindow* focused = GImGui->NavWindow;
    ASSERT_NE(focused, nullptr);
    // The page of the Output tab in the lower right area.
    EXPECT_NE(std::string(focused->Name).find("##area_lower_right"), std::string::npos) << focused->Name;
    EXPECT_TRUE(focused->Flags & ImGuiWindowFlags_ChildWindow);
    // Watch 2, shown with a focus request, takes the focus in turn as watch window 2.
    app->watch_windows[1].ShowWnd = 1;
    app->watch_windows[1].focus_request = 1;
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(app->focused_window, (u32)kFocusedWatchFirst + 1);
}

TEST_F(FrameWindows, AWindowMovedToAnotherAreaIsDrawnThere) {
    g_AppShell.first_run = 1;
    AppApplyLayoutRequests(app, &g_AppShell);
    ASSERT_TRUE(AreaWindowSetArea(&g_AreaHosts, "Output", kAreaDisassembly));
    app->disassembly.ShowWnd = 1;
    Frame();
    Frame();
    std::map<u32, std::set<std::string>> tabs = Tabs();
    EXPECT_EQ(tabs[kAreaDisassembly], (std::set<std::string>{"Output", "Disassembly"}));
    EXPECT_EQ(tabs[kAreaLowerRight].count("Output"), 0u);
    // Names too long to remember stay in the source area; the table's size is bounded.
    EXPECT_FALSE(AreaWindowSetArea(&g_AreaHosts, std::string(kAreaPlaceNameSize, 'x').c_str(), kAreaLowerLeft));
    EXPECT_FALSE(AreaWindowSetArea(&g_AreaHosts, "Threads", kAreaCount));
}

TEST_F(FrameWindows, SourceFilesAreTabsOfTheSourceArea) {
    SourceFile* file = OpenDrawableSourceFile();
    file->requests[kSourceRequestFocus] = 1;
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(Tabs()[kAreaSource], (std::set<std::string>{"main.c###000"}));
    EXPECT_EQ(app->source_files.current, file);
    EXPECT_EQ(app->source_files.focused, file);
    EXPECT_EQ(app->focused_window, (u32)kFocusedSource);
}

TEST_F(FrameWindows, AWindowMovedIntoTheSourceAreaSharesTheFilesTabBar) {
    g_AppShell.first_run = 1;
    AppApplyLayoutRequests(app, &g_AppShell);
    SourceFile* file = OpenDrawableSourceFile();
    ASSERT_TRUE(AreaWindowSetArea(&g_AreaHosts, "Output", kAreaSource));
    for (int i = 0; i < 3; i++) Frame();
    // Tabs() fails when an area shows a second tab bar.
    EXPECT_EQ(Tabs()[kAreaSource], (std::set<std::string>{"main.c###000", "Output"}));
    // The Output tab with the focus: the file is neither focused nor the focused window.
    settings->output_window.focus_request = 1;
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(app->focused_window, (u32)kFocusedOther);
    EXPECT_EQ(app->source_files.focused, nullptr);
    // And back to the file.
    file->requests[kSourceRequestFocus] = 1;
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(app->focused_window, (u32)kFocusedSource);
    EXPECT_EQ(app->source_files.focused, file);
}

// The windows drawn in the last frame whose name holds the part.
std::vector<ImGuiWindow*> WindowsDrawn(const char* part) {
    std::vector<ImGuiWindow*> out;
    ImGuiContext& g = *GImGui;
    for (ImGuiWindow* w : g.Windows)
        if (w->LastFrameActive == g.FrameCount && strstr(w->Name, part)) out.push_back(w);
    return out;
}

// The windows drawn in the last frame that the yellow focus frame surrounds: those whose rectangle is the
// rectangle of the frame's vertices (the frame is drawn over the window's children, in whichever draw list
// is rendered last of them).
std::vector<ImGuiWindow*> FramedWindows() {
    ImGuiContext& g = *GImGui;
    ImVec2 min(FLT_MAX, FLT_MAX), max(-FLT_MAX, -FLT_MAX);
    int frames = 0;
    for (ImGuiWindow* w : g.Windows) {
        if (w->LastFrameActive != g.FrameCount) continue;
        bool framed = false;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
            if (v.col != IM_COL32(255, 255, 0, 255)) continue;
            framed = true;
            min = ImMin(min, v.pos);
            max = ImMax(max, v.pos);
        }
        frames += framed ? 1 : 0;
    }
    std::vector<ImGuiWindow*> out;
    if (frames != 1) return out;
    for (ImGuiWindow* w : g.Windows) {
        if (w->LastFrameActive == g.FrameCount && fabsf(w->Pos.x - min.x) <= 2.0f && fabsf(w->Pos.y - min.y) <= 2.0f &&
            fabsf(w->Pos.x + w->Size.x - max.x) <= 2.0f && fabsf(w->Pos.y + w->Size.y - max.y) <= 2.0f)
            out.push_back(w);
    }
    return out;
}

TEST_F(FrameWindows, TheCodeWatchMemoryAndRegistersTabsShowNoLibraryToolTip) {
    g_AppShell.first_run = 1;
    AppApplyLayoutRequests(app, &g_AppShell);
    Frame();
    app->disassembly.ShowWnd = 1;
    app->memory_windows[0].ShowWnd = 1;
    settings->registers_window.ShowWnd = 1;
    OpenDrawableSourceFile();
    for (int i = 0; i < 3; i++) Frame();
    std::map<std::string, bool> no_tooltip;
    ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.TabBars.GetMapSize(); i++) {
        ImGuiTabBar* bar = g.TabBars.TryGetMapData(i);
        if (!bar || bar->CurrFrameVisible < g.FrameCount) continue;
        for (const ImGuiTabItem& tab : bar->Tabs)
            if (tab.LastFrameVisible == g.FrameCount)
                no_tooltip[bar->GetTabName(&tab)] = (tab.Flags & ImGuiTabItemFlags_NoTooltip) != 0;
    }
    for (const char* name : {"Disassembly", "Memory 1", "Registers", "Watch 1", "main.c###000"}) {
        ASSERT_TRUE(no_tooltip.count(name)) << name << " has no tab";
        EXPECT_TRUE(no_tooltip[name]) << name << "'s tab shows the library's tool-tip";
    }
    // The windows whose tab the program leaves to the library.
    EXPECT_FALSE(no_tooltip["Call Stack"]);
}

TEST_F(FrameWindows, TheFocusedSourceDisassemblyOrWatchWindowIsFramedInYellow) {
    g_AppShell.first_run = 1;
    AppApplyLayoutRequests(app, &g_AppShell);
    settings->ShowWindowFocus = 1;
    app->disassembly.ShowWnd = 1;
    SourceFile* file = OpenDrawableSourceFile();
    const struct {
        const char* what;
        std::function<void()> focus;
        u32 code;
    } rows[] = {
        {"source", [&] { file->requests[kSourceRequestFocus] = 1; }, kFocusedSource},
        {"disassembly", [&] { app->disassembly.requests.request[kTextRequestFocus] = 1; }, kFocusedDisassembly},
        {"watch", [&] { app->watch_windows[0].focus_request = 1; }, kFocusedWatchFirst},
    };
    for (const auto& r : rows) {
        r.focus();
        for (int i = 0; i < 3; i++) Frame();
        EXPECT_EQ(app->focused_window, r.code) << r.what;
        // One frame, around the window that holds the focus (its page, or the file's child in its tab).
        std::vector<ImGuiWindow*> framed = FramedWindows();
        ASSERT_FALSE(framed.empty()) << r.what;
        ImGuiWindow* focused = GImGui->NavWindow;
        ASSERT_NE(focused, nullptr);
        bool around = false;
        for (ImGuiWindow* w : framed) around = around || ImGui::IsWindowChildOf(focused, w, false);
        EXPECT_TRUE(around) << r.what << ": " << framed[0]->Name << " framed, " << focused->Name << " focused";
    }
    settings->ShowWindowFocus = 0;
    Frame();
    EXPECT_TRUE(FramedWindows().empty());
}

TEST_F(FrameWindows, TheToolbarStandsInTheCodeWindowFocusedLastWhileShown) {
    g_AppShell.first_run = 1;
    AppApplyLayoutRequests(app, &g_AppShell);
    app->disassembly.ShowWnd = 1;
    SourceFile* file = OpenDrawableSourceFile();
    file->requests[kSourceRequestFocus] = 1;
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_TRUE(WindowsDrawn("##toolbar").empty());
    settings->ShowToolbar = 1;
    Frame();
    std::vector<ImGuiWindow*> bars = WindowsDrawn("##toolbar");
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_NE(std::string(bars[0]->Name).find("##source"), std::string::npos) << bars[0]->Name;
    // A narrow strip at the left edge, as high as the view beside it.
    EXPECT_LT(bars[0]->Size.x, 3.0f * ImGui::GetFontSize());
    EXPECT_GT(bars[0]->Size.y, 10.0f * ImGui::GetFontSize());
    app->disassembly.requests.request[kTextRequestFocus] = 1;
    for (int i = 0; i < 3; i++) Frame();
    bars = WindowsDrawn("##toolbar");
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_NE(std::string(bars[0]->Name).find("##area_disassembly"), std::string::npos) << bars[0]->Name;
    settings->ShowToolbar = 0;
    Frame();
    EXPECT_TRUE(WindowsDrawn("##toolbar").empty());
}

TEST_F(FrameWindows, OutsideALaidOutFrameAWindowIsAPlainWindow) {
    ImGui::NewFrame();
    bool open = true;
    EXPECT_TRUE(AreaWindowBegin("Floating", &open, 0));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    EXPECT_STREQ(window->Name, "Floating");
    EXPECT_EQ(window->Flags & ImGuiWindowFlags_ChildWindow, 0);
    AreaWindowEnd();
    ImGui::EndFrame();
}

}  // namespace

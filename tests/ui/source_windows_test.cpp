// The source windows without a debuggee: tabs and the current file, select-tab and focus requests,
// the pending line, the tab's tool-tip and menu, closing, the checksum warning's condition, the key
// table, the hover tip's rectangle and states, the open-files dialog's choices and Add Watch.
#include <windows.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "foundation/cng_hash.h"
#include "hashing_session_test.h"
#include "imgui_harness.h"
#include "temp_folder.h"
#include "ui/code/source_file_load.h"
#include "ui/code/source_windows.h"
#include "ui/text_view/text_view_model.h"

namespace {

const ImU32 kAmber = 0xFF07C1FFu;

class SourceWindowsTest : public HashingSessionTest {
protected:
    SourceFile* Load(const char* name, const std::string& text) {
        TicketLockGuard guard(&app->source_files.lock);
        return LoadSourceFile(app, folder.Write(name, text).c_str());
    }
    void Body() {
        BeginHostWindow(ImVec2(0.0f, 0.0f), ImVec2(800.0f, 600.0f));
        DrawSourceFileWindows(app);
        ImGui::End();
    }
    void Frame() { harness.Frame([&] { Body(); }); }
    void Frames(int n) { harness.Frames(n, [&] { Body(); }); }
    // The centre of a file's tab in the last frame.
    ImVec2 TabCentre(const SourceFile* file) {
        ImGuiContext& g = *GImGui;
        ImGuiTabBar* bar = g.TabBars.GetByIndex(0);
        // A tab's id is its label's id inside the tab bar (the part after "###" decides it).
        const ImGuiID id = ImHashStr(file->label, 0, bar->ID);
        for (int i = 0; i < bar->Tabs.Size; i++) {
            const ImGuiTabItem& tab = bar->Tabs[i];
            if (tab.ID != id) continue;
            return ImVec2(bar->BarRect.Min.x + tab.Offset - bar->ScrollingAnim + tab.Width * 0.3f,
                          (bar->BarRect.Min.y + bar->BarRect.Max.y) * 0.5f);
        }
        return ImVec2(-100.0f, -100.0f);
    }
    bool ClickMenuItem(const char* label) { return harness.ClickMenuItem(label, [&] { Body(); }); }
    u32 OpenCount() {
        u32 n = 0;
        for (SourceFile* f = app->source_files.open_list; f; f = f->next) n++;
        return n;
    }

    TempFolder folder;
    ImGuiHarness harness;
};

TEST_F(SourceWindowsTest, TheSelectedTabIsTheCurrentFileAndRequestsBringATabForward) {
    SourceFile* a = Load("a.c", "int a;\n");
    SourceFile* b = Load("b.c", "int b;\n");
    SourceFile* c = Load("c.c", "int c;\nint cc;\n");
    Frames(2);
    EXPECT_EQ(a, app->source_files.current);  // the oldest, first tab: the tabs go in the opening order
    b->requests[kSourceRequestSelectTab] = 1;
    Frames(2);
    EXPECT_EQ(b, app->source_files.current);
    EXPECT_EQ(0, b->requests[kSourceRequestSelectTab]);
    // A focus request selects the tab and focuses its window once it shows.
    a->requests[kSourceRequestFocus] = 1;
    Frames(3);
    EXPECT_EQ(a, app->source_files.current);
    EXPECT_EQ(static_cast<u32>(kFocusedSource), app->focused_window);
    EXPECT_EQ(a, app->source_files.focused);
    EXPECT_EQ(0, a->requests[kSourceRequestFocus]);
    // A pending line moves the cursor there at the next draw, under the lock, once.
    c->pending_line = 1;
    Frame();
    EXPECT_EQ(-1, c->pending_line);
    EXPECT_EQ(1, c->view.cursor.line);
}

// The tab strip and the open list keep one order, the list's head being the rightmost tab: files that
// appear together line up as the list has them (a session's, also where the strip still holds older tabs
// of the same records), and a tab the user drags reorders the list, which a session file then keeps.
TEST_F(SourceWindowsTest, TheTabsAndTheOpenListKeepOneOrder) {
    SourceFile* a = Load("a.c", "int a;\n");
    SourceFile* b = Load("b.c", "int b;\n");
    SourceFile* c = Load("c.c", "int c;\n");
    Frames(2);
    auto left_to_right = [&]() {
        std::vector<SourceFile*> files = {a, b, c};
        std::sort(files.begin(), files.end(),
                  [&](SourceFile* x, SourceFile* y) { return TabCentre(x).x < TabCentre(y).x; });
        return files;
    };
    auto list = [&]() {
        std::vector<SourceFile*> files;
        for (SourceFile* f = app->source_files.open_list; f; f = f->next) files.push_back(f);
        return files;
    };
    EXPECT_EQ(left_to_right(), (std::vector<SourceFile*>{a, b, c}));
    EXPECT_EQ(list(), (std::vector<SourceFile*>{c, b, a}));

    // The user drags c to the far left (the strip's own order, as the library keeps it after a drag).
    ImGuiTabBar* bar = GImGui->TabBars.GetByIndex(0);
    ImGuiTabItem moved = bar->Tabs[2];
    bar->Tabs.erase(bar->Tabs.Data + 2);
    bar->Tabs.insert(bar->Tabs.Data, moved);
    Frames(2);
    EXPECT_EQ(left_to_right(), (std::vector<SourceFile*>{c, a, b}));
    EXPECT_EQ(list(), (std::vector<SourceFile*>{b, a, c}));

    // A load made the list anew (a session opened in this instance): the strip takes the list's order.
    {
        TicketLockGuard guard(&app->source_files.lock);
        a->next = c, a->previous = nullptr, c->previous = a;
        c->next = b, b->previous = c, b->next = nullptr;
        app->source_files.open_list = a;
        app->source_files.tab_order_request = 1;
    }
    Frames(2);
    EXPECT_EQ(app->source_files.tab_order_request, 0);
    EXPECT_EQ(left_to_right(), (std::vector<SourceFile*>{b, c, a}));
    EXPECT_EQ(list(), (std::vector<SourceFile*>{a, c, b}));
}

TEST_F(SourceWindowsTest, TheTabShowsThePathAfterHalfASecondAndItsMenuClosesFiles) {
    SourceFile* a = Load("a.c", "a\n");
    SourceFile* b = Load("b.c", "b\n");
    SourceFile* c = Load("c.c", "c\n");
    Frames(2);
    harness.MoveMouse(TabCentre(b));
    Frames(20);  // a third of a second
    EXPECT_EQ(nullptr, FindWindowStartingWith("##Tooltip_"));
    Frames(20);
    ImGuiWindow* tip = FindWindowStartingWith("##Tooltip_");
    ASSERT_NE(nullptr, tip);
    EXPECT_TRUE(tip->Active);

    // Releasing the right button on a tab opens its menu; "Close All But This" keeps that file.
    harness.Click(TabCentre(b), [&] { Body(); }, 1);
    ASSERT_TRUE(ClickMenuItem("Copy Full Path"));
    EXPECT_EQ(std::string(b->path), harness.clipboard());
    Frame();
    harness.Click(TabCentre(b), [&] { Body(); }, 1);
    app->modified = 0;
    ASSERT_TRUE(ClickMenuItem("Close All But This"));
    EXPECT_EQ(1u, OpenCount());
    EXPECT_EQ(b, app->source_files.open_list);
    EXPECT_EQ(1, app->modified);
    (void)a;
    (void)c;
    // "Close" closes the last one: no current file is left.
    Frames(2);
    harness.Click(TabCentre(b), [&] { Body(); }, 1);
    ASSERT_TRUE(ClickMenuItem("Close"));
    EXPECT_EQ(0u, OpenCount());
    EXPECT_EQ(nullptr, app->source_files.current);
}

TEST_F(SourceWindowsTest, ClosingOneOfSeveralFocusesTheNewHeadAFrameLater) {
    SourceFile* a = Load("a.c", "a\n");
    SourceFile* b = Load("b.c", "b\n");
    Frames(2);
    CloseSourceFile(app, b);
    EXPECT_EQ(1, app->source_files.focus_next_request);
    Frame();
    EXPECT_EQ(0, app->source_files.focus_next_request);
    EXPECT_EQ(a, app->source_files.current);
    EXPECT_EQ(1, a->requests[kSourceRequestFocus]);
    EXPECT_EQ(1, a->requests[kSourceRequestSelectTab]);
    Frames(2);
    EXPECT_EQ(a, app->source_files.focused);
    // Not while the disassembly window was the code window focused last.
    SourceFile* c = Load("c.c", "c\n");
    Frames(2);
    app->disassembly.last_focused = 1;
    CloseSourceFile(app, c);
    EXPECT_EQ(0, app->source_files.focus_next_request);
}

TEST_F(SourceWindowsTest, TheChecksumWarningShowsOnlyForAMismatchWhileATargetExists) {
    SourceFile* file = Load("sum.c", "int x;\n");
    file->checksum_kind = kChecksumMd5;
    file->checksum_length = 16;
    memcpy(file->checksum, file->md5, 16);
    file->checksum[3] ^= 0x40;
    file->recheck = 1;
    auto amber = [&] {
        int n = 0;
        for (const DrawnVertex& v : WindowVertices(FindWindowStartingWith("Host/##source_"))) n += v.col == kAmber;
        return n;
    };
    Frame();
    EXPECT_EQ(0, file->matches);
    EXPECT_EQ(0, file->recheck);
    EXPECT_EQ(0, amber());  // no target
    app->target_state = kTargetStopped;
    Frame();
    EXPECT_GT(amber(), 0);
    memcpy(file->checksum, file->md5, 16);
    file->recheck = 1;
    Frame();
    EXPECT_EQ(1, file->matches);
    EXPECT_EQ(0, amber());
}

TEST_F(SourceWindowsTest, AddWatchFromTheViewAppendsToWatchOne) {
    SourceFile* file = Load("w.c", "x\n");
    Frame();
    file->view.add_watch = 1;
    free(file->view.add_watch_text);
    file->view.add_watch_text = strdup("alpha.beta");
    Frame();
    EXPECT_EQ(0, file->view.add_watch);
    EXPECT_EQ(nullptr, file->view.add_watch_text);
    ASSERT_EQ(1, app->watch_windows[0].entries.count);
    EXPECT_STREQ("alpha.beta", app->watch_windows[0].entries.data[0].expression);
    EXPECT_EQ(1, app->modified);
}

TEST(SourceKeys, TheFirstMatchingRowActsAndAltOrShiftAloneStopsEveryKey) {
    const struct {
        bool f9, f10, ctrl, shift, alt;
        CodeKeyAction action;
    } rows[] = {
        {true, false, false, false, false, kCodeKeyToggleBreakpoint},
        {true, false, true, false, false, kCodeKeyToggleBreakpointEnabled},
        {false, true, true, false, false, kCodeKeyRunToCursor},
        {false, true, true, true, false, kCodeKeySetNextStatement},
        {false, true, false, false, false, kCodeKeyNone},  // F10 alone is the frame driver's step
        {true, false, false, true, false, kCodeKeyNone},   // Shift without Ctrl
        {true, false, true, false, true, kCodeKeyNone},    // Alt
        {false, true, true, true, true, kCodeKeyNone},
        {true, false, true, true, false, kCodeKeyNone},    // Ctrl+Shift+F9: no row
        {false, false, true, false, false, kCodeKeyNone},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.action, SourceKeyActionFor(r.f9, r.f10, r.ctrl, r.shift, r.alt))
            << r.f9 << r.f10 << r.ctrl << r.shift << r.alt;
    }
}

TEST(HoverTip, TheTipStaysWhileTheMouseIsInsideItsRectangle) {
    const ImVec2 tip(500.0f, 300.0f);
    const ImVec2 size(200.0f, 100.0f);
    const f32 font = 15.0f;
    const struct {
        ImVec2 mouse;
        bool keeps;
    } rows[] = {
        {{500.0f, 300.0f}, true},
        {{500.0f - 16.0f * font - 32.0f, 300.0f}, true},   // the left edge is inside
        {{500.0f - 16.0f * font - 32.1f, 300.0f}, false},
        {{500.0f + 1.4f * 200.0f - 0.1f, 300.0f}, true},
        {{500.0f + 1.4f * 200.0f, 300.0f}, false},         // the right edge is outside
        {{500.0f, 300.0f - 1.7f * 100.0f}, true},
        {{500.0f, 300.0f - 1.7f * 100.0f - 0.5f}, false},
        {{500.0f, 300.0f + 2.7f * 100.0f - 0.5f}, true},
        {{500.0f, 300.0f + 2.7f * 100.0f}, false},
    };
    for (const auto& r : rows) EXPECT_EQ(r.keeps, HoverTipKeepsMouse(r.mouse, tip, size, font)) << r.mouse.x << "," << r.mouse.y;
}

TEST_F(SourceWindowsTest, TheHoverTipFollowsTheQuickWatchsResultAndReleasesItsWatch) {
    WatchEntry* entry = WatchListAppend(&app->quick_watch.entries);
    strcpy(entry->expression, "pair.first");
    int dummy = 0;
    entry->engine_watch = reinterpret_cast<WatchExpression*>(&dummy);  // never used without an engine
    auto frame = [&] {
        harness.Frame([&] { UpdateHoverEvaluation(app, 240.0f); });
    };
    harness.MoveMouse(ImVec2(300.0f, 232.0f));  // on the line above the tip
    // While the first result is on its way the watch stays and no tip shows.
    frame();
    EXPECT_EQ(0, app->hover.tip_shown);
    EXPECT_NE(nullptr, entry->engine_watch);
    // A value: the tip shows below the line at the mouse's x.
    entry->result_state = kWatchStateValue;
    frame();
    ASSERT_EQ(1, app->hover.tip_shown);
    EXPECT_EQ(300.0f, app->hover.tip_position[0]);
    EXPECT_EQ(240.0f, app->hover.tip_position[1]);
    EXPECT_EQ(static_cast<u32>(kWatchStateValue), entry->hover_state);
    frame();
    EXPECT_EQ(1, app->hover.tip_shown);
    // Moving far away closes it and releases the watch.
    harness.MoveMouse(ImVec2(1200.0f, 700.0f));
    frame();
    EXPECT_EQ(0, app->hover.tip_shown);
    EXPECT_EQ(nullptr, entry->engine_watch);
    EXPECT_EQ(static_cast<u32>(kWatchStateNone), entry->result_state);
    // An error result hides the tip; Escape closes a shown one.
    entry->engine_watch = reinterpret_cast<WatchExpression*>(&dummy);
    entry->result_state = kWatchStateNoValue;
    harness.MoveMouse(ImVec2(300.0f, 232.0f));  // on the line above the tip
    frame();
    EXPECT_EQ(0, app->hover.tip_shown);
    EXPECT_EQ(nullptr, entry->engine_watch);
    entry->engine_watch = reinterpret_cast<WatchExpression*>(&dummy);
    entry->result_state = kWatchStateValue;
    entry->hover_state = 0;
    frame();
    ASSERT_EQ(1, app->hover.tip_shown);
    harness.PressKey(VK_ESCAPE);
    frame();
    EXPECT_EQ(0, app->hover.tip_shown);
    EXPECT_EQ(nullptr, entry->engine_watch);
}

// The tip closes when a menu opens (and none shows while it is open), and when the text under it moves (a
// scroll or a move of the view); after the text moved none shows again until the mouse moves.
TEST_F(SourceWindowsTest, TheHoverTipClosesWhenAMenuOpensOrItsTextMoves) {
    WatchEntry* entry = WatchListAppend(&app->quick_watch.entries);
    strcpy(entry->expression, "pair.first");
    int dummy = 0;
    ImVec2 view(100.0f, 100.0f);
    bool menu = false;
    auto frame = [&] {
        harness.Frame([&] {
            ImGui::SetNextWindowPos(view);
            ImGui::SetNextWindowSize(ImVec2(800.0f, 500.0f));
            ImGui::Begin("view");
            if (menu && !ImGui::IsPopupOpen("menu")) ImGui::OpenPopup("menu");
            if (!menu && ImGui::IsPopupOpen("menu")) ImGui::ClosePopupToLevel(0, false);
            if (ImGui::BeginPopup("menu")) {
                ImGui::TextUnformatted("Run to Cursor");
                ImGui::EndPopup();
            }
            UpdateHoverEvaluation(app, 240.0f);
            ImGui::End();
        });
    };
    // A value arrives for the watch: the tip shows.
    auto value = [&] {
        entry->engine_watch = reinterpret_cast<WatchExpression*>(&dummy);
        entry->result_state = kWatchStateValue;
        entry->hover_state = 0;
    };
    harness.MoveMouse(ImVec2(300.0f, 232.0f));
    value();
    frame();
    ASSERT_EQ(1, app->hover.tip_shown);
    menu = true;
    frame();
    EXPECT_EQ(0, app->hover.tip_shown) << "a menu opened";
    EXPECT_EQ(nullptr, entry->engine_watch);
    // A value that arrives while the menu is open shows no tip, and its watch goes.
    value();
    frame();
    frame();
    EXPECT_EQ(0, app->hover.tip_shown) << "a tip over the open menu";
    EXPECT_EQ(nullptr, entry->engine_watch);
    menu = false;
    frame();
    value();
    frame();
    ASSERT_EQ(1, app->hover.tip_shown) << "the menu closed";
    EXPECT_EQ(0, app->hover.dismissed);
    // The view's text moves (here the view itself, as a scroll moves its text): the tip goes.
    view.y -= 19.0f;
    frame();
    EXPECT_EQ(0, app->hover.tip_shown);
    EXPECT_EQ(nullptr, entry->engine_watch);
    EXPECT_EQ(1, app->hover.dismissed) << "none comes back until the mouse moves";
}

TEST_F(SourceWindowsTest, ChosenFilesOpenOrComeForwardAndFailuresAreSkipped) {
    SourceFile* open = Load("open.c", "o\n");
    open->requests[kSourceRequestFocus] = 0;
    std::string fresh = folder.Write("fresh.c", "f\n");
    app->modified = 0;
    OpenChosenSourceFiles(app, {fresh, folder.path() + "missing.c", std::string(open->path)});
    EXPECT_EQ(2u, OpenCount());
    SourceFile* loaded = FindOpenSourceFile(app, fresh.c_str());
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(1, loaded->requests[kSourceRequestFocus]);
    EXPECT_EQ(1, open->requests[kSourceRequestFocus]);
    EXPECT_EQ(1, app->modified);
}

}  // namespace

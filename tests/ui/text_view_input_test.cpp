// The text view's keyboard, mouse, context menu and popups, driven through the library's input on a
// renderer-less context.
#include <windows.h>

#include <string>

#include "session/breakpoints/breakpoint_operations.h"
#include "session/model/session_text.h"
#include "text_view_host.h"
#include "ui/text_view/text_view_measure.h"
#include "ui/text_view/text_view_model.h"
#include "ui/text_view/text_view_popups.h"

namespace {

class TextViewInputTest : public TextViewHostTest {
protected:
    void Press(int key, bool ctrl = false, bool shift = false, bool alt = false) {
        harness.Press(key, [&] { Body(); }, ctrl, shift, alt);
    }
    // Screen point of a column of a line (just right of its left edge).
    ImVec2 At(i32 line, i32 column) {
        return LineCentre(line, view.text_start + TextViewTextDistance(&view, Pos(line, column)) + 1.0f);
    }
    void Click(ImVec2 point, int button = 0) { harness.Click(point, [&] { Body(); }, button); }
    // Focuses the view by a click on its first line's start.
    void Focus() {
        Frame();
        Click(At(0, 0));
    }
    // The open popup window, or null.
    ImGuiWindow* OpenPopup() {
        ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.Size ? g.OpenPopupStack.back().Window : nullptr;
    }
    bool ClickMenuItem(const char* label) { return harness.ClickMenuItem(label, [&] { Body(); }); }
    // A click far outside closes an open menu.
    void CloseMenu() { Click(ImVec2(1200.0f, 780.0f)); }
    void Type(const char* text) {
        for (const char* p = text; *p; p++) harness.io().AddInputCharacter(static_cast<unsigned>(*p));
        Frame();
    }
};

TEST_F(TextViewInputTest, KeysMoveTheCursorOnlyWhileTheViewHasTheFocus) {
    SetViewText(&view, "zero\none\ntwo\nthree\nfour\n");
    // Another window has the focus.
    auto with_other = [&] {
        Body();
        ImGui::SetNextWindowPos(ImVec2(700.0f, 0.0f));
        ImGui::Begin("Other", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted("other");
        ImGui::End();
    };
    harness.Frame(with_other);
    ImGui::SetWindowFocus("Other");
    harness.PressKey(VK_DOWN);
    harness.Frame(with_other);
    EXPECT_POS(Pos(0, 0), view.cursor);
    EXPECT_EQ(0, view.keyboard_claimed);

    Focus();
    const struct {
        int key;
        bool ctrl, shift, alt;
        TextPosition cursor;
    } steps[] = {
        {VK_DOWN, false, false, false, Pos(1, 0)},
        {'J', false, false, false, Pos(2, 0)},
        {'L', false, false, false, Pos(2, 1)},
        {VK_RIGHT, false, false, false, Pos(2, 2)},
        {'H', false, false, false, Pos(2, 1)},
        {'K', false, false, false, Pos(1, 1)},
        {VK_DOWN, false, false, true, Pos(1, 1)},     // Alt without Ctrl: nothing
        {VK_UP, true, false, false, Pos(1, 1)},       // Up with Ctrl: nothing
        {VK_END, true, false, false, Pos(4, 0)},      // the last line's start
        {VK_HOME, true, false, false, Pos(0, 0)},
        {VK_END, false, false, false, Pos(0, 5)},     // after the line feed
        {VK_HOME, false, false, false, Pos(0, 0)},
        {VK_RIGHT, true, false, false, Pos(0, 4)},    // Ctrl: by word
        {VK_LEFT, true, true, true, Pos(0, 4)},       // Ctrl+Alt: nothing
    };
    for (const auto& s : steps) {
        Press(s.key, s.ctrl, s.shift, s.alt);
        EXPECT_POS(s.cursor, view.cursor) << "key " << s.key;
        EXPECT_EQ(1, view.keyboard_claimed);
    }
    Press(VK_DOWN, false, true);  // Shift extends
    EXPECT_POS(Pos(0, 4), view.selection_start);
    EXPECT_POS(Pos(1, 4), view.selection_end);
}

TEST_F(TextViewInputTest, PageKeysMoveTheRightWayInAViewShorterThanAPage) {
    SetViewText(&view, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n");
    const ImVec2 tiny(300.0f, 60.0f);
    harness.Frame([&] { Body(tiny); });
    harness.Click(LineCentre(0, view.text_start + 1.0f), [&] { Body(tiny); });
    view.cursor = Pos(4, 0);
    harness.PressKey(VK_NEXT);
    harness.Frame([&] { Body(tiny); });
    EXPECT_EQ(5, view.cursor.line);
    harness.PressKey(VK_PRIOR);
    harness.Frame([&] { Body(tiny); });
    EXPECT_EQ(4, view.cursor.line);
    // A tall view moves a page less four lines.
    SetViewText(&view, std::string(200, '\n'));
    Frame();
    view.cursor = Pos(0, 0);
    Press(VK_NEXT);
    EXPECT_EQ(TextViewPageMoveLines(Child()->Size.y, view.line_height), view.cursor.line);
    EXPECT_GT(view.cursor.line, 10);
}

TEST_F(TextViewInputTest, CopyAndSelectAllGoThroughTheClipboard) {
    SetViewText(&view, "abc\r\nxyz");
    Focus();
    Press('C', true);
    EXPECT_EQ("abc", harness.clipboard());  // the line without its ending
    Press('A', true);
    Press(VK_INSERT, true);
    EXPECT_EQ("abc\r\nxyz", harness.clipboard());  // everything, the last line included
    Press(VK_END, true);
    Press('C', true);
    EXPECT_EQ("xyz", harness.clipboard());
}

TEST_F(TextViewInputTest, TypingInAPopupDoesNotMoveTheView) {
    SetViewText(&view, "one\ntwo\nthree\n");
    Focus();
    requests.request[kTextRequestFind] = 1;
    Frame();
    Frame();
    ASSERT_NE(nullptr, OpenPopup());
    Press('J');
    Press(VK_DOWN);
    Press('A', true);
    EXPECT_POS(Pos(0, 0), view.cursor);
    EXPECT_FALSE(TextViewHasSelection(&view));
    EXPECT_EQ(0, view.keyboard_claimed);
}

TEST_F(TextViewInputTest, ClicksPlaceSelectWordsAndLinesAndDragsKeepTheMode) {
    SetViewText(&view, "int alpha = beta;\nsecond line\n");
    Frame();
    Click(At(0, 6));
    EXPECT_POS(Pos(0, 6), view.cursor);
    EXPECT_FALSE(TextViewHasSelection(&view));
    // A double click selects the word; a third click within the double-click time the line.
    Click(At(0, 6));
    EXPECT_POS(Pos(0, 4), view.selection_start);
    EXPECT_POS(Pos(0, 9), view.selection_end);
    Click(At(0, 6));
    EXPECT_POS(Pos(0, 0), view.selection_start);
    EXPECT_POS(Pos(0, 18), view.selection_end);  // the line feed included
    EXPECT_EQ(-1.0f, view.last_click_time);

    // Later: a double click on the space before a word selects that word, and dragging keeps to it.
    harness.Frames(30, [&] { Body(); });
    Click(At(0, 11));
    harness.SetButton(0, true);  // the second press: a double click, held for the drag
    Frame();
    EXPECT_POS(Pos(0, 12), view.selection_start);
    EXPECT_POS(Pos(0, 16), view.selection_end);
    harness.MoveMouse(At(1, 3));
    Frame();
    Frame();
    harness.SetButton(0, false);
    Frame();
    EXPECT_POS(Pos(1, 3), view.cursor);
    EXPECT_POS(Pos(0, 12), view.selection_start);
    EXPECT_POS(Pos(0, 16), view.selection_end);

    // Ctrl+click selects the word; Shift and Alt clicks do nothing.
    harness.Frames(30, [&] { Body(); });
    harness.SetModifiers(true, false, false);
    Click(At(1, 8));
    harness.SetModifiers(false, false, false);
    EXPECT_POS(Pos(1, 7), view.selection_start);
    EXPECT_POS(Pos(1, 11), view.selection_end);
    harness.Frames(30, [&] { Body(); });
    for (bool shift : {true, false}) {
        harness.SetModifiers(false, shift, !shift);
        Click(At(0, 1));
        harness.SetModifiers(false, false, false);
        EXPECT_POS(Pos(1, 8), view.cursor);
    }
}

TEST_F(TextViewInputTest, TheContextMenuLeavesRequestsForTheOwner) {
    SetViewText(&view, "x = a.b[i].c;\nfoo(bar)\nline three\n");
    Frame();
    // A right click moves the cursor, keeps the selection, and opens the menu.
    TextViewSetSelection(&view, Pos(2, 0), Pos(2, 4), kSelectionNormal);
    Click(At(0, 11), 1);
    EXPECT_POS(Pos(0, 11), view.cursor);
    EXPECT_POS(Pos(2, 0), view.selection_start);
    ASSERT_NE(nullptr, OpenPopup());
    EXPECT_EQ(1, view.context_menu_open);
    // With a selection on one line, Add Watch takes the selected text.
    ASSERT_TRUE(ClickMenuItem("Add Watch"));
    EXPECT_EQ(1, view.add_watch);
    EXPECT_STREQ("line", view.add_watch_text);
    // The click on the item did not reach the view below the menu.
    EXPECT_POS(Pos(0, 11), view.cursor);
    EXPECT_POS(Pos(2, 0), view.selection_start);
    EXPECT_POS(Pos(2, 4), view.selection_end);
    view.add_watch = 0;

    // Without a selection: the expression at the cursor.
    TextViewSetSelection(&view, Pos(0, 0), Pos(0, 0), kSelectionNormal);
    Click(At(0, 11), 1);
    ASSERT_TRUE(ClickMenuItem("Add Watch"));
    EXPECT_STREQ("a.b[i].c", view.add_watch_text);
    // Over several lines: from the start to the end of its line.
    TextViewSetSelection(&view, Pos(1, 4), Pos(2, 3), kSelectionNormal);
    Click(At(1, 5), 1);
    ASSERT_TRUE(ClickMenuItem("Add Watch"));
    EXPECT_STREQ("bar)\n", view.add_watch_text);

    // Run to Cursor always; Set Next Statement only while the target is stopped.
    Click(At(0, 1), 1);
    ASSERT_TRUE(ClickMenuItem("Run to Cursor  "));
    EXPECT_EQ(1, view.run_to_cursor);
    Click(At(0, 1), 1);
    ClickMenuItem("Set Next Statement  ");  // disabled: a click does nothing
    EXPECT_EQ(0, view.set_next_statement);
    if (OpenPopup()) CloseMenu();
    app->target_state = kTargetStopped;
    Click(At(0, 1), 1);
    ASSERT_TRUE(ClickMenuItem("Set Next Statement  "));
    EXPECT_EQ(1, view.set_next_statement);
    // No Prev, Next or display items in a source view.
    Click(At(0, 1), 1);
    ASSERT_NE(nullptr, OpenPopup());
    EXPECT_FALSE(ClickMenuItem("Show Address"));
}

TEST_F(TextViewInputTest, TheMenuOfAGutterBreakpointTogglesOrEditsIt) {
    SetViewText(&view, "a\nb\nc\n");
    Breakpoint* bp = BreakpointNewSourceLine(app, kPath, 2, nullptr, 0);
    const u32 id = bp->id;
    Frame();
    const f32 r = view.line_height * 0.33f;
    const ImVec2 gutter = LineCentre(1, r * 1.7f);
    harness.MoveMouse(gutter);
    Frame();
    EXPECT_EQ(id, view.hovered_gutter_breakpoint_id);
    EXPECT_EQ(2u, view.hovered_breakpoint_line);
    Click(gutter, 1);
    ASSERT_TRUE(ClickMenuItem("Disable Breakpoint  "));
    EXPECT_EQ(2u, view.breakpoint_line_to_toggle);
    view.breakpoint_line_to_toggle = 0;
    BreakpointFindById(&app->breakpoints, id)->enabled = 0;
    harness.MoveMouse(gutter);
    Frame();
    Click(gutter, 1);
    ASSERT_TRUE(ClickMenuItem("Edit Breakpoint"));
    EXPECT_EQ(id, view.breakpoint_to_edit_id);
    view.breakpoint_to_edit_id = 0;
    Click(gutter, 1);
    ASSERT_TRUE(ClickMenuItem("Enable Breakpoint  "));
    // A left click on the gutter asks for the toggle of that line.
    Click(gutter);
    EXPECT_EQ(2u, view.gutter_click);
    Frame();
    EXPECT_EQ(0u, view.gutter_click);  // one frame only
}

TEST_F(TextViewInputTest, TheDisassemblyMenuOffersPrevNextAndTheColumns) {
    key = kTextViewDisassemblyKey;
    view.show_line_numbers = 0;
    SetViewText(&view, "nop\nret\n");
    show_previous_next = true;
    show_address = true;
    Frame();
    Click(At(0, 1), 1);
    ASSERT_TRUE(ClickMenuItem("Prev"));
    EXPECT_EQ(1, view.previous);
    Click(At(0, 1), 1);
    ASSERT_TRUE(ClickMenuItem("Next"));
    EXPECT_EQ(1, view.next);
    Click(At(0, 1), 1);
    ASSERT_TRUE(ClickMenuItem("Show Address"));
    EXPECT_EQ(1, view.toggle_show_address);
    Click(At(0, 1), 1);
    ASSERT_TRUE(ClickMenuItem("Show Code Bytes"));
    EXPECT_EQ(1, view.toggle_show_code_bytes);
    show_previous_next = false;  // no target
    Click(At(0, 1), 1);
    ASSERT_NE(nullptr, OpenPopup());
    EXPECT_FALSE(ClickMenuItem("Prev"));
}

TEST_F(TextViewInputTest, FindPrefillsFromTheSelectionAndReportsAMissInRed) {
    SetViewText(&view, "haystack needle\r\nmore hay needle end\n");
    Focus();
    TextViewSetSelection(&view, Pos(0, 9), Pos(1, 2), kSelectionNormal);
    requests.request[kTextRequestFind] = 1;
    Frame();
    EXPECT_STREQ("needle", TextViewPopups()->find_pattern);  // cut at the carriage return
    Frame();
    Press(VK_RETURN);
    EXPECT_POS(Pos(0, 9), view.cursor);  // the first one after the cursor
    EXPECT_POS(Pos(0, 15), view.selection_end);
    Frame();
    EXPECT_EQ(nullptr, OpenPopup());     // found: closed

    // Find Next and Previous use the stored pattern without a popup, wrapping around.
    requests.request[kTextRequestFindNext] = 1;
    Frame();
    EXPECT_POS(Pos(1, 9), view.cursor);
    requests.request[kTextRequestFindNext] = 1;
    Frame();
    EXPECT_POS(Pos(0, 9), view.cursor);
    requests.request[kTextRequestFindPrevious] = 1;
    Frame();
    EXPECT_POS(Pos(1, 9), view.cursor);

    // Without a selection the field starts empty; a miss shows the red text until the popup closes.
    TextViewSetSelection(&view, Pos(0, 0), Pos(0, 0), kSelectionNormal);
    requests.request[kTextRequestFind] = 1;
    Frame();
    EXPECT_STREQ("", TextViewPopups()->find_pattern);
    Frame();
    Type("qq");
    Press(VK_RETURN);
    Frame();
    EXPECT_EQ(1, TextViewPopups()->pattern_not_found);
    ImGuiWindow* popup = OpenPopup();
    ASSERT_NE(nullptr, popup);
    EXPECT_FALSE(GlyphOrigins(popup, 'P', 0xFF0000FFu).empty());
    EXPECT_EQ(2u, GlyphOrigins(popup, 'q', 0xFF0000FFu).size());
    Press(VK_ESCAPE);
    Frame();
    EXPECT_EQ(nullptr, OpenPopup());
}

TEST_F(TextViewInputTest, GoToLineClampsWhereverTheCursorIsUsed) {
    std::string text;
    for (int i = 1; i <= 50; i++) text += "line " + std::to_string(i) + "\n";
    SetViewText(&view, text);
    Focus();
    const struct {
        int value;
        i32 raw_line;
        i32 line;
    } cases[] = {{25, 24, 24}, {0, 0, 0}, {-7, 0, 0}, {1, 0, 0}, {99999, 99998, 49}, {INT_MIN, 0, 0}};
    for (const auto& c : cases) {
        requests.request[kTextRequestGoTo] = 1;
        Frame();
        EXPECT_EQ(TextViewGetCursor(&view).line + 1, TextViewPopups()->goto_line);  // the cursor's line
        TextViewPopups()->goto_line = c.value;
        Frame();
        Press(VK_RETURN);
        Frame();
        EXPECT_EQ(c.raw_line, view.cursor.line) << c.value;
        EXPECT_EQ(c.line, TextViewGetCursor(&view).line) << c.value;
        EXPECT_EQ(nullptr, OpenPopup());
    }
    EXPECT_EQ(0, TextViewGotoLineTarget(INT_MIN));
    EXPECT_EQ(4, TextViewGotoLineTarget(5));
}

// A selection made before Go To Line does not stay behind: the cursor's line shows its band, and Find
// starts empty instead of with the old selection's text.
TEST_F(TextViewInputTest, GoToLineLeavesNoSelectionBehind) {
    std::string text;
    for (int i = 1; i <= 40; i++) text += "word" + std::to_string(i) + " other\n";
    SetViewText(&view, text);
    Focus();
    for (int value : {30, 99999}) {
        TextViewSetSelection(&view, Pos(1, 0), Pos(1, 5), kSelectionNormal);
        view.interactive_start = Pos(1, 0);
        view.interactive_end = Pos(1, 5);
        ASSERT_TRUE(TextViewHasSelection(&view));
        requests.request[kTextRequestGoTo] = 1;
        Frame();
        TextViewPopups()->goto_line = value;
        Frame();
        Press(VK_RETURN);
        Frame();
        const i32 line = value == 30 ? 29 : 39;
        EXPECT_EQ(line, TextViewGetCursor(&view).line) << value;
        EXPECT_FALSE(TextViewHasSelection(&view)) << value;
        EXPECT_POS(Pos(line, 0), view.selection_start);
        EXPECT_POS(Pos(line, 0), view.interactive_start);
        EXPECT_POS(Pos(line, 0), view.interactive_end);
        // Shift+Down from there selects from the new line on, not from the old selection.
        Press(VK_DOWN, false, true);
        if (value == 30) {
            EXPECT_POS(Pos(29, 0), view.selection_start);
            EXPECT_POS(Pos(30, 0), view.selection_end);
        }
        requests.request[kTextRequestFind] = 1;
        Frame();
        if (value == 30) EXPECT_STREQ("word30 other", TextViewPopups()->find_pattern);
        Press(VK_ESCAPE);
        Frame();
    }
}

}  // namespace

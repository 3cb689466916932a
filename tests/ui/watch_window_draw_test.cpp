// The watch window drawn on a Dear ImGui context without a renderer: the rows' texts, typing watches
// one after another, F2 and Escape, Delete, the context menu, double clicks that start edits, copying
// to the clipboard, the quick watch's tooltip mode and the pop-out value windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "imgui.h"
#include "imgui_internal.h"
#include "tests/app/imgui_test_context.h"
#include "tests/session/session_fixture.h"
#include "tests/ui/stream_builder.h"
#include "ui/watch/value_views.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_window.h"

namespace {

// The window's copies land in g_clipboard, while the text logged during a frame lands in g_logged.
std::string g_clipboard;
std::string g_logged;

// The window's own copies and the log of what it rendered both arrive as clipboard text: the log
// comes when logging to the clipboard ends, at the end of the window.
void SetClipboard(void*, const char* text) {
    // A call made while logging to the clipboard is active, outside EndChild and with no current
    // table is taken as the end-of-window log flush; any other call is a copy.
    if (GImGui->LogEnabled && GImGui->LogType == ImGuiLogType_Clipboard && GImGui->CurrentWindow &&
        GImGui->CurrentWindow->DC.ChildWindows.Size >= 0 && GImGui->WithinEndChild == false &&
        GImGui->CurrentTable == nullptr)
        g_logged = text;
    else
        g_clipboard = text;
}
// A paste reads back whatever the last copy stored.
const char* GetClipboard(void*) { return g_clipboard.c_str(); }

class WatchWindowDraw : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000.0f, 700.0f);
        // Each ImGui key is mapped to its Windows virtual-key code, so tests press keys by setting
        // io.KeysDown at that code. A letter's code is its upper-case character.
        const int keys[][2] = {{ImGuiKey_Tab, VK_TAB},   {ImGuiKey_LeftArrow, VK_LEFT}, {ImGuiKey_RightArrow, VK_RIGHT},
                               {ImGuiKey_UpArrow, VK_UP}, {ImGuiKey_DownArrow, VK_DOWN}, {ImGuiKey_Home, VK_HOME},
                               {ImGuiKey_End, VK_END},   {ImGuiKey_Delete, VK_DELETE}, {ImGuiKey_Backspace, VK_BACK},
                               {ImGuiKey_Enter, VK_RETURN}, {ImGuiKey_Escape, VK_ESCAPE}, {ImGuiKey_A, 'A'},
                               {ImGuiKey_C, 'C'},        {ImGuiKey_V, 'V'}};
        for (const auto& k : keys) io.KeyMap[k[0]] = k[1];
        io.SetClipboardTextFn = SetClipboard;
        io.GetClipboardTextFn = GetClipboard;
        g_clipboard.clear();
        // The Comment column is switched on, which the header test expects to find.
        window()->ShowComment = 1;
        // The first frame creates "Watch 1". Focus is set by name, and a second frame applies it.
        Frame();
        ImGui::SetWindowFocus("Watch 1");
        Frame();
    }
    void TearDown() override {
        // Some tests store a made-up engine_watch pointer; every entry's pointer is cleared before
        // the session is torn down.
        for (i32 i = 0; i < window()->entries.count; i++) window()->entries.data[i].engine_watch = nullptr;
        SessionTest::TearDown();
    }
    WatchWindow* window() { return &app->watch_windows[0]; }

    // One frame; the text the window rendered is kept.
    void Frame() {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(900, 500), ImGuiCond_Always);
        g_logged.clear();
        ImGui::LogToClipboard();
        // The log covers only the watch window: the pop-out value windows are drawn after
        // LogFinish.
        DrawWatchWindow(&result, app, window(), 0);
        ImGui::LogFinish();
        text = g_logged;
        DrawValueViewWindows(app, 0);
        ImGui::Render();
        // Keys, modifiers and mouse buttons are released after each frame, so a press lasts
        // exactly one frame.
        for (bool& down : io.KeysDown) down = false;
        io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
        for (bool& down : io.MouseDown) down = false;
    }
    // The first frame sees the press and any typed character. The second frame sees the release.
    void Key(int vk, bool ctrl = false, bool shift = false, ImWchar typed = 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[vk] = true;
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        if (typed) io.AddInputCharacter(typed);
        Frame();
        Frame();
    }
    // The centre of a table row (0 is the first row under the header) in a column.
    ImVec2 RowPoint(int row, int column) {
        // Only the first table that Dear ImGui knows of is used, which the tests take to be the
        // watch table.
        ImGuiTable* table = GImGui->Tables.GetByIndex(0);
        f32 h = table->LastFirstRowHeight;
        f32 x = table->Columns[column].MinX + 30.0f;
        // The header takes up the first row height, and half a height more reaches the centre. For
        // example, row 2 with h = 20 lies 70 above the table's top edge.
        return ImVec2(x, table->OuterRect.Min.y + (static_cast<f32>(row) + 1.5f) * h);
    }
    void Click(ImVec2 at, int button = 0, bool twice = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        // The mouse moves one frame before the press so that the target is hovered when the button
        // goes down.
        Frame();
        // Two presses, each followed by a release frame, make a double click.
        for (int i = 0; i < (twice ? 2 : 1); i++) {
            io.MouseDown[button] = true;
            Frame();
            Frame();
        }
    }
    WatchEntry* Plain(const char* expression) {
        // The entry is appended directly, without WatchSetExpression or an engine watch.
        WatchEntry* e = WatchListAppend(&window()->entries);
        strcpy(e->expression, expression);
        return e;
    }
    std::string Order() {
        std::string s;
        // Each expression is followed by a space, so an empty list gives "".
        for (i32 i = 0; i < window()->entries.count; i++) s += std::string(window()->entries.data[i].expression) + " ";
        return s;
    }

    HeadlessImGui imgui;
    WatchWindowDrawResult result{};
    std::string text;
};

TEST_F(WatchWindowDraw, HeaderAndTheEmptyRow) {
    EXPECT_NE(text.find("Name"), std::string::npos) << text;
    EXPECT_NE(text.find("Value"), std::string::npos);
    EXPECT_NE(text.find("Type"), std::string::npos);
    EXPECT_NE(text.find("Comment"), std::string::npos);
    EXPECT_GT(result.size.x, 0.0f);
    // The selection holds one slot per row, so a count of 1 is the empty row alone.
    EXPECT_EQ(window()->selection.count, 1) << "the empty row alone";
    EXPECT_EQ(window()->cursor_row, 0);
}

TEST_F(WatchWindowDraw, WatchesTypedOneAfterAnother) {
    Key('G', false, false, 'g');
    EXPECT_EQ(window()->pending_edit.kind, kWatchEditExpression);
    EXPECT_STREQ(g_WatchEditBuffer, "g") << "the typed character starts the text";
    // Typed while the field takes the keyboard, and after: nothing is lost or selected away.
    ImGui::GetIO().AddInputCharacter('2');
    Frame();
    ImGui::GetIO().AddInputCharacter('x');
    Frame();
    // Backspace removes the 'x' that was typed after the field took the keyboard.
    ImGui::GetIO().KeysDown[VK_BACK] = true;
    Frame();
    EXPECT_STREQ(g_WatchEditBuffer, "g2");
    Key(VK_RETURN);
    EXPECT_EQ(Order(), "g2 ");
    EXPECT_EQ(window()->pending_edit.kind, kWatchEditExpression) << "a new edit waits on the new empty row";
    EXPECT_EQ(window()->cursor_row, 1);
    ImGui::GetIO().AddInputCharacter('h');
    Frame();
    Key(VK_RETURN);
    EXPECT_EQ(Order(), "g2 h ");
    // The Down key commits too, and moves on without a new edit.
    ImGui::GetIO().AddInputCharacter('k');
    Frame();
    Key(VK_DOWN);
    EXPECT_EQ(Order(), "g2 h k ");
    EXPECT_EQ(window()->pending_edit.kind, kWatchEditNone);
    EXPECT_EQ(window()->cursor_row, 3);
    Key('M', false, false, 'm');
    Key(VK_ESCAPE);
    EXPECT_EQ(window()->pending_edit.kind, kWatchEditNone);
    EXPECT_EQ(Order(), "g2 h k ");
    EXPECT_NE(text.find("g2"), std::string::npos);
    // Ctrl with a letter starts nothing.
    Key('K', true, false);
    EXPECT_EQ(window()->pending_edit.kind, kWatchEditNone);
}

TEST_F(WatchWindowDraw, RenameDeleteAndMoveWithKeys) {
    Plain("first");
    Plain("second");
    Frame();
    Key(VK_HOME);
    EXPECT_EQ(window()->cursor_row, 0);
    Key(VK_F2);
    EXPECT_EQ(window()->pending_edit.kind, kWatchEditExpression);
    EXPECT_STREQ(g_WatchEditBuffer, "first");
    ImGui::GetIO().KeysDown[VK_ESCAPE] = true;
    Frame();
    EXPECT_EQ(window()->pending_edit.kind, kWatchEditNone);
    EXPECT_EQ(app->focused_window, 15u) << "Escape leaves the code of a cancelled edit for this frame";
    Frame();
    EXPECT_STREQ(window()->entries.data[0].expression, "first");
    // Ctrl+Down swaps the cursor's watch with the next one, and the cursor follows it.
    Key(VK_DOWN, true);
    EXPECT_EQ(Order(), "second first ");
    EXPECT_EQ(window()->cursor_row, 1);
    Key(VK_DELETE);
    EXPECT_EQ(Order(), "second ");
    EXPECT_EQ(window()->cursor_row, 0) << "the last watch deleted, the cursor moves up";
    Key(VK_DELETE);
    EXPECT_EQ(Order(), "");
    EXPECT_EQ(window()->cursor_row, 0);
    EXPECT_EQ(window()->selection.data[0], 1) << "the empty row is selected";
}

TEST_F(WatchWindowDraw, TheHeaderOfAScrolledTableHidesNoRowFromClicks) {
    char name[16];
    // Sixty watches overflow the 500-pixel window, so End has to scroll.
    for (int i = 0; i < 60; i++) {
        snprintf(name, sizeof(name), "w%d", i);
        Plain(name);
    }
    Frame();
    Key(VK_END);
    Frame();
    ImGuiTable* table = GImGui->Tables.GetByIndex(0);
    ASSERT_GT(table->InnerWindow->Scroll.y, 0.0f) << "the empty last row scrolled into view";
    ASSERT_EQ(window()->cursor_row, 60);
    // Rows scrolled away lie under the header. A left click there goes to the header; a right click, which
    // the header leaves alone, selects none of the hidden rows (its menu would act on one), and Delete
    // then finds the empty row selected.
    ImVec2 header(table->Columns[0].MinX + 30.0f, table->OuterRect.Min.y + 0.5f * table->LastFirstRowHeight);
    for (int button : {0, 1}) {
        Click(header, button);
        ImGui::GetIO().MouseDown[button] = false;
        Frame();
        EXPECT_EQ(window()->cursor_row, 60) << button;
        EXPECT_EQ(window()->selection.data[60], 1) << button;
        Key(VK_ESCAPE);
    }
    Click(header, 0, true);
    EXPECT_EQ(window()->pending_edit.kind, kWatchEditNone);
    Key(VK_DELETE);
    EXPECT_EQ(window()->entries.count, 60);
    // Below the header the rows take clicks as before.
    Click(RowPoint(2, 0));
    EXPECT_LT(window()->cursor_row, 60);
}

TEST_F(WatchWindowDraw, RowsOfAStreamAndCopy) {
    StreamBuilder s;
    // The stream is a Pair with two int children, left = 7 and right = 8; the right child carries
    // the changed flag.
    VrecRecord root = s.Begin(kVrecClass, 0, 0x1000, 3, 8, "Pair");
    vrec_put_u64(&s.w, 8);
    s.EmptyPreview();
    vrec_put_u16(&s.w, 2);
    VrecLength children = vrec_open_length(&s.w);
    vrec_put_text(&s.w, "left");
    s.Basic(0x74, 1, 0x1000, 0, 4, "int", 7);
    vrec_put_text(&s.w, "right");
    s.Basic(0x74, 2, 0x1004, kVrecFlagChanged, 4, "int", 8);
    vrec_close_length(&s.w, children);
    s.End(root);
    WatchEntry* e = Plain("pair");
    strcpy(e->comment, "two ints");
    // A non-null engine_watch and the Value state make the window show the stream. The pointer is
    // never dereferenced here, and TearDown clears it.
    e->engine_watch = reinterpret_cast<WatchExpression*>(0x10);
    snapshot_buffer_set(&e->result_stream, s.data(), s.size());
    e->result_state = kWatchStateValue;
    Frame();
    for (const char* piece : {"pair", "{ ... }", "Pair", "two ints", "left", "right", "7", "8"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
    // Four rows: the root, its two children and the empty row.
    EXPECT_EQ(window()->selection.count, 4);
    Key('A', true);
    Key('C', true);
    // Each row copies as name;value;type;comment, and the children are indented four spaces under
    // their root.
    EXPECT_EQ(g_clipboard, "pair;{ ... };Pair;two ints\n    left;7;int;\n    right;8;int;\n");
}

TEST_F(WatchWindowDraw, DoubleClicksStartEditsWhereTheyLand) {
    Plain("one");
    window()->entries.data[0].comment[0] = 0;
    Frame();
    // Column 0 starts an expression edit; column 3, the Comment column, starts a comment edit.
    Click(RowPoint(0, 0), 0, true);
    EXPECT_EQ(window()->pending_edit.kind, kWatchEditExpression);
    EXPECT_STREQ(g_WatchEditBuffer, "one");
    Key(VK_ESCAPE);
    Click(RowPoint(0, 3), 0, true);
    EXPECT_EQ(window()->pending_edit.kind, kWatchEditComment);
    ImGui::GetIO().AddInputCharacter('!');
    Frame();
    Key(VK_RETURN);
    EXPECT_STREQ(window()->entries.data[0].comment, "!");
    EXPECT_TRUE(app->modified);
    // A click on the empty row selects it.
    Click(RowPoint(1, 1));
    EXPECT_EQ(window()->cursor_row, 1);
}

TEST_F(WatchWindowDraw, TheContextMenuOpensOnARightClick) {
    Plain("one");
    Frame();
    // A right click on the value column must both select the row and open the context menu.
    Click(RowPoint(0, 1), 1);
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[1] = false;
    Frame();
    Frame();
    ASSERT_GT(GImGui->OpenPopupStack.Size, 0) << "watch-wnd is open";
    EXPECT_EQ(window()->cursor_row, 0) << "the right click selected the row under it";
}

TEST_F(WatchWindowDraw, TheQuickWatchDrawsAsATooltip) {
    Plain("hovered");
    app->quick_watch.ShowType = 0;
    WatchListAppend(&app->quick_watch.entries);
    strcpy(app->quick_watch.entries.data[0].expression, "under the mouse");
    std::string tooltip;
    // Two frames are drawn and the second frame's log is kept. The last argument of 1 asks for the
    // tooltip form.
    for (int frame = 0; frame < 2; frame++) {
        ImGui::NewFrame();
        g_logged.clear();
        ImGui::LogToClipboard();
        DrawWatchWindow(&result, app, &app->quick_watch, 1);
        ImGui::LogFinish();
        tooltip = g_logged;
        ImGui::Render();
    }
    EXPECT_NE(tooltip.find("under the mouse"), std::string::npos) << tooltip;
    EXPECT_EQ(tooltip.find("Name"), std::string::npos) << "no header in a tooltip";
    EXPECT_GT(result.size.x, 0.0f);
}

TEST_F(WatchWindowDraw, PopOutViewsKeepTheirIdAndGiveTheFocusBack) {
    StreamBuilder s;
    VrecRecord record = vrec_begin_record(&s.w, kSpecialString, 0, 0, 0x80 | kRecordFlagPopOutView, 0);
    vrec_put_u32(&s.w, 5);
    vrec_put_bytes(&s.w, "hello", 6);
    s.End(record);
    WatchEntry* e = Plain("text, str");
    e->engine_watch = reinterpret_cast<WatchExpression*>(0x10);
    snapshot_buffer_set(&e->result_stream, s.data(), s.size());
    e->value_view_open = 1;
    Frame();
    // The view id comes from the expression text and 0 when it is first opened, and it is then
    // kept in the entry.
    EXPECT_EQ(e->value_view_id, WatchValueViewId("text, str", 0));
    char title[600];
    WatchValueViewTitle(title, sizeof(title), "text, str", e->value_view_id);
    ImGuiWindow* view = ImGui::FindWindowByName(title);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Size.x, 711.0f);
    // A new expression keeps the same window.
    strcpy(e->expression, "text, str ");
    Frame();
    // The title is built from the new expression and the kept id, and it still finds the same Dear
    // ImGui window.
    WatchValueViewTitle(title, sizeof(title), e->expression, e->value_view_id);
    EXPECT_EQ(ImGui::FindWindowByName(title)->ID, view->ID);
    // Its close box closes it and gives the keyboard back to the watch window.
    app->modified = 0;
    const ImGuiStyle& style = ImGui::GetStyle();
    f32 button = ImGui::GetFontSize();
    // The close box sits one frame padding and half a button in from the top-right corner of the
    // view.
    Click(ImVec2(view->Pos.x + view->Size.x - style.FramePadding.x - button * 0.5f,
                 view->Pos.y + style.FramePadding.y + button * 0.5f));
    EXPECT_EQ(e->value_view_open, 0);
    EXPECT_TRUE(app->modified);
    Frame();
    // After closing, keyboard navigation must return to the watch window's root.
    EXPECT_EQ(GImGui->NavWindow ? std::string(GImGui->NavWindow->RootWindow->Name) : "", "Watch 1");
}

}  // namespace

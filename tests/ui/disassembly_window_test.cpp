// The disassembly window without a debuggee: the text follows the rows and the display options, a
// pending row moves the cursor, focus and the close box, and the menu's toggles.
#include <string>

#include "../session/session_fixture.h"
#include "imgui_harness.h"
#include "ui/code/disassembly.h"
#include "ui/text_view/text_view_model.h"

namespace {

class DisassemblyWindowTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        DisassemblyView* d = &app->disassembly;
        ASSERT_TRUE(DisassemblyViewReserveRows(d));
        const char* texts[] = {"push rbp", "mov rbp, rsp", "nop", "ret"};
        u64 address = 0x1000;
        for (const char* text : texts) {
            DisassemblyAppendRow(address, reinterpret_cast<const u8*>("\x90"), 1, text, &d->collect);
            address += 1;
        }
        memcpy(d->rows, d->collect.rows, sizeof(DisassemblyRow) * 4);
        d->row_count = 4;
        d->range_start = 0x1000;
        d->range_end = address;
        d->ShowWnd = 1;
    }
    void Frame() {
        harness.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
            DrawDisassemblyWindow(app);
        });
    }
    std::string Line(i32 i) {
        const LineSlice& s = app->disassembly.view.lines[i];
        i32 n = s.length;
        if (n > 0 && s.start[n - 1] == '\n') n--;
        return std::string(s.start, n);
    }
    ImGuiHarness harness;
};

TEST_F(DisassemblyWindowTest, TheTextFollowsTheRowsAndTheDisplayOptions) {
    DisassemblyView* d = &app->disassembly;
    Frame();
    ASSERT_EQ(4, d->view.line_count);
    EXPECT_EQ(0x1000u, d->text_range_start);
    EXPECT_EQ("0000000000001001  mov             rbp, rsp", Line(1));
    EXPECT_EQ(0, d->view.show_line_numbers);
    // The menu's toggles flip the options after the window and rebuild the text.
    d->view.toggle_show_address = 1;
    Frame();
    EXPECT_EQ(0, d->ShowAddress);
    EXPECT_EQ("mov             rbp, rsp", Line(1));
    d->view.toggle_show_code_bytes = 1;
    Frame();
    EXPECT_EQ(1, d->ShowCodeBytes);
    EXPECT_EQ("90 " + std::string(42, ' ') + "mov             rbp, rsp", Line(1));
    // A pending row moves the cursor there and is used once.
    {
        TicketLockGuard guard(&d->rows_lock);
        d->pending_row = 3;
        d->pending_row_centred = 1;
    }
    Frame();
    EXPECT_EQ(-1, d->pending_row);
    EXPECT_EQ(3, TextViewGetCursor(&d->view).line);
    // A stop in another range rebuilds the text at the next draw.
    d->rows[0].address = 0x2000;
    d->range_start = 0x2000;
    Frame();
    EXPECT_EQ(0x2000u, d->text_range_start);
    EXPECT_EQ(0u, Line(0).find("90 "));
}

TEST_F(DisassemblyWindowTest, FocusMarksTheDisassemblyAndTheCloseBoxHidesIt) {
    DisassemblyView* d = &app->disassembly;
    d->requests.request[kTextRequestFocus] = 1;
    Frame();
    Frame();
    EXPECT_EQ(0, d->requests.request[kTextRequestFocus]);
    EXPECT_EQ(1, d->last_focused);
    EXPECT_EQ(static_cast<u32>(kFocusedDisassembly), app->focused_window);
    // The close box sits at the title bar's right end.
    ImGuiWindow* window = FindWindowStartingWith("Disassembly");
    ASSERT_NE(nullptr, window);
    const ImRect title = window->TitleBarRect();
    harness.Click(ImVec2(title.Max.x - ImGui::GetStyle().FramePadding.x - 6.0f, (title.Min.y + title.Max.y) * 0.5f),
                  [&] {
                      ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                      ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
                      DrawDisassemblyWindow(app);
                  });
    EXPECT_EQ(0, d->ShowWnd);
    EXPECT_EQ(0, d->last_focused);
    // A closed window draws nothing and keeps its requests.
    d->requests.request[kTextRequestGoTo] = 1;
    Frame();
    EXPECT_EQ(1, d->requests.request[kTextRequestGoTo]);
}

// The window's keys: F9, Ctrl+F9 and Ctrl+F10 with Shift up, and Ctrl+Shift+F10, the key the context menu
// shows for Set Next Statement. Alt changes nothing.
TEST(DisassemblyKeys, EachKeyAndItsModifiers) {
    const struct {
        bool f9, f10, ctrl, shift;
        CodeKeyAction action;
    } rows[] = {
        {true, false, false, false, kCodeKeyToggleBreakpoint},
        {true, false, true, false, kCodeKeyToggleBreakpointEnabled},
        {false, true, true, false, kCodeKeyRunToCursor},
        {false, true, true, true, kCodeKeySetNextStatement},
        {false, true, false, false, kCodeKeyNone},  // F10 alone is the frame driver's step
        {false, true, false, true, kCodeKeyNone},   // Shift+F10
        {true, false, false, true, kCodeKeyNone},   // Shift+F9
        {true, false, true, true, kCodeKeyNone},    // Ctrl+Shift+F9
        {true, true, true, false, kCodeKeyToggleBreakpointEnabled},  // Ctrl+F9 comes first
        {false, false, true, true, kCodeKeyNone},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.action, DisassemblyKeyActionFor(r.f9, r.f10, r.ctrl, r.shift)) << r.f9 << r.f10 << r.ctrl << r.shift;
    }
}

}  // namespace

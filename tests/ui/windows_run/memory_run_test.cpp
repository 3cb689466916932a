// The memory windows on a stopped debuggee: the address expression with its label, the page it
// shows and the bytes it highlights, re-evaluation at stops, and byte writes through the window,
// including one under a planted breakpoint and one into read-only data.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/interface/thread_interface.h"
#include "imgui.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "tests/app/imgui_test_context.h"
#include "ui/common/ui_hooks.h"
#include "ui/memory/memory_editor.h"
#include "ui/watch/watch_window_logic.h"
#include "windows_run_fixture.h"

namespace {

class MemoryRunTest : public WindowsRunTest {
protected:
    // Starts win_edits and runs it to its own breakpoint, after it printed its addresses.
    void Start() {
        ASSERT_TRUE(Launch("win_edits.exe"));
        ASSERT_TRUE(ContinueToStop());
        for (const CollectedEvent* e : run->of_kind(kEventOutputText)) {
            unsigned long long a, b, c;
            if (sscanf(e->text.c_str(), "sites %llx %llx %llx", &a, &b, &c) == 3) {
                edit_site = a;
                grid = b;
                readonly = c;
            }
        }
        ASSERT_NE(grid, 0u);
    }
    // One frame of the user interface with the window drawn.
    void Frame(MemoryWindow* w) {
        ImGui::NewFrame();
        DrawMemoryWindow(app, w);
        ImGui::Render();
    }
    void Evaluate(MemoryWindow* w, const char* expression, bool force) {
        snprintf(w->expression, sizeof(w->expression), "%s", expression);
        MemoryWindowEvaluateAddress(app, w, force);
    }
    std::string Label(u64 address) {
        char text[32];
        snprintf(text, sizeof(text), " (%016llX)", static_cast<unsigned long long>(address));
        return text;
    }

    HeadlessImGui gui;
    u64 edit_site = 0, grid = 0, readonly = 0;
};

TEST_F(MemoryRunTest, TheExpressionChoosesThePageAndHighlightsFourBytes) {
    Start();
    MemoryWindow* w = &app->memory_windows[0];
    w->ShowWnd = 1;
    Evaluate(w, "g_grid + 2", false);
    EXPECT_EQ(std::string(w->address_label), Label(grid + 2));
    EXPECT_EQ(w->evaluated_address, grid + 2);
    EXPECT_EQ(w->goto_request, 1);
    Frame(w);
    EXPECT_EQ(w->goto_request, 0);
    EXPECT_EQ(w->page_valid, 1);
    EXPECT_EQ(w->page_base, grid & ~4095ull);
    u64 offset = grid + 2 - w->page_base;
    EXPECT_EQ(w->highlight_start, offset);
    EXPECT_EQ(w->highlight_end, offset + 4);
    EXPECT_EQ(w->preview_offset, offset) << "the address's byte is the preview byte";
    EXPECT_EQ(memcmp(w->page + (grid - w->page_base), "\x01\x02\x03\x04\x00\xff" "Az", 8), 0);

    // A stop with an unchanged address only re-reads the page; a forced evaluation goes to it again.
    w->page[offset] = 0xEE;  // a stale copy that a re-read replaces
    MemoryWindowsRequestReread(app->memory_windows, kMemoryWindowCount);
    MemoryWindowsReevaluate(app);
    EXPECT_EQ(w->goto_request, 0);
    Frame(w);
    EXPECT_EQ(w->page[offset], 0x03);
    Evaluate(w, "g_grid + 2", true);
    EXPECT_EQ(w->goto_request, 1);

    // "rsp": the stack's page with the stack pointer's bytes highlighted.
    ThreadRecord* thread = nullptr;
    RegisterAreas registers = {};
    ASSERT_EQ(engine_get_current_thread(app->engine, &thread), 0u);
    ASSERT_EQ(engine_get_registers(app->engine, thread, &registers), 0u);
    Evaluate(w, "rsp", false);
    EXPECT_EQ(std::string(w->address_label), Label(registers.context->Rsp));
    Frame(w);
    EXPECT_EQ(w->page_base, registers.context->Rsp & ~4095ull);
    EXPECT_EQ(w->highlight_start, registers.context->Rsp & 4095);
}

// The end of a run, through the hook that the windows give the session for it: each window drops its
// expression, label, highlight and requests; the page shown and the evaluated address stay.
TEST_F(MemoryRunTest, TheEndOfARunEmptiesTheExpression) {
    Start();
    UiFillSessionHooks(&hooks.table);
    MemoryWindow* w = &app->memory_windows[0];
    w->ShowWnd = 1;
    Evaluate(w, "g_grid + 2", false);
    Frame(w);
    u64 page_base = w->page_base;
    ASSERT_EQ(w->highlight_start, grid + 2 - page_base);
    w->reread_request = 1;
    w->goto_request = 1;
    app->hooks->run_ended(app);
    EXPECT_STREQ(w->expression, "");
    EXPECT_STREQ(w->address_label, "");
    EXPECT_EQ(w->highlight_start, kMemoryNoOffset);
    EXPECT_EQ(w->highlight_end, kMemoryNoOffset);
    EXPECT_EQ(w->reread_request, 0);
    EXPECT_EQ(w->goto_request, 0);
    EXPECT_EQ(w->page_base, page_base);
    EXPECT_EQ(w->evaluated_address, grid + 2);
}

// The watch window's "Send to Memory Window": window 1 goes to the address, again after the user paged
// away, and no window's options change.
TEST_F(MemoryRunTest, SendToMemoryWindowGoesToTheAddressEveryTime) {
    Start();
    MemoryWindow* w = &app->memory_windows[0];
    MemoryWindow* other = &app->memory_windows[1];
    w->reevaluate_automatically = 0;
    // Window 2 re-evaluates at stops; its address is due for a new look only at the next stop.
    Evaluate(other, "g_grid", false);
    other->goto_request = 0;
    other->evaluated_address = 0;
    WatchSendToMemoryWindow(app, "&(g_grid[2])");
    EXPECT_EQ(w->reevaluate_automatically, 0) << "the user's choice stays";
    EXPECT_EQ(other->goto_request, 0) << "the other windows are not evaluated";
    EXPECT_EQ(w->ShowWnd, 1);
    EXPECT_EQ(w->focus_request, 1);
    EXPECT_EQ(w->goto_request, 1);
    Frame(w);
    u64 page = grid & ~4095ull;
    EXPECT_EQ(w->page_base, page);
    EXPECT_EQ(w->highlight_start, grid + 2 - page);
    // The user pages away; the same row sent again brings the window back to it.
    ASSERT_TRUE(MemoryWindowNextPage(app, w));
    EXPECT_EQ(w->page_base, page + 4096);
    WatchSendToMemoryWindow(app, "&(g_grid[2])");
    EXPECT_EQ(w->goto_request, 1);
    Frame(w);
    EXPECT_EQ(w->page_base, page);
    EXPECT_EQ(w->highlight_start, grid + 2 - page);
    // A path too long for the address field is not sent.
    std::string long_path(kMemoryExpressionSize, 'p');
    w->goto_request = 0;
    WatchSendToMemoryWindow(app, long_path.c_str());
    EXPECT_STREQ(w->expression, "&(g_grid[2])");
    EXPECT_EQ(w->goto_request, 0);
}

TEST_F(MemoryRunTest, AFailedEvaluationKeepsThePageAndShowsTheError) {
    Start();
    MemoryWindow* w = &app->memory_windows[1];
    w->ShowWnd = 1;
    Evaluate(w, "g_grid", false);
    Frame(w);
    u64 base = w->page_base;
    Evaluate(w, "g_no_such_name", false);
    EXPECT_EQ(w->address_label[0], ' ');
    EXPECT_GT(strlen(w->address_label), 1u) << "the evaluator's error text follows the space";
    EXPECT_EQ(w->evaluated_address, grid);
    EXPECT_EQ(w->goto_request, 0);
    Frame(w);
    EXPECT_EQ(w->page_base, base);
    Evaluate(w, "1 +", false);
    EXPECT_EQ(std::string(w->address_label), " Parse error");
    // An address whose page cannot be read: every cell "??".
    Evaluate(w, "0x10", false);
    Frame(w);
    EXPECT_EQ(w->page_base, 0u);
    EXPECT_EQ(w->page_valid, 0);
    EXPECT_FALSE(MemoryWindowWriteByte(app, w->page, 0x10, 1, w));
}

TEST_F(MemoryRunTest, ByteWritesReachTheTargetAndKeepBreakpointsArmed) {
    Start();
    MemoryWindow* w = &app->memory_windows[0];
    w->ShowWnd = 1;
    // Writable data.
    Evaluate(w, "g_grid", false);
    Frame(w);
    u64 grid_offset = grid - w->page_base;
    EXPECT_TRUE(MemoryWindowWriteByte(app, w->page, grid_offset, 0x63, w));
    EXPECT_EQ(w->page[grid_offset], 0x63);
    // Read-only data: refused, the page keeps its byte.
    char expression[64];
    snprintf(expression, sizeof(expression), "0x%llx", static_cast<unsigned long long>(readonly));
    Evaluate(w, expression, false);
    Frame(w);
    u64 readonly_offset = readonly - w->page_base;
    EXPECT_FALSE(MemoryWindowWriteByte(app, w->page, readonly_offset, 0x11, w));
    EXPECT_EQ(w->page[readonly_offset], 0xAA);
    // Code under a breakpoint: the window shows the program's byte, and the edit keeps the breakpoint.
    u32 id = BreakpointAddAtAddress(app, edit_site, nullptr);
    ASSERT_EQ(BreakpointFindById(&app->breakpoints, id)->resolution, kResolutionBound);
    snprintf(expression, sizeof(expression), "0x%llx", static_cast<unsigned long long>(edit_site));
    Evaluate(w, expression, false);
    Frame(w);
    u64 site_offset = edit_site - w->page_base;
    EXPECT_EQ(w->page[site_offset], 0xF8) << "clc, not the planted int3";
    EXPECT_TRUE(MemoryWindowWriteByte(app, w->page, site_offset, 0xF9, w));
    MemoryWindowsRequestReread(app->memory_windows, kMemoryWindowCount);
    Frame(w);
    EXPECT_EQ(w->page[site_offset], 0xF9) << "the edit shows after a re-read";
    ASSERT_TRUE(ContinueToStop());
    EXPECT_EQ(last_stop_address, edit_site) << "the breakpoint still fires";
    ASSERT_NE(RunToExit(), ~0u);
    EXPECT_EQ(Printed("carry"), 1u) << "the program ran the edited byte";
    EXPECT_EQ(Printed("grid0"), 99u);
    EXPECT_EQ(Printed("readonly0"), 170u);
}

}  // namespace

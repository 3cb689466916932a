// The windows drawn on a Dear ImGui context without a renderer, driven with keys, characters and
// the mouse: the memory window's byte editor and address field, the Output window's scrolling and
// copy, the list windows' keys, and the call stack's copy.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/interface/thread_interface.h"
#include "imgui_harness.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "tests/session/session_fixture.h"
#include "ui/areas/area_host.h"
#include "ui/memory/memory_editor.h"
#include "ui/tool_windows/breakpoints_window.h"
#include "ui/tool_windows/call_stack_window.h"
#include "ui/tool_windows/output_window.h"
#include "ui/tool_windows/threads_modules_window.h"

namespace {

struct Write {
    u64 offset;
    u8 value;
};
std::vector<Write> g_writes;

void RecordWrite(AppState*, u8* page, u64 offset, u8 value, void*) {
    g_writes.push_back({offset, value});
    page[offset] = value;
}

class WindowsDrawTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        gui.io().DisplaySize = ImVec2(1200.0f, 900.0f);
        g_writes.clear();
        window = &app->memory_windows[0];
        window->ShowWnd = 1;
        window->page_valid = 1;
        window->page_base = 0x140010000;
        for (u32 i = 0; i < kMemoryPageSize; i++) window->page[i] = static_cast<u8>(i);
        window->write_byte = RecordWrite;  // no engine: the bytes go to the page
        window->read_page = nullptr;
        app->target_state = kTargetStopped;
        window->focus_request = 1;
    }
    void TearDown() override {
        MemoryWindowDestroy(window);
        SessionTest::TearDown();
    }
    // A frame with the window placed and sized as the layout would.
    void DrawMemory() { gui.Frame(MemoryDraw()); }
    // A frame of the window areas over the whole display, with the windows that draw into them.
    static void DrawInAreas(const std::function<void()>& windows) {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("DockSpace", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
        AreaHostsLayout(&g_AreaHosts);
        ImGui::End();
        windows();
        AreaHostsEndFrame(&g_AreaHosts);
    }
    std::function<void()> MemoryDraw() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(1100.0f, 600.0f), ImGuiCond_FirstUseEver);
            DrawMemoryWindow(app, window);
        };
    }

    ImGuiHarness gui;
    MemoryWindow* window = nullptr;
};

TEST_F(WindowsDrawTest, ByteEditorOneDigitStaysTwoDigitsWriteAndMoveOn) {
    DrawMemory();
    window->editing_offset = 0x20;  // as a double click on the byte starts it
    window->take_focus = 1;
    gui.Frames(2, MemoryDraw());
    ASSERT_EQ(window->editing_offset, 0x20u);
    gui.PressKey('4', '4');
    DrawMemory();
    EXPECT_TRUE(g_writes.empty()) << "one digit stays";
    EXPECT_EQ(window->editing_offset, 0x20u);
    gui.PressKey('2', '2');
    DrawMemory();
    ASSERT_EQ(g_writes.size(), 1u);
    EXPECT_EQ(g_writes[0].offset, 0x20u);
    EXPECT_EQ(g_writes[0].value, 0x42);
    EXPECT_EQ(window->editing_offset, 0x21u) << "the editor moves to the next byte";
    EXPECT_EQ(window->preview_offset, 0x21u);
    gui.Frames(2, MemoryDraw());
    // A character that is not hexadecimal is refused; Enter writes the byte as it stands.
    gui.PressKey('G', 'G');
    DrawMemory();
    EXPECT_EQ(g_writes.size(), 1u);
    gui.PressKey(VK_RETURN);
    DrawMemory();
    ASSERT_EQ(g_writes.size(), 2u);
    EXPECT_EQ(g_writes[1].offset, 0x21u);
    EXPECT_EQ(g_writes[1].value, 0x21) << "the byte's own value";
    EXPECT_EQ(window->editing_offset, 0x22u);
}

TEST_F(WindowsDrawTest, ArrowsMoveTheByteEditorAndItGoesOnEditing) {
    DrawMemory();
    const u64 row = static_cast<u64>(MemoryWindowColumns(window));
    window->editing_offset = row + 1;  // as a double click on the second row's second byte starts it
    window->take_focus = 1;
    gui.Frames(2, MemoryDraw());
    ASSERT_EQ(window->editing_offset, row + 1);
    // Each arrow moves the editor as the grid lies (a row is `row` bytes), and it stays open there.
    struct Move {
        int key;
        u64 to;
    };
    const Move moves[] = {{VK_RIGHT, row + 2}, {VK_DOWN, 2 * row + 2}, {VK_LEFT, 2 * row + 1}, {VK_UP, row + 1},
                          {VK_LEFT, row}, {VK_UP, 0}};
    for (const Move& move : moves) {
        gui.PressKey(move.key);
        DrawMemory();
        EXPECT_EQ(window->editing_offset, move.to) << "key " << move.key;
        gui.Frames(3, MemoryDraw());
        EXPECT_EQ(window->editing_offset, move.to) << "the editor ended after key " << move.key;
        EXPECT_EQ(window->preview_offset, move.to);
    }
    // At the page's first byte Up and Left stay; the editor is still there to type into.
    gui.PressKey(VK_UP);
    DrawMemory();
    gui.PressKey(VK_LEFT);
    gui.Frames(3, MemoryDraw());
    EXPECT_EQ(window->editing_offset, 0u);
    gui.PressKey(VK_RIGHT);
    gui.Frames(3, MemoryDraw());
    ASSERT_EQ(window->editing_offset, 1u);
    gui.PressKey('5', '5');
    DrawMemory();
    gui.PressKey('A', 'A');
    DrawMemory();
    ASSERT_EQ(g_writes.size(), 1u) << "two digits typed after the moves write the byte";
    EXPECT_EQ(g_writes[0].offset, 1u);
    EXPECT_EQ(g_writes[0].value, 0x5A);
    EXPECT_EQ(window->editing_offset, 2u);
}

TEST_F(WindowsDrawTest, ReadOnlyAndUnreadablePagesRefuseEditing) {
    window->ReadOnly = 1;
    window->editing_offset = 5;
    window->take_focus = 1;
    gui.Frames(2, MemoryDraw());
    EXPECT_EQ(window->editing_offset, kMemoryNoOffset);
    window->ReadOnly = 0;
    window->page_valid = 0;
    window->editing_offset = 5;
    gui.Frames(2, MemoryDraw());
    EXPECT_EQ(window->editing_offset, kMemoryNoOffset);
    EXPECT_TRUE(g_writes.empty());
}

TEST_F(WindowsDrawTest, TypingStartsAnAddressEditEscapeDropsItEnterTakesIt) {
    snprintf(window->expression, sizeof(window->expression), "g_before");
    gui.Frames(2, MemoryDraw());
    ASSERT_EQ(app->focused_window, kFocusedMemoryFirst);
    gui.PressKey('1', '1');
    DrawMemory();
    ASSERT_EQ(window->address_editing, 1);
    ASSERT_NE(window->address_edit_state, nullptr);
    EXPECT_STREQ(window->address_edit_state->TextA.Data, "1") << "an empty edit that received the character";
    gui.PressKey('2', '2');
    DrawMemory();
    EXPECT_STREQ(window->address_edit_state->TextA.Data, "12");
    gui.PressKey(VK_ESCAPE);
    DrawMemory();
    EXPECT_EQ(window->address_editing, 0);
    EXPECT_STREQ(window->expression, "g_before") << "Escape drops the edit";
    // F2 edits the current expression, all of it selected: typing replaces it.
    gui.PressKey(VK_F2);
    DrawMemory();
    ASSERT_EQ(window->address_editing, 1);
    EXPECT_STREQ(window->address_edit_state->TextA.Data, "g_before");
    for (char c : std::string("rsp")) {
        gui.PressKey(toupper(c), static_cast<unsigned>(c));
        DrawMemory();
    }
    EXPECT_STREQ(window->address_edit_state->TextA.Data, "rsp");
    gui.PressKey(VK_RETURN);
    DrawMemory();
    EXPECT_EQ(window->address_editing, 0);
    EXPECT_STREQ(window->expression, "rsp") << "Enter takes the edited text";
    // Shift+Enter starts an edit of the current expression too; a byte being edited blocks typing.
    gui.SetModifiers(false, true, false);
    gui.PressKey(VK_RETURN);
    DrawMemory();
    EXPECT_EQ(window->address_editing, 1);
    gui.SetModifiers(false, false, false);
    MemoryWindowEndAddressEdit(window, app, false);
    window->editing_offset = 3;
    window->take_focus = 1;
    DrawMemory();
    gui.PressKey('7', '7');
    DrawMemory();
    EXPECT_EQ(window->address_editing, 0);
}

TEST_F(WindowsDrawTest, ColumnsSettingsAreClampedAndTheWindowFollowsTheirWidth) {
    window->NumColumns = 0;
    DrawMemory();
    EXPECT_EQ(window->NumColumns, 4);
    window->NumColumns = 100;
    DrawMemory();
    EXPECT_EQ(window->NumColumns, 32);
    window->NumColumns = 8;
    window->contents_width_changed = 1;
    gui.Frames(2, MemoryDraw());
    ImGuiWindow* w = ImGui::FindWindowByName("Memory 1");
    ASSERT_NE(w, nullptr);
    MemoryEditorMetrics metrics = {ImGui::GetFontSize(), ImGui::CalcTextSize("F").x, ImGui::GetStyle().ScrollbarSize,
                                   ImGui::GetStyle().WindowPadding.x};
    MemoryEditorSizes sizes;
    MemoryEditorCalcSizes(&sizes, window, &metrics, kMemoryPageSize, window->page_base);
    EXPECT_FLOAT_EQ(w->Size.x, sizes.window_width);
}

TEST_F(WindowsDrawTest, OutputScrollsOnlyWithAutoscrollAndCopiesOnlyWhenFocused) {
    OutputWindowState* output = &settings->output_window;
    ASSERT_TRUE(OutputWindowInit(output));
    auto draw = [this, output] { DrawOutputWindow(output, app); };
    auto child = [] { return FindWindowStartingWith("Output/scrolling"); };
    settings->Autoscroll = 0;
    for (int i = 0; i < 200; i++) OutputPrint(output, false, ("line " + std::to_string(i) + "\n").c_str());
    gui.Frames(3, draw);
    ASSERT_NE(child(), nullptr);
    EXPECT_GT(child()->ScrollMax.y, 0.0f);
    EXPECT_EQ(child()->Scroll.y, 0.0f) << "Autoscroll off: the view stays";
    settings->Autoscroll = 1;
    gui.Frames(2, draw);
    EXPECT_EQ(child()->Scroll.y, 0.0f) << "turning it on moves nothing until the next message";
    OutputPrint(output, false, "one more\n");
    gui.Frames(3, draw);
    EXPECT_EQ(child()->Scroll.y, child()->ScrollMax.y);

    // Ctrl+C copies the whole text while the window has the focus, and only then.
    ImGui::SetClipboardText("");
    gui.Frame([draw] {
        draw();
        ImGui::SetNextWindowPos(ImVec2(900.0f, 10.0f));
        ImGui::SetNextWindowFocus();
        ImGui::Begin("Other");
        ImGui::End();
    });
    gui.SetModifiers(true, false, false);
    gui.PressKey('C');
    gui.Frame(draw);
    EXPECT_TRUE(gui.clipboard().empty()) << "another window has the focus";
    output->focus_request = 1;
    gui.Frames(2, draw);
    gui.PressKey('C');
    gui.Frame(draw);
    gui.SetModifiers(false, false, false);
    u64 length = 0;
    EXPECT_EQ(gui.clipboard(), std::string(OutputText(output, &length)));
    OutputClear(output);
    EXPECT_EQ(std::string(OutputText(output, &length)), "");
    OutputWindowDestroy(output);
}

TEST_F(WindowsDrawTest, BreakpointsWindowKeysSelectDeleteToggleAndCopy) {
    for (const char* name : {"alpha", "beta", "gamma", "delta"}) BreakpointNewFunction(app, name, 0, nullptr);
    auto draw = [this] {
        ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(600.0f, 300.0f), ImGuiCond_FirstUseEver);
        DrawBreakpointsWindow(app, kTargetNone);
    };
    app->breakpoints_window_focus_request = 1;
    gui.Frames(3, draw);
    // Down twice with Shift: rows 0 to 2.
    gui.SetModifiers(false, true, false);
    gui.PressKey(VK_DOWN);
    gui.Frame(draw);
    gui.PressKey(VK_DOWN);
    gui.Frame(draw);
    gui.SetModifiers(false, false, false);
    std::vector<u8> selected;
    for (i32 i = 0; i < app->breakpoints.count; i++) selected.push_back(app->breakpoints.data[i].selected);
    EXPECT_EQ(selected, (std::vector<u8>{1, 1, 1, 0}));
    EXPECT_EQ(app->breakpoints_rows.current_row, 2);
    // Ctrl+C: the descriptions of the selected rows.
    gui.SetModifiers(true, false, false);
    gui.PressKey('C');
    gui.Frame(draw);
    gui.SetModifiers(false, false, false);
    EXPECT_EQ(gui.clipboard(), "at func: alpha\nat func: beta\nat func: gamma\n");
    // Space toggles every selected record; Delete removes them.
    gui.PressKey(VK_SPACE);
    gui.Frame(draw);
    EXPECT_EQ(app->breakpoints.data[0].enabled + app->breakpoints.data[1].enabled + app->breakpoints.data[2].enabled, 0);
    EXPECT_EQ(app->breakpoints.data[3].enabled, 1);
    gui.PressKey(VK_DELETE);
    gui.Frame(draw);
    ASSERT_EQ(app->breakpoints.count, 1);
    EXPECT_STREQ(app->breakpoints.data[0].function.name, "delta");
    EXPECT_EQ(app->breakpoints.data[0].selected, 1) << "the current row, clamped, is selected";
    // A click on the window's table while another window has the focus brings the window forward and
    // acts in the same frame.
    gui.Frame([draw] {
        draw();
        ImGui::SetNextWindowPos(ImVec2(900.0f, 10.0f));
        ImGui::SetNextWindowFocus();
        ImGui::Begin("Other");
        ImGui::End();
    });
    ImGuiWindow* w = ImGui::FindWindowByName("Breakpoints");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(GImGui->NavWindow, w);
    app->breakpoints.data[0].selected = 0;
    f32 row = ImGui::GetFontSize() + ImGui::GetStyle().CellPadding.y * 2.0f;
    gui.MoveMouse(ImVec2(w->Pos.x + 200.0f, w->Pos.y + w->TitleBarHeight() + row * 1.5f));
    gui.Frame(draw);
    gui.SetButton(0, true);
    gui.Frame(draw);
    gui.SetButton(0, false);
    ASSERT_NE(GImGui->NavWindow, nullptr);
    EXPECT_EQ(GImGui->NavWindow->RootWindow, w);
    EXPECT_EQ(app->breakpoints.data[0].selected, 1);
}

// In the main window the windows are tabs of areas inside one host window: a window's keys act only
// while the focus is in its own page, not while a neighbouring area's tab has it.
// The names of the area's tabs, left to right (a tab's id is its name's in the tab bar's id scope).
std::vector<std::string> TabNames(u32 area, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    ImGuiTabBar* bar = GImGui->TabBars.GetByKey(g_AreaHosts.tab_bar_ids[area]);
    if (!bar) return out;
    for (const ImGuiTabItem& tab : bar->Tabs) {
        for (const std::string& name : names) {
            if (tab.ID == ImHashStr(name.c_str(), 0, bar->ID)) out.push_back(name);
        }
    }
    return out;
}

// The windows of an area in the order of the settings' "Window=" lines.
std::vector<std::string> SettingsOrder(const std::string& text, u32 area, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    std::string prefix = "Window=" + std::to_string(area) + ",";
    size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        size_t end = text.find('\n', at);
        std::string name = text.substr(at + prefix.size(), end - at - prefix.size());
        for (const std::string& n : names)
            if (n == name) out.push_back(name);
        at = end;
    }
    return out;
}

// The order the user gives an area's tabs is kept with the layout: the settings list the area's windows in
// that order with "TabOrder=1", and a new context (the next start) that reads them shows the tabs so. Settings
// without that line (older files) leave the tabs in the order the windows are drawn; the windows' order of
// drawing stays what it is in either case.
TEST(AreaTabOrder, TheTabsOrderGoesWithTheSettingsAndOldSectionsLeaveItAlone) {
    const std::vector<std::string> names = {"Call Stack", "Breakpoints", "Output"};
    auto frame = [&](ImGuiHarness& gui) {
        gui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("DockSpace", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
            AreaHostsLayout(&g_AreaHosts);
            ImGui::End();
            for (const std::string& name : names) {
                AreaWindowBegin(name.c_str(), nullptr, 0);
                AreaWindowEnd();
            }
            AreaHostsEndFrame(&g_AreaHosts);
        });
    };
    std::string written;
    {
        ImGuiHarness gui;
        AreaHostsSetDefault(&g_AreaHosts);
        for (int i = 0; i < 3; i++) frame(gui);
        ASSERT_EQ(TabNames(kAreaLowerRight, names), names) << "the order the windows are drawn in";
        // The user drags Output two places to the left.
        ImGuiTabBar* bar = GImGui->TabBars.GetByKey(g_AreaHosts.tab_bar_ids[kAreaLowerRight]);
        ASSERT_NE(bar, nullptr);
        ImGui::TabBarQueueReorder(bar, ImGui::TabBarFindTabByID(bar, ImHashStr("Output", 0, bar->ID)), -2);
        for (int i = 0; i < 3; i++) frame(gui);
        const std::vector<std::string> dragged = {"Output", "Call Stack", "Breakpoints"};
        ASSERT_EQ(TabNames(kAreaLowerRight, names), dragged);
        ImGuiTextBuffer text;
        AreaHostsWriteSettings(&g_AreaHosts, &text);
        written = text.c_str();
        EXPECT_EQ(SettingsOrder(written, kAreaLowerRight, names), dragged);
        EXPECT_NE(written.find("\nTabOrder=1\n"), std::string::npos) << written;
    }
    auto read = [](const std::string& text) {
        AreaHostsSetDefault(&g_AreaHosts);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            AreaHostsReadSettingsLine(&g_AreaHosts, text.substr(at, end - at).c_str());
            at = end + 1;
        }
    };
    {
        ImGuiHarness gui;  // the next start
        read(written);
        for (int i = 0; i < 3; i++) frame(gui);
        EXPECT_EQ(TabNames(kAreaLowerRight, names), (std::vector<std::string>{"Output", "Call Stack", "Breakpoints"}));
    }
    {
        ImGuiHarness gui;  // the same section from an older file, without the line
        std::string old = written.substr(0, written.find("TabOrder="));
        read(old);
        for (int i = 0; i < 3; i++) frame(gui);
        EXPECT_EQ(TabNames(kAreaLowerRight, names), names);
        // The areas a file names are kept all the same.
        EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Output"), static_cast<u32>(kAreaLowerRight));
    }
    AreaHostsSetDefault(&g_AreaHosts);
}

TEST_F(WindowsDrawTest, WindowsAsTabsOfAreasTakeKeysOnlyWithTheirOwnFocus) {
    for (const char* name : {"alpha", "beta", "gamma"}) BreakpointNewFunction(app, name, 0, nullptr);
    AreaHostsSetDefault(&g_AreaHosts);
    settings->threads_window.ShowWnd = 1;
    app->breakpoints_window_shown = 1;
    auto draw = [this] {
        DrawInAreas([this] {
            DrawThreadsWindow(&settings->threads_window, app);
            DrawBreakpointsWindow(app, kTargetNone);
        });
    };
    ASSERT_NE(AreaWindowArea(&g_AreaHosts, "Threads"), AreaWindowArea(&g_AreaHosts, "Breakpoints"));
    gui.Frames(2, draw);
    app->breakpoints.data[0].selected = 1;
    settings->threads_window.focus_request = 1;
    gui.Frames(2, draw);
    ASSERT_NE(GImGui->NavWindow, nullptr);
    ASSERT_NE(GImGui->NavWindow->ParentWindow, nullptr) << "the focus is in a tab's page";
    gui.PressKey(VK_DELETE);
    gui.Frame(draw);
    gui.PressKey(VK_SPACE);
    gui.Frame(draw);
    EXPECT_EQ(app->breakpoints.count, 3) << "Delete in the Threads tab removed a breakpoint";
    EXPECT_EQ(app->breakpoints.data[0].enabled, 1) << "Space in the Threads tab toggled a breakpoint";
    app->breakpoints_window_focus_request = 1;
    gui.Frames(2, draw);
    gui.PressKey(VK_DELETE);
    gui.Frame(draw);
    ASSERT_EQ(app->breakpoints.count, 2);
    EXPECT_STREQ(app->breakpoints.data[0].function.name, "beta");
    AreaHostsSetDefault(&g_AreaHosts);
}

// The threads' names are not read at a stop; the Threads window asks for them when it draws after
// one (once: the engine's mark says whether this stop's names were read or asked for).
TEST_F(WindowsDrawTest, ThreadsWindowAsksForTheNamesOnceAfterAStop) {
    EngineState* state = engine_create();
    ASSERT_NE(state, nullptr);
    // Whether the debug thread was handed the command (taken, as the debug thread would).
    auto asked = [state] { return dbg_take_command(state, kHandshakeThreadNames); };
    app->engine = state;
    AreaHostsSetDefault(&g_AreaHosts);
    auto draw = [this] { DrawInAreas([this] { DrawThreadsWindow(&settings->threads_window, app); }); };
    // Hidden, the window asks for nothing.
    settings->threads_window.ShowWnd = 0;
    state->thread_names.store(kThreadNamesStale);
    gui.Frames(2, draw);
    EXPECT_EQ(state->thread_names.load(), static_cast<u32>(kThreadNamesStale));
    EXPECT_FALSE(asked());
    // Shown after a stop: one request, however many frames follow.
    settings->threads_window.ShowWnd = 1;
    gui.Frames(3, draw);
    EXPECT_EQ(state->thread_names.load(), static_cast<u32>(kThreadNamesAsked));
    EXPECT_TRUE(asked());
    gui.Frames(2, draw);
    EXPECT_FALSE(asked());
    // Names already read at this stop (or a running target): nothing to ask.
    state->thread_names.store(kThreadNamesCurrent);
    gui.Frames(2, draw);
    EXPECT_FALSE(asked());
    app->engine = nullptr;
    engine_release_memory(state);
    AreaHostsSetDefault(&g_AreaHosts);
}

TEST_F(WindowsDrawTest, CallStackCopiesTheSelectedRowsOnTheNextFrame) {
    // A two-frame snapshot: main calls work.
    std::vector<u8> bytes = {2, 0, 0, 0, 0};
    auto put_frame = [&bytes](const char* module, u64 address, u64 offset, const char* function, u32 line) {
        bytes.push_back(0);
        u16 n = static_cast<u16>(strlen(module) + 1);
        bytes.insert(bytes.end(), reinterpret_cast<u8*>(&n), reinterpret_cast<u8*>(&n) + 2);
        bytes.insert(bytes.end(), module, module + n);
        bytes.insert(bytes.end(), reinterpret_cast<u8*>(&address), reinterpret_cast<u8*>(&address) + 8);
        bytes.insert(bytes.end(), reinterpret_cast<u8*>(&offset), reinterpret_cast<u8*>(&offset) + 8);
        n = static_cast<u16>(strlen(function) + 1);
        bytes.insert(bytes.end(), reinterpret_cast<u8*>(&n), reinterpret_cast<u8*>(&n) + 2);
        bytes.insert(bytes.end(), function, function + n);
        bytes.insert(bytes.end(), reinterpret_cast<u8*>(&line), reinterpret_cast<u8*>(&line) + 4);
        bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0});  // no parameters, no return type
    };
    put_frame("app.exe", 0x140001010, 0x1010, "work", 7);
    put_frame("app.exe", 0x140001200, 0x1200, "main", 20);
    snapshot_buffer_set(&app->call_stack_snapshot, bytes.data(), bytes.size());
    CallStackWindowState* state = &settings->call_stack_window;
    auto draw = [this, state] { DrawCallStackWindow(state, app); };
    state->focus_request = 1;
    gui.Frames(3, draw);
    gui.SetModifiers(false, true, false);
    gui.PressKey(VK_DOWN);
    gui.Frame(draw);
    gui.SetModifiers(true, false, false);
    gui.PressKey('C');
    gui.Frame(draw);
    gui.SetModifiers(false, false, false);
    EXPECT_TRUE(gui.clipboard().empty()) << "Ctrl+C only asks; the next frame copies";
    gui.Frame(draw);
    EXPECT_EQ(gui.clipboard(), "app.exe;work() Ln 7;140001010\napp.exe;main() Ln 20;140001200");
    EXPECT_EQ(state->copy_request, 0);
}

}  // namespace

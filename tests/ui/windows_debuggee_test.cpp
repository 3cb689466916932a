// The source and disassembly windows on a real debuggee under Wine, drawn on a renderer-less context:
// the checksum against the PDB's MD5 and the warning for an edited file, breakpoints from F9, Ctrl+F9,
// the gutter and the context menu with their events, add watch, run to cursor and set next statement
// in both windows, the disassembly's row breakpoints, and Prev and Next at a module's edges.
#include <windows.h>

#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "foundation/cng_hash.h"
#include "hashing_session_test.h"
#include "imgui_harness.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/headless/headless_loop.h"
#include "session/model/session_text.h"
#include "temp_folder.h"
#include "ui/code/disassembly.h"
#include "ui/code/source_windows.h"
#include "ui/common/ui_hooks.h"
#include "ui/text_view/text_view_draw.h"
#include "ui/text_view/text_view_measure.h"
#include "ui/text_view/text_view_model.h"

namespace {

const ImU32 kAmber = 0xFF07C1FFu;  // (1.0, 0.757, 0.027, 1.0) packed

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The 1-based line of "// @marker" in the debuggee's source.
u32 Marker(const char* marker) {
    std::istringstream in(ReadAll(std::string(KESTRUNE_UI_TARGETS_SOURCE) + "/ui_target.c"));
    std::string line, wanted = std::string("// @") + marker;
    for (u32 n = 1; std::getline(in, line); n++) {
        if (line.size() >= wanted.size() && line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0) {
            return n;
        }
    }
    return 0;
}

ImGuiWindow* FindWindowContaining(const char* part) {
    ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.Windows.Size; i++) {
        if (strstr(g.Windows[i]->Name, part)) return g.Windows[i];
    }
    return nullptr;
}

int ColourCount(ImGuiWindow* window, ImU32 colour) {
    int count = 0;
    for (const DrawnVertex& v : WindowVertices(window)) count += v.col == colour ? 1 : 0;
    return count;
}

class WindowsDebuggeeTest : public HashingSessionTest {
protected:
    void SetUp() override {
        HashingSessionTest::SetUp();
        UiFillSessionHooks(&hooks.table);
        ASSERT_TRUE(HeadlessLoopInit(&loop));
        hooks.on_wake = [](void* user) { HeadlessLoopWake(static_cast<HeadlessLoop*>(user)); };
        hooks.wake_user = &loop;
        app->disassembly.ShowWnd = 1;
    }
    void TearDown() override {
        if (app->target_state != kTargetNone) DebugStopAndWait(app);
        HeadlessLoopDestroy(&loop);
        HashingSessionTest::TearDown();
    }
    // Launches a debuggee of <build>/targets and waits for its stop at main.
    bool Start(const char* exe_name) {
        std::string exe = std::string(KESTRUNE_UI_TARGETS_DIR) + "/" + exe_name;
        for (char& c : exe) c = c == '/' ? '\\' : c;
        SessionConfig* config = SessionConfigAdd(app);
        config->command = SessionCopyString(exe.c_str());
        SessionConfigDeriveDir(config);
        app->current_config = app->config_count - 1;
        DebugStart(app, config, 1, nullptr, 0, kRunStartKey);
        EXPECT_TRUE(DebugWaitForStart(app, 120000));
        return WaitStopped();
    }
    // Waits for the next stop: a continue clears the stop mark, and only the stop's event sets it again
    // (right after a continue the engine may still report the old stop for a moment).
    bool WaitStopped() {
        return HeadlessLoopRunUntil(
            app, &loop, [](AppState* a, void*) { return HeadlessStopSettled(a) && a->stop_mark.address != 0; },
            nullptr, 30000);
    }
    bool WaitEnded() {
        return HeadlessLoopRunUntil(app, &loop, [](AppState* a, void*) { return a->target_state == kTargetNone; },
                                    nullptr, 30000);
    }
    void Body() {
        BeginHostWindow(ImVec2(0.0f, 0.0f), ImVec2(700.0f, 700.0f));
        DrawSourceFileWindows(app);
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(720.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(540.0f, 700.0f));
        DrawDisassemblyWindow(app);
    }
    void Frame() { harness.Frame([&] { Body(); }); }
    void Frames(int n) { harness.Frames(n, [&] { Body(); }); }
    void Click(ImVec2 at, int button = 0) { harness.Click(at, [&] { Body(); }, button); }
    void Press(int key, bool ctrl = false, bool shift = false) { harness.Press(key, [&] { Body(); }, ctrl, shift); }
    ImGuiWindow* SourceView() { return FindWindowContaining("/TextEditor_"); }
    ImGuiWindow* DisassemblyChild() { return FindWindowStartingWith("Disassembly/Disassembly_"); }
    // A point on a line of a view, a little right of the text's start (or on the gutter's disc).
    ImVec2 LinePoint(ImGuiWindow* child, const TextView* view, u32 line_1, bool gutter = false) {
        ImVec2 o = child->DC.CursorStartPos;
        f32 x = gutter ? view->line_height * 0.33f * 1.7f : view->text_start + 2.0f;
        return ImVec2(o.x + x, o.y + (static_cast<f32>(line_1) - 0.5f) * view->line_height);
    }
    SourceFile* OpenFile() { return app->source_files.open_list; }
    bool ClickMenuItem(const char* label) { return harness.ClickMenuItem(label, [&] { Body(); }); }
    std::vector<std::pair<u16, u32>> TakeBreakpointEvents() {
        std::vector<std::pair<u16, u32>> out;
        for (const RecordedEvent& e : hooks.events) {
            if (e.code < 600 || e.code > 604 || e.payload.size() != 4) continue;
            u32 id = 0;
            memcpy(&id, e.payload.data(), 4);
            out.emplace_back(e.code, id);
        }
        hooks.events.clear();
        return out;
    }
    u64 InstructionPointer() {
        ThreadRecord* thread = nullptr;
        RegisterAreas registers{};
        if (engine_get_current_thread(app->engine, &thread) != 0 || !thread) return 0;
        if (engine_get_registers(app->engine, thread, &registers) != 0 || !registers.context) return 0;
        return registers.context->Rip;
    }

    HeadlessLoop loop{};
    ImGuiHarness harness;
};

using Events = std::vector<std::pair<u16, u32>>;

TEST_F(WindowsDebuggeeTest, TheSourceMatchesThePdbsMd5AndTheKeysGutterAndMenuChangeBreakpoints) {
    ASSERT_TRUE(Start("ui_target.exe"));
    Frames(2);
    SourceFile* file = OpenFile();
    ASSERT_NE(nullptr, file);
    EXPECT_NE(nullptr, strstr(file->path, "ui_target.c"));
    ASSERT_EQ(static_cast<u32>(kChecksumMd5), file->checksum_kind);
    ASSERT_EQ(16, file->checksum_length);
    EXPECT_EQ(0, memcmp(file->md5, file->checksum, 16));
    EXPECT_EQ(1, file->matches);
    EXPECT_EQ(0, ColourCount(FindWindowContaining("/##source_"), kAmber));
    EXPECT_EQ(static_cast<i32>(app->stop_mark.line) - 1, TextViewGetCursor(&file->view).line);
    ImGuiWindow* view_window = SourceView();
    ASSERT_NE(nullptr, view_window);
    // The stop arrow is on the stop line.
    std::vector<float> arrows = GlyphOrigins(view_window, 0xE002, kGutterStopArrow);
    EXPECT_EQ(1u, arrows.size());

    // F9 on a line adds a breakpoint bound there; Ctrl+F9 flips it; F9 on an enabled one deletes it.
    const u32 call = Marker("call");
    hooks.events.clear();
    Click(LinePoint(view_window, &file->view, call));
    Press(VK_F9);
    ASSERT_EQ(1, app->breakpoints.count);
    const u32 id = app->breakpoints.data[0].id;
    EXPECT_EQ(static_cast<u32>(kResolutionBound), app->breakpoints.data[0].resolution);
    EXPECT_EQ(call, app->breakpoints.data[0].resolved_line);
    EXPECT_EQ((Events{{602, id}, {601, id}}), TakeBreakpointEvents());
    Press(VK_F9, true);
    EXPECT_EQ(0, app->breakpoints.data[0].enabled);
    EXPECT_EQ((Events{{603, id}}), TakeBreakpointEvents());
    Press(VK_F9, true);
    EXPECT_EQ(1, app->breakpoints.data[0].enabled);
    Events events = TakeBreakpointEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ((std::pair<u16, u32>{603, id}), events[0]);
    Press(VK_F9);
    EXPECT_EQ(0, app->breakpoints.count);
    EXPECT_EQ((Events{{604, id}}), TakeBreakpointEvents());

    // A gutter click adds one; its context menu disables it. (Clicks within the double-click time of
    // each other count as a triple click, wherever they fall.)
    const u32 loop_line = Marker("loop");
    Frames(30);
    Click(LinePoint(view_window, &file->view, loop_line, true));
    ASSERT_EQ(1, app->breakpoints.count);
    const u32 gutter_id = app->breakpoints.data[0].id;
    EXPECT_EQ(loop_line, app->breakpoints.data[0].resolved_line);
    TakeBreakpointEvents();
    harness.MoveMouse(LinePoint(view_window, &file->view, loop_line, true));
    Frame();
    Click(LinePoint(view_window, &file->view, loop_line, true), 1);
    ASSERT_TRUE(ClickMenuItem("Disable Breakpoint  "));
    EXPECT_EQ(0, app->breakpoints.data[0].enabled);
    EXPECT_EQ((Events{{603, gutter_id}}), TakeBreakpointEvents());

    // Add Watch puts the expression under the cursor into watch 1 and hands it to the engine.
    const u32 total = Marker("loop");
    Frame();
    const LineSlice& slice = file->view.lines[total - 1];
    std::string text(slice.start, slice.length);
    i32 column = static_cast<i32>(text.find("first"));
    ASSERT_GT(column, 0);
    ImVec2 at = LinePoint(view_window, &file->view, total);
    at.x = view_window->DC.CursorStartPos.x + file->view.text_start +
           TextViewTextDistance(&file->view, TextPosition{static_cast<i32>(total) - 1, column}) + 2.0f;
    Click(at, 1);
    ASSERT_TRUE(ClickMenuItem("Add Watch"));
    Frame();
    ASSERT_EQ(1, app->watch_windows[0].entries.count);
    EXPECT_STREQ("pair->first", app->watch_windows[0].entries.data[0].expression);
    EXPECT_NE(nullptr, app->watch_windows[0].entries.data[0].engine_watch);
}

TEST_F(WindowsDebuggeeTest, RunToCursorAndSetNextStatementMoveTheStop) {
    ASSERT_TRUE(Start("ui_target.exe"));
    Frames(2);
    SourceFile* file = OpenFile();
    ASSERT_NE(nullptr, file);
    ImGuiWindow* view_window = SourceView();
    ASSERT_NE(nullptr, view_window);

    const u32 plus = Marker("plus");
    Click(LinePoint(view_window, &file->view, plus));
    hooks.events.clear();
    Press(VK_F10, true);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(plus, app->stop_mark.line);
    EXPECT_EQ(static_cast<u32>(kRunToCursorKey), app->run_mode);
    bool shown = false;
    for (const RecordedEvent& e : hooks.events) {
        if (e.code != kSessionEventSourceShown || e.payload.size() < 8) continue;
        u16 reason = 0;
        memcpy(&reason, e.payload.data() + e.payload.size() - 2, 2);
        shown = shown || reason == kShownBreakpointHitOrRunTo;
    }
    EXPECT_TRUE(shown);

    // Ctrl+Shift+F10 moves the instruction pointer to the cursor's line.
    Frames(2);
    const u32 print = Marker("print");
    Click(LinePoint(view_window, &file->view, print));
    Press(VK_F10, true, true);
    EXPECT_EQ(static_cast<u32>(kStopReasonSetNextStatementKey), app->reason);
    const u64 print_address = engine_address_of_file_line(app->engine, file->path, print);
    ASSERT_NE(0u, print_address);
    EXPECT_EQ(print_address, InstructionPointer());
    // From the menu, back to the line before; the reason then says so.
    Click(LinePoint(view_window, &file->view, plus), 1);
    ASSERT_TRUE(ClickMenuItem("Set Next Statement  "));
    Frame();
    EXPECT_EQ(static_cast<u32>(kStopReasonSetNextStatementMenu), app->reason);
    EXPECT_EQ(engine_address_of_file_line(app->engine, file->path, plus), InstructionPointer());
    // The program then runs to its end with the result it computes.
    DebugContinue(app, kRunContinueKey, 0);
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(0, app->exit_code);
}

TEST_F(WindowsDebuggeeTest, DisassemblyRowsBreakpointsRunToRowAndTheModulesEdges) {
    ASSERT_TRUE(Start("ui_target.exe"));
    Frames(10);  // the stop row centred by the smooth scroll
    DisassemblyView* d = &app->disassembly;
    ASSERT_GT(d->row_count, 0);
    const u64 stop = app->stop_mark.address;
    EXPECT_TRUE(stop >= d->range_start && stop < d->range_end);
    const i32 stop_row = TextViewGetCursor(&d->view).line;
    ASSERT_LT(stop_row, d->row_count);
    EXPECT_EQ(stop, d->rows[stop_row].address);
    char address_text[32];
    snprintf(address_text, sizeof(address_text), "%016llX  ", static_cast<unsigned long long>(stop));
    EXPECT_EQ(0, strncmp(d->view.lines[stop_row].start, address_text, 18));
    ImGuiWindow* child = DisassemblyChild();
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(1u, GlyphOrigins(child, 0xE002, kGutterStopArrow).size());

    // F9 on a row: an address breakpoint there. Ctrl+F9 flips it (the flag is part of the session);
    // F9 on the disabled one enables it, on the enabled one deletes it.
    const u32 row = static_cast<u32>(stop_row) + 2;
    Click(LinePoint(child, &d->view, row));
    hooks.events.clear();
    app->modified = 0;
    Press(VK_F9);
    ASSERT_EQ(1, app->breakpoints.count);
    const Breakpoint* bp = &app->breakpoints.data[0];
    const u32 id = bp->id;
    EXPECT_EQ(static_cast<u32>(kBreakpointAddress), bp->kind);
    EXPECT_EQ(d->rows[row - 1].address, bp->address.address);
    EXPECT_EQ(static_cast<u32>(kResolutionBound), bp->resolution);
    EXPECT_EQ(1, app->modified);
    EXPECT_EQ((Events{{602, id}, {601, id}}), TakeBreakpointEvents());
    app->modified = 0;
    Press(VK_F9, true);
    EXPECT_EQ(0, app->breakpoints.data[0].enabled);
    EXPECT_EQ((Events{{603, id}}), TakeBreakpointEvents());
    Press(VK_F9);
    EXPECT_EQ(1, app->breakpoints.data[0].enabled);
    EXPECT_EQ(static_cast<u32>(kResolutionBound), app->breakpoints.data[0].resolution);
    Press(VK_F9);
    EXPECT_EQ(0, app->breakpoints.count);
    Events events = TakeBreakpointEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ((std::pair<u16, u32>{604, id}), events.back());

    // F9 on the row of a source breakpoint bound there deletes it through the session's delete: the
    // event is sent and the last hit no longer names it.
    SourceFile* file = OpenFile();
    ASSERT_NE(nullptr, file);
    const u32 print = Marker("print");
    BreakpointAddOrToggleAtLine(app, file->path, file->path_hash, print, 1);
    ASSERT_EQ(1, app->breakpoints.count);
    const u32 source_id = app->breakpoints.data[0].id;
    const u64 print_address = app->breakpoints.data[0].resolved_address;
    i32 print_row = -1;
    for (i32 i = 0; i < d->row_count; i++) if (d->rows[i].address == print_address) print_row = i;
    ASSERT_GE(print_row, 0);
    app->last_hit_breakpoint_id = source_id;
    TakeBreakpointEvents();
    TextViewSetCursor(&d->view, TextPosition{print_row, 0});
    Frames(10);
    Click(LinePoint(child, &d->view, static_cast<u32>(print_row) + 1));
    Press(VK_F9);
    EXPECT_EQ(0, app->breakpoints.count);
    EXPECT_EQ((Events{{604, source_id}}), TakeBreakpointEvents());
    EXPECT_EQ(nullptr, BreakpointFindById(&app->breakpoints, app->last_hit_breakpoint_id));

    // Ctrl+F10 on a row runs to it.
    Click(LinePoint(child, &d->view, static_cast<u32>(print_row) + 1));
    Press(VK_F10, true);
    EXPECT_EQ(print_address, app->run_to_mark.address);
    EXPECT_EQ(static_cast<u32>(kRunToCursorKey), app->run_mode);
    ASSERT_TRUE(WaitStopped());
    Frames(2);
    EXPECT_EQ(print_address, app->stop_mark.address);
    EXPECT_EQ(print_address, InstructionPointer());

    // Set Next Statement on the last row of the range, past main's end, is refused: the pointer stays.
    const i32 last = d->row_count - 1;
    const u64 before_refusal = InstructionPointer();
    ASSERT_NE(0u, engine_next_statement_allowed(app->engine, d->rows[last].address, nullptr, 0));
    TextViewSetCursor(&d->view, TextPosition{last, 0});
    d->view.set_next_statement = 1;
    Frame();
    EXPECT_EQ(before_refusal, InstructionPointer());
    // On the row after the stop's, inside main, it moves the instruction pointer there.
    i32 next_row = -1;
    for (i32 r = 0; r + 1 < d->row_count && next_row < 0; r++)
        if (d->rows[r].address == before_refusal) next_row = r + 1;
    ASSERT_GE(next_row, 0);
    TextViewSetCursor(&d->view, TextPosition{next_row, 0});
    d->view.set_next_statement = 1;
    Frame();
    EXPECT_EQ(d->rows[next_row].address, InstructionPointer());
    EXPECT_EQ(static_cast<u32>(kStopReasonSetNextStatementMenu), app->reason);

    // The module's first and last ranges: Prev and Next there leave the rows as they are.
    ASSERT_GT(app->modules.count, 0);
    const ModuleRecord* module = app->modules.data[0].engine_module;
    ASSERT_NE(nullptr, module);
    u64 code_start = 0, code_end = 0;
    for (i32 s = 0; s < module->section_count; s++) {
        const IMAGE_SECTION_HEADER& h = module->sections[s];
        if (h.Characteristics & IMAGE_SCN_CNT_CODE) {
            code_start = module->base + h.VirtualAddress;
            code_end = code_start + h.Misc.VirtualSize;
            break;
        }
    }
    ASSERT_NE(0u, code_start);
    d->range_start = d->range_end = 0;  // as when a run starts anew
    ASSERT_TRUE(DebugUpdateFunctionDisassembly(app, code_start));
    Frame();
    const u64 first_start = d->range_start;
    const i32 first_rows = d->row_count;
    d->view.previous = 1;
    Frame();
    EXPECT_EQ(first_start, d->range_start);
    EXPECT_EQ(first_rows, d->row_count);
    ASSERT_TRUE(DebugUpdateFunctionDisassembly(app, code_end - 1));
    Frame();
    const u64 last_start = d->range_start;
    d->view.next = 1;
    Frame();
    EXPECT_EQ(last_start, d->range_start);
    // Inside the module Next moves on and puts the cursor on the new range's first row.
    d->range_start = d->range_end = 0;
    ASSERT_TRUE(DebugUpdateFunctionDisassembly(app, code_start));
    Frame();
    d->view.next = 1;
    Frame();
    Frame();
    if (d->range_start != first_start) {
        EXPECT_EQ(0, TextViewGetCursor(&d->view).line);
    }
}

TEST_F(WindowsDebuggeeTest, AnEditedSourceShowsTheAmberWarningOnlyWhileATargetExists) {
    const std::string original = ReadAll(std::string(KESTRUNE_UI_TARGETS_SOURCE) + "/ui_target.c");
    const std::string copy = KESTRUNE_UI_EDIT_SOURCE;
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(WriteFileBytes(copy, original));  // as built, whatever an earlier run left
    ASSERT_TRUE(Start("ui_edit.exe"));
    Frames(2);
    SourceFile* file = OpenFile();
    ASSERT_NE(nullptr, file);
    EXPECT_NE(nullptr, strstr(file->path, "ui_edit.c"));
    EXPECT_EQ(1, file->matches);
    EXPECT_EQ(0, ColourCount(FindWindowContaining("/##source_"), kAmber));

    ASSERT_TRUE(WriteFileBytes(copy, original + "// edited\n"));
    file->reload = 1;
    Frames(2);
    EXPECT_EQ(0, file->matches);
    EXPECT_GT(ColourCount(FindWindowContaining("/##source_"), kAmber), 0);

    DebugStopAndWait(app);
    ASSERT_EQ(static_cast<u32>(kTargetNone), app->target_state);
    Frames(2);
    EXPECT_EQ(0, ColourCount(FindWindowContaining("/##source_"), kAmber));
    WriteFileBytes(copy, original);
}

}  // namespace

// A new session leaves every session member as it was at start-up, and touches nothing of the run.
#include <windows.h>

#include <string.h>

#include "session/model/session_text.h"
#include "session_fixture.h"

// Tests of SessionReset on the app that SessionTest provides. FillSession gives every cleared
// member a value that differs from the one the tests expect afterwards, so a member left untouched
// fails a check.
class SessionResetTest : public SessionTest {
protected:
    // A session with something in every member that a reset empties.
    void FillSession() {
        // A non-empty path, so the emptied path checked below and the "Untitled" title both depend
        // on the reset.
        strcpy(app->session_path, "C:\\s\\proj.kstr");
        for (int i = 0; i < 3; i++) {
            // Three configs with their strings set; current_config 2 is the last of them and must
            // go back to 0 along with the array and its count.
            SessionConfig* config = SessionConfigAdd(app);
            ReplaceString(&config->command, "C:\\x\\app.exe");
            ReplaceString(&config->name, "Release");
            SessionConfigDeriveDir(config);
        }
        app->current_config = 2;
        // Each breakpoint holds two copied strings, a path and a condition, so the reset has 300
        // entries of owned strings to drop.
        for (int i = 0; i < 300; i++) {  // past one growth step of the array
            Breakpoint* breakpoint = BreakpointArrayAppend(&app->breakpoints);
            breakpoint->kind = kBreakpointSourceLine;
            breakpoint->source_line.path = SessionCopyString("Z:\\src\\main.c");
            breakpoint->source_line.line = static_cast<u32>(i + 1);
            breakpoint->condition = SessionCopyString("i == 3");
        }
        // The id of the eleventh breakpoint, so last_hit_breakpoint_id holds a real id that the
        // reset must zero.
        app->last_hit_breakpoint_id = app->breakpoints.data[10].id;

        DisassemblyView* disassembly = &app->disassembly;
        // Rows must exist before rows[0] and rows[1] are written. An ASSERT here returns only from
        // FillSession, not from the test.
        ASSERT_TRUE(DisassemblyViewReserveRows(disassembly));
        disassembly->range_start = 0x1000;
        disassembly->range_end = 0x1100;
        disassembly->row_count = 2;
        disassembly->rows[0].address = 0x1000;
        disassembly->rows[1].address = 0x1004;
        // text_range_start is set to a real address; after the reset the test expects the all-ones
        // value instead.
        disassembly->text_range_start = 0x1000;
        disassembly->view.text = SessionCopyString("0000000000001000  nop\n");
        disassembly->view.line_count = 1;

        // Every memory window gets a page and an address to clear. The expression is also set, but
        // the reset must keep it.
        for (u32 i = 0; i < kMemoryWindowCount; i++) {
            MemoryWindow* window = &app->memory_windows[i];
            window->page_valid = 1;
            window->evaluated_address = 0x7FF000 + i;
            strcpy(window->expression, "rsp");
        }

        // The temp folder is only something to watch, so that each fake source file holds a live
        // change-notification handle that the reset must give up.
        char folder[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
        for (const char* name : {"Z:\\src\\a.c", "Z:\\src\\b.c", "Z:\\src\\c.c"}) {
            SourceFile* file = OpenFakeSourceFile(name, "int x;\n");
            ASSERT_NE(file, nullptr);
            file->change_handle = FindFirstChangeNotificationA(folder, FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
            ASSERT_NE(file->change_handle, INVALID_HANDLE_VALUE);
        }
        // Both the open list and current point at open files, so both must become null.
        app->source_files.current = app->source_files.open_list;

        for (u32 w = 0; w < kWatchWindowCount; w++) {
            WatchWindow* window = &app->watch_windows[w];
            // Each entry owns a result stream and a calloc'd row tree of 4 nodes, so emptying the
            // list must free both for every entry.
            for (int i = 0; i < 130; i++) {  // past one growth step of the list
                WatchEntry* entry = WatchListAppend(&window->entries);
                ASSERT_NE(entry, nullptr);
                strcpy(entry->expression, "argc");
                strcpy(entry->comment, "count");
                entry->result_state = kWatchStateValue;
                snapshot_buffer_set(&entry->result_stream, "records", 7);
                entry->row_tree.nodes = static_cast<WatchRowNode*>(calloc(4, sizeof(WatchRowNode)));
                entry->row_tree.count = 1;
                entry->row_tree.capacity = 4;
            }
            // Row 3 selected and row 0 not: the reverse of the selection expected after the reset,
            // where only row 0 is selected.
            window->selection.data[3] = 1;
            window->selection.data[0] = 0;
            window->cursor_row = 3;
            // A pending expand aimed at entry 1's id; the reset must drop it to kWatchTreeNone.
            window->tree_request = WatchTreeRequest{kWatchTreeExpand, window->entries.data[1].id, 2};
        }
        // Run-end and pending-action state the reset must clear; exit_code must go back to -1.
        app->modified = 1;
        app->exit_code = 3;
        app->pending_exit_action = kExitActionNewSession;
        app->pending_stop_action = kStopActionContinue;
        app->pending_stop_argument = kRunContinueCommand;
    }
};

TEST_F(SessionResetTest, EmptiesEveryPartOfTheSession) {
    FillSession();
    std::string expression_before = app->memory_windows[2].expression;
    // Hook calls made while filling are dropped, so the checks below see only calls made by
    // SessionReset.
    hooks.calls.clear();

    SessionReset(app);

    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(app->last_hit_breakpoint_id, 0u);
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, 1), nullptr);

    EXPECT_EQ(app->disassembly.range_start, 0u);
    EXPECT_EQ(app->disassembly.range_end, 0u);
    EXPECT_EQ(app->disassembly.row_count, 0);
    EXPECT_EQ(app->disassembly.text_range_start, ~0ull);
    EXPECT_EQ(app->disassembly.view.text, nullptr);
    EXPECT_EQ(app->disassembly.view.line_count, 0);

    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        EXPECT_EQ(app->memory_windows[i].page_valid, 0);
        EXPECT_EQ(app->memory_windows[i].evaluated_address, 0u);
    }
    EXPECT_EQ(app->memory_windows[2].expression, expression_before);

    EXPECT_EQ(app->source_files.open_list, nullptr);
    EXPECT_EQ(app->source_files.current, nullptr);
    u32 free_count = 0;
    // The count bound stops the walk if the free list were cyclic. Exactly kSourceFilePoolSize
    // entries means the three opened files went back to the pool with their handles and text
    // released.
    for (SourceFile* file = app->source_files.free_list; file && free_count <= kSourceFilePoolSize; file = file->next) {
        EXPECT_EQ(file->change_handle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(file->view.text, nullptr);
        free_count++;
    }
    EXPECT_EQ(free_count, kSourceFilePoolSize);

    for (u32 w = 0; w < kWatchWindowCount; w++) {
        const WatchWindow& window = app->watch_windows[w];
        SCOPED_TRACE(w);
        EXPECT_EQ(window.entries.count, 0);
        EXPECT_EQ(window.entries.data, nullptr);
        EXPECT_EQ(window.selection.data[0], 1);
        // ASSERT stops at the first selected row past row 0 instead of reporting every row.
        for (i32 row = 1; row < window.selection.capacity; row++) ASSERT_EQ(window.selection.data[row], 0);
        EXPECT_EQ(window.cursor_row, 0);
        EXPECT_EQ(window.tree_request.kind, kWatchTreeNone);
    }

    EXPECT_STREQ(app->session_path, "");
    EXPECT_EQ(app->modified, 0);
    EXPECT_EQ(app->configs, nullptr);
    EXPECT_EQ(app->config_count, 0);
    EXPECT_EQ(app->current_config, 0);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(app->exit_code, -1);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);

    // Removing every breakpoint tells no event client; the main window is retitled once.
    EXPECT_TRUE(hooks.events.empty());
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"retitle_main_window"});
    char title[64];
    // The title comes from the empty session_path and the cleared modified flag.
    AppFormatWindowTitle(app, title, sizeof(title));
    EXPECT_STREQ(title, "Untitled - Kestrune");
}

TEST_F(SessionResetTest, LeavesTheRunAlone) {
    FillSession();
    // A made-up address that is never dereferenced here; it only has to survive the reset
    // unchanged, and it is set back to null at the end.
    EngineState* engine = reinterpret_cast<EngineState*>(0x1000);
    app->engine = engine;
    app->process_id = 4242;
    app->quick_watch.ShowWnd = 1;
    WatchListAppend(&app->quick_watch.entries);
    app->target_state = kTargetNone;  // a reset happens only without a target

    SessionReset(app);

    EXPECT_EQ(app->engine, engine);
    EXPECT_EQ(app->process_id, 4242u);
    // quick_watch is outside watch_windows, so its single entry stays.
    EXPECT_EQ(app->quick_watch.entries.count, 1);  // only the eight watch lists are emptied
    app->engine = nullptr;
}

TEST_F(SessionResetTest, ResetOfAnEmptySessionIsHarmless) {
    // Two resets of a fresh session each retitle the main window once, giving two calls.
    SessionReset(app);
    SessionReset(app);
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(app->source_files.open_list, nullptr);
    EXPECT_EQ(HookCallCount(hooks, "retitle_main_window"), 2u);
}

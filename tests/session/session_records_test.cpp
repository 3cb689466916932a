// The small operations on the records that the session's reset and the later windows share.
#include <string.h>

#include "session/model/session_text.h"
#include "session_fixture.h"

using SourceFileCloseTest = SessionTest;

TEST_F(SourceFileCloseTest, ClosingUnlinksFreesAndAsksToFocusTheNextFile) {
    struct Case {
        int open;               // files opened
        int close;              // index in open order of the file closed
        u8 disassembly_last;    // the disassembly was the code window focused last
        u8 focus_next;          // expected focus-next request
    };
    // close indexes open order, while the list runs newest first, so {2, 1} closes the head. A
    // focus-next request is expected only when another file remains and the disassembly was not
    // the last code window focused.
    const Case cases[] = {
        {3, 1, 0, 1},
        {3, 1, 1, 0},
        {1, 0, 0, 0},  // nothing left to focus
        {2, 1, 0, 1},  // the head of the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.open << " open, closing " << c.close);
        while (app->source_files.open_list) CloseSourceFile(app, app->source_files.open_list);
        // The loop above closed every file left by the previous case and returned its record to
        // the free list; the request flag is then cleared so this case's close decides it.
        app->source_files.focus_next_request = 0;
        app->disassembly.last_focused = c.disassembly_last;
        SourceFile* files[3] = {};
        const char* names[3] = {"Z:\\a.c", "Z:\\b.c", "Z:\\c.c"};
        for (int i = 0; i < c.open; i++) files[i] = OpenFakeSourceFile(names[i], "text\n");
        SourceFile* closed = files[c.close];
        // The closed file is made current and focused, so the test can see that closing clears
        // both.
        app->source_files.current = closed;
        app->source_files.focused = closed;
        // modified is cleared so the test can see that closing sets it.
        app->modified = 0;

        CloseSourceFile(app, closed);

        EXPECT_EQ(app->modified, 1);
        EXPECT_EQ(app->source_files.current, nullptr);
        EXPECT_EQ(app->source_files.focused, nullptr);
        EXPECT_EQ(app->source_files.free_list, closed);
        EXPECT_EQ(closed->view.text, nullptr);
        EXPECT_EQ(app->source_files.focus_next_request, c.focus_next);
        // The open list still links the others, newest first, both ways.
        int left = 0;
        SourceFile* previous = nullptr;
        // Walking forward while checking each previous link tests both directions of the list.
        for (SourceFile* file = app->source_files.open_list; file; file = file->next) {
            EXPECT_NE(file, closed);
            EXPECT_EQ(file->previous, previous);
            previous = file;
            left++;
        }
        EXPECT_EQ(left, c.open - 1);
        EXPECT_EQ(FindOpenSourceFile(app, names[c.close]), nullptr);
        if (c.open > 1) {
            const char* other = names[c.close == 0 ? 1 : 0];
            // Found whatever the case of the letters and the direction of the slashes.
            EXPECT_EQ(FindOpenSourceFile(app, other), files[c.close == 0 ? 1 : 0]);
            // Lower-casing the drive letter and turning the '\' after it into '/' gives, for
            // example, "z:/a.c", which must still find the same record.
            std::string folded = other;
            folded[0] = 'z';
            folded[2] = '/';
            EXPECT_EQ(FindOpenSourceFile(app, folded.c_str()), files[c.close == 0 ? 1 : 0]);
        }
    }
}

using BreakpointRecordTest = SessionTest;

// A breakpoint is named by its id, which stays valid while the array grows and closes gaps.
TEST_F(BreakpointRecordTest, IdsFindTheirRecordAcrossGrowthAndRemoval) {
    std::vector<u32> ids;
    // 600 records push the array past 256 and then 512 records of capacity.
    for (int i = 0; i < 600; i++) {
        Breakpoint* breakpoint = BreakpointArrayAppend(&app->breakpoints);
        ASSERT_NE(breakpoint, nullptr);
        breakpoint->kind = kBreakpointAddress;
        breakpoint->address.address = 0x1000u + static_cast<u64>(i);
        ids.push_back(breakpoint->id);
    }
    EXPECT_EQ(app->breakpoints.capacity, 1024);  // 256, doubled twice
    // Only the first record of an empty array starts selected; every appended record starts
    // enabled.
    EXPECT_EQ(app->breakpoints.data[0].selected, 1);
    EXPECT_EQ(app->breakpoints.data[1].selected, 0);
    EXPECT_EQ(app->breakpoints.data[599].enabled, 1);
    // Ids are stored rather than pointers, because growth and gap closing move the records.
    app->last_hit_breakpoint_id = ids[300];
    app->edited_breakpoint_id = ids[500];

    // Close a gap before both, as deleting a record does.
    BreakpointRecordFree(&app->breakpoints.data[10]);
    // 589 records, indexes 11 to 599, shift down by one, as deleting a record does.
    memmove(&app->breakpoints.data[10], &app->breakpoints.data[11], sizeof(Breakpoint) * 589);
    app->breakpoints.count -= 1;

    Breakpoint* last_hit = BreakpointFindById(&app->breakpoints, app->last_hit_breakpoint_id);
    ASSERT_NE(last_hit, nullptr);
    // Record 300 now sits at index 299 yet is still found by its id.
    EXPECT_EQ(last_hit->address.address, 0x1000u + 300);
    Breakpoint* edited = BreakpointFindById(&app->breakpoints, app->edited_breakpoint_id);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->address.address, 0x1000u + 500);
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, ids[10]), nullptr);
    // Id 0 never names a record.
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, 0), nullptr);

    BreakpointRemoveAll(app);
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(app->breakpoints.capacity, 1024);  // the array never shrinks
    EXPECT_EQ(app->last_hit_breakpoint_id, 0u);
    EXPECT_EQ(app->modified, 1);
    EXPECT_EQ(BreakpointFindById(&app->breakpoints, app->edited_breakpoint_id), nullptr);
    // Removing every breakpoint clears the last-hit id and marks the session modified, but sends
    // no events.
    EXPECT_TRUE(hooks.events.empty());
    // The next record is again the first of an empty array.
    EXPECT_EQ(BreakpointArrayAppend(&app->breakpoints)->selected, 1);
}

TEST_F(BreakpointRecordTest, UninstallWithoutATargetKeepsTheResolvedPart) {
    Breakpoint* breakpoint = BreakpointArrayAppend(&app->breakpoints);
    breakpoint->kind = kBreakpointFunction;
    breakpoint->function.name = SessionCopyString("main");
    breakpoint->resolution = kResolutionBound;
    breakpoint->resolved_address = 0x401000;
    breakpoint->resolved_path = SessionCopyString("Z:\\src\\main.c");
    breakpoint->resolved_line = 12;
    // With no target, uninstall leaves the bound resolution, address and path as they were.
    BreakpointUninstall(app, breakpoint);
    EXPECT_EQ(breakpoint->resolution, kResolutionBound);
    EXPECT_EQ(breakpoint->resolved_address, 0x401000u);
    EXPECT_STREQ(breakpoint->resolved_path, "Z:\\src\\main.c");
}

using WatchListTest = SessionTest;

TEST_F(WatchListTest, AppendRemoveAndFindById) {
    WatchEntryList* list = &app->watch_windows[0].entries;
    std::vector<u32> ids;
    for (int i = 0; i < 130; i++) {
        WatchEntry* entry = WatchListAppend(list);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->expression, "");
        EXPECT_EQ(entry->engine_watch, nullptr);
        EXPECT_EQ(entry->result_state, kWatchStateNone);
        // A fresh entry has an empty expression, no engine watch, no result, and a stream that
        // grows 4096 bytes at a time.
        EXPECT_EQ(entry->result_stream.grow_step, 4096u);
        snprintf(entry->expression, kWatchEntryTextSize, "v%d", i);
        ids.push_back(entry->id);
    }
    // 130 entries fit in a capacity of 256.
    EXPECT_EQ(list->capacity, 256);
    snapshot_buffer_set(&list->data[5].result_stream, "abc", 3);

    WatchListRemove(list, 5);
    // Indexes -1 and count are outside the list and change nothing, so the count drops only by the
    // one removal.
    WatchListRemove(list, -1);
    WatchListRemove(list, list->count);
    ASSERT_EQ(list->count, 129);
    EXPECT_STREQ(list->data[4].expression, "v4");
    EXPECT_STREQ(list->data[5].expression, "v6");
    EXPECT_STREQ(list->data[128].expression, "v129");
    EXPECT_EQ(WatchListFindById(list, ids[5]), nullptr);
    // After the removal, the entry with id ids[6] has moved down to index 5.
    EXPECT_EQ(WatchListFindById(list, ids[6]), &list->data[5]);
    // The locks of moved entries still work.
    snapshot_buffer_set(&list->data[5].result_stream, "xyz", 3);
    EXPECT_EQ(list->data[5].result_stream.size, 3u);
}

TEST_F(WatchListTest, ResetEvalKeepsTreesAndStreamMemory) {
    WatchEntryList* list = &app->watch_windows[1].entries;
    WatchEntry* entry = WatchListAppend(list);
    // Any non-null value serves here; the check is only that the reset sets it to null.
    entry->engine_watch = reinterpret_cast<WatchExpression*>(0x10);
    entry->hover_state = 3;
    entry->result_state = kWatchStateValue;
    snapshot_buffer_set(&entry->result_stream, "records", 7);
    entry->row_tree.nodes = static_cast<WatchRowNode*>(calloc(1, sizeof(WatchRowNode)));
    entry->row_tree.count = 1;
    entry->row_tree.capacity = 1;

    WatchListResetEval(list);

    EXPECT_EQ(entry->engine_watch, nullptr);
    EXPECT_EQ(entry->hover_state, 0u);
    EXPECT_EQ(entry->result_state, kWatchStateNone);
    // The stream is emptied but keeps its allocation, so the next run's result can reuse the
    // memory.
    EXPECT_EQ(entry->result_stream.size, 0u);
    EXPECT_NE(entry->result_stream.data, nullptr);
    EXPECT_EQ(entry->row_tree.count, 1);  // expansions survive into the next run
}

using DisassemblyViewTest = SessionTest;

TEST_F(DisassemblyViewTest, SelectAndRowAddresses) {
    DisassemblyView* view = &app->disassembly;
    ASSERT_TRUE(DisassemblyViewReserveRows(view));
    const u64 addresses[] = {0x1000, 0x1001, 0x1004, 0x1009, 0x100A};
    // The addresses rise unevenly, like instructions of different lengths.
    for (u64 address : addresses) view->rows[view->row_count++].address = address;

    // A selection succeeds only on an exact row address. It sets the row to scroll to and asks for
    // it to be centred.
    DisassemblySelectAddress(view, 0x1004);
    EXPECT_EQ(view->pending_row, 2);
    EXPECT_EQ(view->pending_row_centred, 1);
    // Setting -1 first shows that an address with no row leaves pending_row untouched.
    view->pending_row = -1;
    DisassemblySelectAddress(view, 0x1005);  // inside an instruction: no row has it
    EXPECT_EQ(view->pending_row, -1);
    DisassemblySelectAddress(view, 0x100A);
    EXPECT_EQ(view->pending_row, 4);
    DisassemblySelectAddress(view, 0x1000);
    EXPECT_EQ(view->pending_row, 0);

    u64 address = 0;
    // Row numbers here count from 1: 1 gives row 0, 5 gives the last row, and 0 and 6 fall
    // outside.
    EXPECT_FALSE(DisassemblyRowAddress(view, 0, &address));
    EXPECT_TRUE(DisassemblyRowAddress(view, 1, &address));
    EXPECT_EQ(address, 0x1000u);
    EXPECT_TRUE(DisassemblyRowAddress(view, 5, &address));
    EXPECT_EQ(address, 0x100Au);
    EXPECT_FALSE(DisassemblyRowAddress(view, 6, &address));
}

TEST(TextViewData, ResetKeepsTheLineNumberSwitchAndTheTwoStrings) {
    TextView view;
    TextViewInit(&view);
    view.show_line_numbers = 0;
    view.text = SessionCopyString("a\nb\n");
    view.line_count = 2;
    view.cursor = TextPosition{1, 1};
    view.selection_end = TextPosition{1, 1};
    view.selection_mode = kSelectionLine;
    view.tab_size = 8;
    view.run_to_cursor = 1;
    view.breakpoint_to_edit_id = 7;
    view.add_watch_text = SessionCopyString("x.y");
    view.hovered_expression = SessionCopyString("p->q");
    TextViewFlashBreakpoint(&view, 9);
    // Flashing starts a 0.1 timer and records the breakpoint id; the reset below returns the timer
    // to -1.
    EXPECT_EQ(view.flash_timer, 0.1f);
    EXPECT_EQ(view.flash_breakpoint_id, 9u);

    // The reset clears the text, cursor, selection and per-file flags and restores a tab size of
    // 4. It keeps the line-number switch and both owned strings, which only TextViewDestroy frees.
    TextViewReset(&view);

    EXPECT_EQ(view.text, nullptr);
    EXPECT_EQ(view.line_count, 0);
    EXPECT_EQ(view.cursor.line, 0);
    EXPECT_EQ(view.selection_end.column, 0);
    EXPECT_EQ(view.selection_mode, kSelectionNormal);
    EXPECT_EQ(view.tab_size, 4u);
    EXPECT_EQ(view.run_to_cursor, 0);
    EXPECT_EQ(view.breakpoint_to_edit_id, 0u);
    EXPECT_EQ(view.flash_timer, -1.0f);
    EXPECT_EQ(view.flash_breakpoint_id, 0u);
    EXPECT_EQ(view.show_line_numbers, 0);
    EXPECT_STREQ(view.add_watch_text, "x.y");
    EXPECT_STREQ(view.hovered_expression, "p->q");
    TextViewDestroy(&view);
    EXPECT_EQ(view.add_watch_text, nullptr);
}

// The record as start-up builds it: the values later code relies on before anything has happened.
#include <string.h>

#include "session_fixture.h"

using AppStateInitTest = SessionTest;

// Checks the record before any session is loaded or run started: an empty session path and no
// configurations, unmodified, no engine, exit code -1 rather than 0, target kTargetNone, no
// breakpoints and no pending exit or stop action. The title check shows that an empty session path
// is formatted as "Untitled - Kestrune".
TEST_F(AppStateInitTest, NoSessionAndNoRun) {
    EXPECT_STREQ(app->session_path, "");
    EXPECT_EQ(app->configs, nullptr);
    EXPECT_EQ(app->config_count, 0);
    EXPECT_EQ(app->modified, 0);
    EXPECT_EQ(app->engine, nullptr);
    EXPECT_EQ(app->exit_code, -1);
    EXPECT_EQ(app->target_state, kTargetNone);
    // DebugIsStopped must agree with kTargetNone, so no stop is reported while there is no target
    // at all.
    EXPECT_FALSE(DebugIsStopped(app));
    EXPECT_EQ(app->breakpoints.count, 0);
    EXPECT_EQ(app->last_hit_breakpoint_id, 0u);
    EXPECT_EQ(app->edited_breakpoint_id, 0u);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
    EXPECT_EQ(app->settings, settings);
    // Sixty-four bytes are ample for "Untitled - Kestrune", which is 19 characters plus its
    // terminator.
    char title[64];
    AppFormatWindowTitle(app, title, sizeof(title));
    EXPECT_STREQ(title, "Untitled - Kestrune");
}

// Watch windows take their titles from index plus one ("Watch 1", "Watch 2", and so on). Only
// window 0 starts shown; all show types, and none shows comments, hexadecimal or column-major
// layout. Each already owns a selection array of capacity 256 while it holds no entries, no tree
// request and rows at 0.
TEST_F(AppStateInitTest, WatchWindowsAndQuickWatch) {
    for (u32 i = 0; i < kWatchWindowCount; i++) {
        const WatchWindow& window = app->watch_windows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(window.title), "Watch " + std::to_string(i + 1));
        EXPECT_EQ(window.ShowWnd, i == 0 ? 1 : 0);
        EXPECT_EQ(window.ShowType, 1);
        EXPECT_EQ(window.ShowComment, 0);
        EXPECT_EQ(window.Hexadecimal, 0);
        EXPECT_EQ(window.ColumnMaj, 0);
        EXPECT_EQ(window.entries.count, 0);
        ASSERT_NE(window.selection.data, nullptr);
        EXPECT_EQ(window.selection.capacity, 256);
        EXPECT_EQ(window.selection.count, 0);
        EXPECT_EQ(window.tree_request.kind, kWatchTreeNone);
        EXPECT_EQ(window.cursor_row, 0);
        EXPECT_EQ(window.anchor_row, 0);
    }
    // The quick watch is a watch window of its own, with a "##" title, shown, types hidden. Its
    // selection array is a different allocation from watch window 0's, so the two never share
    // selected rows.
    EXPECT_STREQ(app->quick_watch.title, "##quickwatch");
    EXPECT_EQ(app->quick_watch.ShowWnd, 1);
    EXPECT_EQ(app->quick_watch.ShowType, 0);
    EXPECT_NE(app->quick_watch.selection.data, app->watch_windows[0].selection.data);
    // The hover starts with its last mouse position at (-1, -1) rather than the origin, and with
    // no tip shown.
    EXPECT_EQ(app->hover.last_mouse[0], -1.0f);
    EXPECT_EQ(app->hover.last_mouse[1], -1.0f);
    EXPECT_EQ(app->hover.tip_shown, 0);
}

// The breakpoints window starts shown with no focus request, and its row anchor at -1, meaning no
// anchor row.
TEST_F(AppStateInitTest, BreakpointsWindowAndDisassembly) {
    EXPECT_EQ(app->breakpoints_window_shown, 1);
    EXPECT_EQ(app->breakpoints_window_focus_request, 0);
    EXPECT_EQ(app->breakpoints_rows.anchor_row, -1);

    const DisassemblyView& view = app->disassembly;
    // The disassembly starts hidden with an empty 0..0 range, while text_range_start is all ones,
    // so it differs from the range start of 0.
    EXPECT_EQ(view.ShowWnd, 0);
    EXPECT_EQ(view.ShowAddress, 1);
    EXPECT_EQ(view.ShowCodeBytes, 0);
    EXPECT_EQ(view.range_start, 0u);
    EXPECT_EQ(view.range_end, 0u);
    EXPECT_EQ(view.text_range_start, ~0ull);
    EXPECT_EQ(view.pending_row, -1);
    EXPECT_EQ(view.row_count, 0);
    // The row arrays come with the first disassembly, not with the session.
    EXPECT_EQ(view.rows, nullptr);
    EXPECT_EQ(view.collect.rows, nullptr);
    // DisassemblyViewReserveRows allocates both row arrays, and they must be two separate buffers,
    // not one shared one.
    ASSERT_TRUE(DisassemblyViewReserveRows(&app->disassembly));
    ASSERT_NE(view.rows, nullptr);
    ASSERT_NE(view.collect.rows, nullptr);
    EXPECT_NE(view.rows, view.collect.rows);
    // The last row of each array can be written: both hold the full 49152 rows.
    app->disassembly.rows[kDisassemblyMaxRows - 1].address = 1;
    app->disassembly.collect.rows[kDisassemblyMaxRows - 1].address = 1;
    // The disassembly's own text view starts with line numbers off, its flash timer at -1 and no
    // text.
    EXPECT_EQ(view.view.show_line_numbers, 0);
    EXPECT_EQ(view.view.flash_timer, -1.0f);
    EXPECT_EQ(view.view.text, nullptr);
}

// Before any file is opened every pool slot is on the free list, and none is open or current. The
// loop stops after at most kSourceFilePoolSize + 1 slots, so a free list that loops back on itself
// cannot hang the test; the count then fails the check below.
TEST_F(AppStateInitTest, SourceFilePoolIsAllFree) {
    const SourceFilePool& pool = app->source_files;
    EXPECT_EQ(pool.open_list, nullptr);
    EXPECT_EQ(pool.current, nullptr);
    u32 free_count = 0;
    for (const SourceFile* file = pool.free_list; file && free_count <= kSourceFilePoolSize; file = file->next) {
        // Each free slot already holds its view defaults: no pending line (-1), line numbers on,
        // tab size 4, text starting at 20 with a left margin of 10, and no earlier click (-1).
        EXPECT_EQ(file->pending_line, -1);
        EXPECT_EQ(file->view.show_line_numbers, 1);
        EXPECT_EQ(file->view.tab_size, 4u);
        EXPECT_EQ(file->view.text_start, 20.0f);
        EXPECT_EQ(file->view.left_margin, 10);
        EXPECT_EQ(file->view.last_click_time, -1.0f);
        free_count++;
    }
    EXPECT_EQ(free_count, kSourceFilePoolSize);
}

// Memory windows are titled "Memory 1", "Memory 2" and so on from index plus one. They start
// hidden and editable with 32 columns, 16 address digits, the ASCII column, grey zeros, upper-case
// hex and automatic re-evaluation, with every offset at kMemoryNoOffset and user pointing back at
// the window itself.
TEST_F(AppStateInitTest, MemoryWindows) {
    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        const MemoryWindow& window = app->memory_windows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(window.title), "Memory " + std::to_string(i + 1));
        EXPECT_EQ(window.ShowWnd, 0);
        EXPECT_EQ(window.NumColumns, 32);
        EXPECT_EQ(window.address_digits, 16);
        EXPECT_EQ(window.ReadOnly, 0);
        EXPECT_EQ(window.ShowDataPreview, 0);
        EXPECT_EQ(window.ShowHexII, 0);
        EXPECT_EQ(window.ShowAscii, 1);
        EXPECT_EQ(window.GreyOutZeros, 1);
        EXPECT_EQ(window.UpperCaseHex, 1);
        EXPECT_EQ(window.reevaluate_automatically, 1);
        EXPECT_EQ(window.preview_type, kPreviewInt32);
        EXPECT_EQ(window.preview_byte_order, kPreviewLittleEndian);
        EXPECT_EQ(window.editing_offset, kMemoryNoOffset);
        EXPECT_EQ(window.preview_offset, kMemoryNoOffset);
        EXPECT_EQ(window.goto_offset, kMemoryNoOffset);
        EXPECT_EQ(window.highlight_start, kMemoryNoOffset);
        EXPECT_EQ(window.menu_offset, kMemoryNoOffset);
        EXPECT_EQ(window.user, &window);
        EXPECT_STREQ(window.expression, "");
        // Each window has its own whole page.
        ASSERT_NE(window.page, nullptr);
        // Window i's page starts i * kMemoryPageSize bytes into the one memory_pages block; for
        // example, window 2 starts at 2 * kMemoryPageSize.
        EXPECT_EQ(window.page, app->memory_pages + i * kMemoryPageSize);
        // Each page is filled with its own byte (1 for window 0, 2 for window 1), and the second
        // loop reads back the first and last byte of each. If two pages overlapped, a later
        // window's byte would show up in an earlier page.
        memset(window.page, static_cast<int>(i + 1), kMemoryPageSize);
    }
    for (u32 i = 0; i < kMemoryWindowCount; i++) {
        EXPECT_EQ(app->memory_windows[i].page[0], i + 1);
        EXPECT_EQ(app->memory_windows[i].page[kMemoryPageSize - 1], i + 1);
    }
}

// Both snapshots grow in steps of 0x100000, and the thread snapshot starts empty. The intern table
// is empty, there is no exception source path, and nothing is set to be shown.
TEST_F(AppStateInitTest, SnapshotsCachesAndExceptions) {
    EXPECT_EQ(app->thread_snapshot.grow_step, 0x100000u);
    EXPECT_EQ(app->call_stack_snapshot.grow_step, 0x100000u);
    EXPECT_EQ(app->thread_snapshot.size, 0u);
    for (u32 i = 0; i < kSystemMessageCacheSize; i++) {
        // Every system message cache slot starts with code 0xFFFFFFFF and empty text. ASSERT stops
        // at the first bad slot, so a wrong cache gives one failure, not one per slot.
        ASSERT_EQ(app->system_messages.codes[i], 0xFFFFFFFFu);
        ASSERT_EQ(app->system_messages.slots[i].length, 0u);
    }
    EXPECT_EQ(app->intern_table.map.count, 0u);
    EXPECT_EQ(app->exception.source_path, nullptr);
    EXPECT_EQ(app->exception_show_state, kExceptionShowNone);
    // The locks start free: taking and giving back each one does not spin.
    ticket_lock_acquire(&app->exception.lock);
    ticket_lock_release(&app->exception.lock);
    ticket_lock_acquire(&app->source_files.lock);
    ticket_lock_release(&app->source_files.lock);
    ticket_lock_acquire(&app->disassembly.rows_lock);
    ticket_lock_release(&app->disassembly.rows_lock);
}

// Every entry of the default table can be called and answers so that nothing happens.
TEST(SessionHooksDefault, EveryEntryIsHarmless) {
    const SessionHooks* hooks = SessionHooksDefault();
    // The record is null, so each default entry must answer without reading it.
    AppState* app = nullptr;
    char path[8] = "x";
    hooks->wake_main_loop(app);
    hooks->raise_main_window(app);
    hooks->retitle_main_window(app);
    hooks->post_quit(app);
    hooks->show_failure(app, "text");
    // The questions give the answers that lead to no action: No to a yes/no question, Cancel to
    // yes/no/cancel.
    EXPECT_EQ(hooks->ask_yes_no(app, "Do you want to stop debugging?"), kAnswerNo);
    EXPECT_EQ(hooks->ask_yes_no_cancel(app, "Do you want to save changes?"), kAnswerCancel);
    // Both dialogs answer false and leave the path buffer as it was; the "x" is checked only after
    // both calls.
    EXPECT_FALSE(hooks->show_open_file_dialog(app, "Open Session", 0, "Kestrune Session Files", "*.kstr", path, 8));
    EXPECT_FALSE(hooks->show_save_session_dialog(app, path, 8));
    EXPECT_STREQ(path, "x");
    hooks->output_print(app, 1, "text");
    hooks->output_append_raw(app, "text", 4);
    hooks->output_clear(app);
    // Opening or loading a source gives null, the disassembly update gives false, and the event
    // gets a four-byte payload that no handler reads.
    EXPECT_EQ(hooks->open_source_file_at_line(app, "Z:\\a.c", 1, kShownStepOver), nullptr);
    EXPECT_EQ(hooks->load_source_file(app, "Z:\\a.c"), nullptr);
    EXPECT_FALSE(hooks->update_function_disassembly(app, 0x1000));
    hooks->memory_windows_reevaluate(app);
    hooks->run_ended(app);
    hooks->store_watch_result(app, nullptr, nullptr, nullptr);
    hooks->send_event(app, kSessionEventBreakpointAdded, "\1\0\0\0", 4);
}

TEST(SettingsDefaults, ValuesBeforeTheIniFileIsRead) {
    Settings* settings = new Settings;
    // The record pointer is a made-up value that is only compared: settings->app must hold exactly
    // what was passed in.
    AppState* app = reinterpret_cast<AppState*>(0x1234);
    SettingsInitDefaults(settings, app);
    EXPECT_EQ(settings->application_flag, 1);
    EXPECT_EQ(settings->app, app);
    // Window position and size start at 0x80000000 read as i32, which is the smallest i32.
    EXPECT_EQ(settings->WindowPos.x, static_cast<i32>(0x80000000u));
    EXPECT_EQ(settings->WindowPos.y, static_cast<i32>(0x80000000u));
    EXPECT_EQ(settings->WindowPos.width, static_cast<i32>(0x80000000u));
    EXPECT_EQ(settings->WindowPos.height, static_cast<i32>(0x80000000u));
    EXPECT_EQ(settings->WindowPos.maximized, 0);
    EXPECT_EQ(settings->StatusTextPosTop, 1);
    EXPECT_EQ(settings->StatusTextShowPID, 1);
    EXPECT_EQ(settings->ShowWindowFocus, 1);
    EXPECT_EQ(settings->ShowToolbar, 0);
    EXPECT_EQ(settings->ui_font.size, 14);
    EXPECT_EQ(settings->text_font.size, 15);
    EXPECT_STREQ(settings->ui_font.path, "");
    EXPECT_EQ(settings->ui_font.name_part, nullptr);
    EXPECT_EQ(settings->ui_font.font, nullptr);
    EXPECT_EQ(settings->UiStyle, kUiStyleDark);
    EXPECT_EQ(settings->ScrollbarSizePx, 14);
    // #DCDCDC and #3F3F3F, as the style section writes them back.
    EXPECT_EQ(static_cast<int>(settings->TextForegroundClr[0] * 255 + 0.5f), 0xDC);
    EXPECT_EQ(static_cast<int>(settings->TextBackgroundClr[2] * 255 + 0.5f), 0x3F);
    EXPECT_EQ(settings->TextForegroundClr[3], 1.0f);
    EXPECT_EQ(settings->TextTabSpacing, 4);
    EXPECT_EQ(settings->EvaluateOnHover, 1);
    EXPECT_EQ(settings->TooltipDelayMs, 400);
    EXPECT_EQ(settings->recent_sessions, nullptr);
    EXPECT_EQ(settings->AutoSaveEnabled, 0);
    EXPECT_EQ(settings->OpenLastSessionOnStartup, 0);
    EXPECT_EQ(settings->NewSessionExprs.text, nullptr);
    EXPECT_EQ(settings->NewSessionExprs.length, 0u);
    EXPECT_EQ(settings->AutoClearOutputWindow, 0);
    EXPECT_EQ(settings->Autoscroll, 1);
    EXPECT_EQ(settings->ShowModuleLoad, 1);
    EXPECT_EQ(settings->ShowModuleUnload, 1);
    EXPECT_EQ(settings->ShowThreadExit, 1);
    EXPECT_EQ(settings->ShowProcessExit, 1);
    EXPECT_EQ(settings->SourceLock, 0);

    const ThreadsWindowState& threads = settings->threads_window;
    // If each flag is 0 or 1, a sum of 7 means all seven thread columns, window included, are on.
    EXPECT_EQ(threads.ShowWnd + threads.ShowName + threads.ShowModule + threads.ShowFunctionName +
                  threads.ShowCallingFunctionName + threads.ShowAddress + threads.ShowPriority,
              7);
    EXPECT_EQ(threads.selection.capacity, 256);
    const ModulesWindowState& modules = settings->modules_window;
    EXPECT_EQ(modules.ShowWnd + modules.ShowPath + modules.ShowAddress + modules.ShowSymbolFile + modules.ShowStatus, 5);
    EXPECT_EQ(modules.rows.current_row, 0);
    EXPECT_EQ(modules.rows.anchor_row, -1);
    const RegistersWindowState& registers = settings->registers_window;
    EXPECT_EQ(registers.ShowWnd, 0);
    EXPECT_EQ(registers.ShowRIP + registers.ShowGeneralPurposeRegs + registers.ShowEFLAGS, 3);
    // The registers window starts hidden, with RIP, the general-purpose registers and EFLAGS on
    // and the segment, MXCSR and vector register groups off.
    EXPECT_EQ(registers.ShowSegmentRegs + registers.ShowMXCSR + registers.ShowSSE + registers.ShowAVX +
                  registers.ShowAVX512,
              0);
    const CallStackWindowState& call_stack = settings->call_stack_window;
    EXPECT_EQ(call_stack.ShowWnd, 1);
    EXPECT_EQ(call_stack.ShowModuleName, 1);
    EXPECT_EQ(call_stack.ShowAddress, 1);
    EXPECT_EQ(call_stack.ShowRelAddress, 0);
    EXPECT_EQ(call_stack.Verbosity, kVerbosityDetailed);
    EXPECT_EQ(call_stack.selection.capacity, 256);
    EXPECT_EQ(settings->output_window.ShowWnd, 1);
    EXPECT_EQ(settings->output_window.new_text, 0);
    // Layout slots are named from a zero-based index ("Layout0", "Layout1"), unlike the watch and
    // memory titles, and all start unused.
    for (u32 i = 0; i < kLayoutSlotCount; i++) {
        EXPECT_EQ(std::string(settings->layout_slots[i].name), "Layout" + std::to_string(i));
        EXPECT_EQ(settings->layout_slots[i].used, 0);
    }
    // SettingsFree runs before delete because the settings here were built with new instead of
    // being a fixture member.
    SettingsFree(settings);
    delete settings;
}

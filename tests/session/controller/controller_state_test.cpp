// The controller's operations where no run can start or none is needed: what each leaves alone, and
// the end of a run clearing the run's part of AppState.
#include <windows.h>

#include <ctype.h>
#include <string.h>

#include "session/controller/debug_controller.h"
#include "session/controller/debug_run_end.h"
#include "session/model/session_text.h"
#include "session/settings/settings.h"
#include "session_fixture.h"

using ControllerStateTest = SessionTest;

// Three ways to have no command: a fresh configuration with none set, no configuration at all, and
// an empty command string. Each start is expected to return without a hook call or an engine, and
// each wait then reports true within the bound.
TEST_F(ControllerStateTest, StartWithoutACommandDoesNothing) {
    SessionConfig* config = SessionConfigAdd(app);
    DebugStart(app, config, 1, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, 120000));
    DebugStart(app, nullptr, 1, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, 120000));
    // An empty string, as opposed to the unset command of the first start.
    ReplaceString(&config->command, "");
    DebugStart(app, config, 1, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, 120000));
    // Not one output line, question or window call came from any of the three starts.
    EXPECT_TRUE(hooks.calls.empty());
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(app->engine, nullptr);
}

TEST_F(ControllerStateTest, OperationsThatNeedAStoppedOrLaunchedTarget) {
    // No target: nothing to continue, detach or restart.
    EXPECT_EQ(DebugContinue(app, kRunContinueKey, 0), 0u);
    // Without a target, neither detach nor restart may set a stop reason or queue an action for
    // the exit.
    DebugDetach(app);
    DebugRestart(app, kRunRestartMenu);
    EXPECT_EQ(app->reason, 0u);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);

    // A running target: a run to a location and a continue change nothing.
    app->target_state = kTargetRunning;
    // The state is set by hand, with no engine. The reason holds a run code so that a continue
    // overwriting it would show.
    app->reason = kRunContinueKey;
    // Cleared first, so that the check below proves the run to a location on a running target
    // recorded nothing.
    app->run_to_mark = LocationMark{};
    DebugRunToLocation(app, "Z:\\src\\main.c", 12, kRunToFromKey);
    // The continue reports 0 although it changes nothing for a target that already runs.
    EXPECT_EQ(DebugContinue(app, kRunContinueMenu, 0), 0u);
    EXPECT_EQ(app->reason, kRunContinueKey);
    EXPECT_EQ(app->run_to_mark.line, 0u);

    // An attached target is not restarted.
    app->attached = 1;
    // An attached target that runs: the restart must neither queue an exit action nor call any
    // hook.
    DebugRestart(app, kRunRestartMenu);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
    EXPECT_TRUE(hooks.calls.empty());
    // The hand-set state goes back to no target before the fixture's teardown sees it.
    app->target_state = kTargetNone;
    app->attached = 0;
}

TEST_F(ControllerStateTest, RunToWithoutATargetOrConfigurationDoesNothing) {
    DebugRunToLocation(app, "Z:\\src\\main.c", 12, kRunToFromMenu);
    EXPECT_EQ(app->run_to_mark.line, 0u);
    EXPECT_TRUE(hooks.calls.empty());
}

TEST_F(ControllerStateTest, ReattachByName) {
    // No earlier attach: nothing, not even a line.
    DebugReattachByName(app);
    EXPECT_TRUE(hooks.calls.empty());
    // With a name remembered, the search fails and writes exactly one line naming it; no target
    // comes of it.
    strcpy(app->last_attached_name, "no_such_program_here.exe");
    DebugReattachByName(app);
    EXPECT_EQ(hooks.output, std::vector<std::string>{"[stamp] Unable to reattach to process named "
                                                     "\"no_such_program_here.exe\". Process not found.\n"});
    EXPECT_EQ(app->target_state, kTargetNone);
}

TEST_F(ControllerStateTest, FindProcessByNameNeverPicksTheDebuggerItself) {
    wchar_t path[MAX_PATH];
    // The test program's own file name, taken after the last backslash and converted to UTF-8.
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    const wchar_t* slash = wcsrchr(path, L'\\');
    char name[MAX_PATH];
    ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, slash ? slash + 1 : path, -1, name, MAX_PATH, nullptr, nullptr), 0);
    // Capitals prove that the name is matched without regard to case.
    for (char* p = name; *p; p++) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    // This test program stands for the debugger: its own name (in capitals) matches it, and it is left out,
    // like any other instance of it running at the same time.
    u32 skipped = 0;
    // The match is found but skipped, so the result is 0 and the skip count is at least 1.
    EXPECT_EQ(DebugFindProcessIdByName(name, &skipped), 0u);
    EXPECT_GE(skipped, 1u);
    // An unknown name sets the count back to 0, so the count is written on every call and never
    // added to.
    EXPECT_EQ(DebugFindProcessIdByName("no_such_program_here.exe", &skipped), 0u);
    EXPECT_EQ(skipped, 0u);
    // An empty or null name gives 0, and a null count pointer is accepted.
    EXPECT_EQ(DebugFindProcessIdByName("", nullptr), 0u);
    EXPECT_EQ(DebugFindProcessIdByName(nullptr, nullptr), 0u);
}

TEST_F(ControllerStateTest, AttachNeedsAProcessAndNoTarget) {
    // Process ID 0 fails with a nonzero code, one question and two output lines. The first has no
    // newline, so the failure text ends that line.
    EXPECT_NE(DebugAttachToProcessId(app, 0, 0), 0u);
    EXPECT_EQ(app->target_state, kTargetNone);
    ASSERT_EQ(hooks.questions.size(), 1u);
    EXPECT_EQ(hooks.questions[0], "Unable to debug process: no such process exists\n");
    std::vector<std::string> want = {"[stamp] Attaching to process ID 0...", "[FAIL] no such process exists\n"};
    EXPECT_EQ(hooks.output, want);

    // One run at a time.
    hooks.calls.clear();
    app->target_state = kTargetStopped;
    // A stopped target refuses the attach with code 37 before any hook call, even for a process
    // that exists.
    EXPECT_EQ(DebugAttachToProcessId(app, GetCurrentProcessId(), 0), 37u);
    EXPECT_TRUE(hooks.calls.empty());
    app->target_state = kTargetNone;
}

TEST_F(ControllerStateTest, StopAndWaitWithoutATargetClearsWhatWaitedForTheExit) {
    app->quit_on_clean_exit = 1;
    // A session load waits for the exit, with its own copy of the path, and "-q" is set as well.
    DebugSetPendingExitAction(app, kExitActionLoadSession, 0, SessionCopyString("Z:\\s\\a.kstr"), 0);
    // With no target there is no exit to wait for. The stop reports true and drops the quit flag,
    // the action and its path.
    EXPECT_TRUE(DebugStopAndWait(app));
    EXPECT_EQ(app->quit_on_clean_exit, 0);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
    EXPECT_EQ(app->pending_exit_path, nullptr);
}

// Everything of the run goes; the session stays.
TEST_F(ControllerStateTest, ResetProcessStateClearsTheRun) {
    app->exit_code = 5;
    // A made-up pointer, as at the watches below: each only needs to come back null.
    app->engine = reinterpret_cast<EngineState*>(0x1000);
    app->target_state = kTargetStopped;
    app->reason = kStopReasonBreakpoint;
    app->run_mode = kRunStartStepIntoKey;
    app->step_flags = 3;
    app->stop_work_due = kStopWorkAction;
    app->process_id = 42;
    app->attached = 1;
    app->selected_frame = 2;
    // All three fields are nonzero, so the loop below checks each one's clearing on every mark.
    app->stop_mark = LocationMark{1, 2, 3};
    app->exception_mark = LocationMark{1, 2, 3};
    app->selected_frame_mark = LocationMark{1, 2, 3};
    app->run_to_mark = LocationMark{1, 2, 3};
    ModuleEntryAppend(&app->modules);
    app->last_hit_breakpoint_id = 8;
    // The lengths are those of the texts; both sizes must return to 0.
    snapshot_buffer_set(&app->thread_snapshot, "threads", 7);
    snapshot_buffer_set(&app->call_stack_snapshot, "frames", 6);
    settings->threads_window.rows = ListRowState{4, 2};
    settings->modules_window.rows = ListRowState{5, 1};
    app->breakpoints_rows = ListRowState{3, 3};
    arena_push<u64>(&app->intern_table.arena, 4);
    hashmap_u64_put(&app->intern_table.map, 7, 9);
    // One changed code is enough: every code must read kSystemMessageEmptyCode afterwards.
    app->system_messages.codes[5] = 2;
    WatchEntry* watch = WatchListAppend(&app->watch_windows[4].entries);
    watch->engine_watch = reinterpret_cast<WatchExpression*>(0x20);
    watch->result_state = kWatchStateValue;
    // A pending tree request that points at the watch, which must go back to none.
    app->watch_windows[4].tree_request = WatchTreeRequest{kWatchTreeExpand, watch->id, 1};
    WatchEntry* quick = WatchListAppend(&app->quick_watch.entries);
    quick->engine_watch = reinterpret_cast<WatchExpression*>(0x30);
    app->quick_watch.cursor_row = 2;
    app->hover.tip_shown = 1;
    MemoryWindow* memory = &app->memory_windows[2];
    memory->highlight_start = 4;
    memory->highlight_end = 8;
    strcpy(memory->expression, "&g_counter");
    strcpy(memory->address_label, " (0000000140001000)");
    memory->reread_request = 1;
    memory->goto_request = 1;
    app->disassembly.range_start = 0x1000;
    app->disassembly.range_end = 0x2000;
    // Unlike the range ends, this start resets to ~0 and not to 0.
    app->disassembly.text_range_start = 0x1000;
    // An open source file: it stays open, but its checksum kind returns to none and recheck to 1.
    SourceFile* file = OpenFakeSourceFile("Z:\\src\\main.c", "int x;\n");
    file->checksum_kind = kChecksumSha256;
    file->recheck = 0;
    app->exception_show_state = kExceptionShowPending;
    app->exception.source_path = SessionCopyString("Z:\\src\\main.c");
    strcpy(app->session_path, "Z:\\s\\kept.kstr");
    // The session's path and configuration are set so that the reset can be seen to leave them.
    SessionConfigAdd(app);

    DebugResetProcessState(app);

    // -1, not 0, so no exit code is left that reads as a clean exit.
    EXPECT_EQ(app->exit_code, -1);
    EXPECT_EQ(app->engine, nullptr);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(app->reason, 0u);
    EXPECT_EQ(app->run_mode, 0u);
    EXPECT_EQ(app->step_flags, 0u);
    EXPECT_EQ(app->stop_work_due, 0u);
    EXPECT_EQ(app->process_id, 0u);
    EXPECT_EQ(app->attached, 0);
    EXPECT_EQ(app->selected_frame, 0u);
    for (const LocationMark* mark :
         {&app->stop_mark, &app->exception_mark, &app->selected_frame_mark, &app->run_to_mark}) {
        EXPECT_EQ(mark->file_hash, 0u);
        EXPECT_EQ(mark->line, 0u);
        EXPECT_EQ(mark->address, 0u);
    }
    EXPECT_EQ(app->modules.count, 0);
    EXPECT_EQ(app->last_hit_breakpoint_id, 0u);
    EXPECT_EQ(app->thread_snapshot.size, 0u);
    EXPECT_EQ(app->call_stack_snapshot.size, 0u);
    EXPECT_EQ(settings->threads_window.rows.current_row, 0);
    // Row states return to current row 0 with anchor -1, both here and for the other lists.
    EXPECT_EQ(settings->threads_window.rows.anchor_row, -1);
    EXPECT_EQ(settings->modules_window.rows.anchor_row, -1);
    EXPECT_EQ(app->breakpoints_rows.current_row, 0);
    EXPECT_EQ(app->breakpoints_rows.anchor_row, -1);
    EXPECT_EQ(app->intern_table.map.count, 0u);
    for (u32 code : app->system_messages.codes) ASSERT_EQ(code, kSystemMessageEmptyCode);
    // The watch entry itself survives (the count of 1 below) but loses its engine link and its
    // result.
    EXPECT_EQ(watch->engine_watch, nullptr);
    EXPECT_EQ(watch->result_state, kWatchStateNone);
    EXPECT_EQ(app->watch_windows[4].tree_request.kind, kWatchTreeNone);
    EXPECT_EQ(quick->engine_watch, nullptr);
    // Both the cursor and the anchor of the quick watch return to -1.
    EXPECT_EQ(app->quick_watch.cursor_row, -1);
    EXPECT_EQ(app->quick_watch.anchor_row, -1);
    EXPECT_EQ(app->hover.tip_shown, 0);
    EXPECT_EQ(memory->highlight_start, kMemoryNoOffset);
    EXPECT_EQ(memory->highlight_end, kMemoryNoOffset);
    EXPECT_STREQ(memory->expression, "");
    EXPECT_STREQ(memory->address_label, "");
    EXPECT_EQ(memory->reread_request, 0);
    EXPECT_EQ(memory->goto_request, 0);
    EXPECT_EQ(app->disassembly.range_start, 0u);
    EXPECT_EQ(app->disassembly.range_end, 0u);
    EXPECT_EQ(app->disassembly.text_range_start, ~0ull);
    EXPECT_EQ(file->checksum_kind, kChecksumNone);
    EXPECT_EQ(file->recheck, 1);
    EXPECT_EQ(app->exception_show_state, kExceptionShowNone);
    EXPECT_EQ(app->exception.source_path, nullptr);
    // The session itself stays.
    EXPECT_STREQ(app->session_path, "Z:\\s\\kept.kstr");
    EXPECT_EQ(app->config_count, 1);
    EXPECT_EQ(app->watch_windows[4].entries.count, 1);
    // The open file list still starts with the same file.
    EXPECT_EQ(app->source_files.open_list, file);
}

// The drain applied to events posted into a real event ring without a debuggee: module rows and
// their Output lines under each setting, thread exits, output texts, snapshots, watch results,
// unknown kinds, and the end of a run.
#include <stdio.h>
#include <string.h>

#include <string>

#include "session/controller/event_drain.h"
#include "session/settings/settings.h"
#include "synthetic_engine.h"

using DrainEventsTest = SyntheticEngineTest;

static EngineEvent ModuleLoaded(ModuleRecord* module, const char* path, u32 status, u64 base, u64 end) {
    EngineEvent event = {};
    event.kind = kEventModuleLoaded;
    event.argument = reinterpret_cast<u64>(module);
    event.address = reinterpret_cast<u64>(path);
    event.module.pdb_path = "Z:\\build\\app.pdb";
    event.module.pdb_status = status;
    event.module.image_base = base;
    event.module.image_end = end;
    return event;
}

static EngineEvent ModuleUnloaded(ModuleRecord* module) {
    EngineEvent event = {};
    event.kind = kEventModuleUnloaded;
    event.argument = reinterpret_cast<u64>(module);
    return event;
}

TEST_F(DrainEventsTest, ModuleRowsAndTheirOutputLinesUnderEachSetting) {
    for (u8 show_load : {0, 1}) {
        for (u8 show_unload : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "load " << int(show_load) << " unload " << int(show_unload));
            settings->ShowModuleLoad = show_load;
            settings->ShowModuleUnload = show_unload;
            hooks.output.clear();
            app->modules.count = 0;
            ModuleRecord* image = TakeModule();
            ModuleRecord* library = TakeModule();
            ModuleRecord* other = TakeModule();
            Post(ModuleLoaded(image, "Z:\\build\\app.exe", 0, 0x140000000ull, 0x140012000ull));
            Post(ModuleLoaded(library, "C:\\windows\\system32\\kernel32.dll", 2, 0x7FFA12340000ull, 0x7FFA12400000ull));
            Post(ModuleLoaded(other, "plain.dll", 1, 0x10000000ull, 0x10008000ull));
            DebugProcessEngineEvents(app);

            ASSERT_EQ(app->modules.count, 3);
            const ModuleEntry& first = app->modules.data[0];
            EXPECT_EQ(first.engine_module, image);
            EXPECT_STREQ(first.path, "Z:\\build\\app.exe");
            EXPECT_STREQ(first.symbol_path, "Z:\\build\\app.pdb");
            EXPECT_STREQ(first.file_name, "app.exe");
            EXPECT_EQ(first.base, 0x140000000ull);
            EXPECT_EQ(first.end, 0x140012000ull);
            EXPECT_EQ(first.selected, 1);
            EXPECT_EQ(app->modules.data[1].selected, 0);
            EXPECT_EQ(app->modules.data[1].symbol_status, 2u);
            EXPECT_STREQ(app->modules.data[1].file_name, "kernel32.dll");
            EXPECT_EQ(app->modules.data[2].file_name, nullptr);

            std::vector<std::string> want;
            if (show_load) {
                want = {
                    "[stamp] Module loaded: 00000001`40000000 00000001`40012000   Z:\\build\\app.exe (symbols loaded)\n",
                    "[stamp] Module loaded: 00007ffa`12340000 00007ffa`12400000   C:\\windows\\system32\\kernel32.dll \n",
                    "[stamp] Module loaded: 00000000`10000000 00000000`10008000   plain.dll (no symbols loaded -- PDB "
                    "out of sync)\n",
                };
            }
            // A PDB that cannot serve is said whatever the setting, as kdrive says it.
            want.push_back("module plain.dll pdb mismatched Z:\\build\\app.pdb\n");
            EXPECT_EQ(hooks.output, want);

            // The library goes: its row closes up and its record returns to the engine's pool.
            hooks.output.clear();
            Post(ModuleUnloaded(library));
            DebugProcessEngineEvents(app);
            ASSERT_EQ(app->modules.count, 2);
            EXPECT_EQ(app->modules.data[1].engine_module, other);
            EXPECT_EQ(engine->module_records.free_list, library);
            want.clear();
            if (show_unload)
                want = {"[stamp] Module unloaded: 00007ffa`12340000 00007ffa`12400000   "
                        "C:\\windows\\system32\\kernel32.dll\n"};
            EXPECT_EQ(hooks.output, want);

            // A module without a row: nothing is written, released or removed.
            hooks.output.clear();
            ModuleRecord* unknown = TakeModule();
            void* free_head = engine->module_records.free_list;
            Post(ModuleUnloaded(unknown));
            DebugProcessEngineEvents(app);
            EXPECT_EQ(app->modules.count, 2);
            EXPECT_EQ(engine->module_records.free_list, free_head);
            EXPECT_TRUE(hooks.output.empty());
        }
    }
}

TEST_F(DrainEventsTest, ThreadExitLineUnderItsSetting) {
    for (u8 show : {0, 1}) {
        settings->ShowThreadExit = show;
        hooks.output.clear();
        EngineEvent event = {};
        event.kind = kEventThreadExited;
        event.argument = 0x00000123000000ABull;  // a handle is 64 bits; the line shows its low half
        event.address = 4294967295u;
        Post(event);
        DebugProcessEngineEvents(app);
        std::vector<std::string> want;
        if (show) want = {"[stamp] Thread exited: handle 0xab with exit code 4294967295 (0xffffffff)\n"};
        EXPECT_EQ(hooks.output, want);
    }
}

// The target's text goes to the Output unchanged (no time stamp, no format), wakes the window and
// goes to the event clients.
TEST_F(DrainEventsTest, OutputTextIsAppendedRawAndBroadcast) {
    static const char kText[] = "100% done %s %n\n";
    EngineEvent event = {};
    event.kind = kEventOutputText;
    event.argument = reinterpret_cast<u64>(kText);
    u32 wakes = hooks.wake_count;
    Post(event);
    DebugProcessEngineEvents(app);
    EXPECT_EQ(hooks.output, std::vector<std::string>{kText});
    EXPECT_EQ(HookCallCount(hooks, "output_append_raw"), 1u);
    EXPECT_EQ(HookCallCount(hooks, "output_print"), 0u);
    EXPECT_EQ(hooks.wake_count, wakes + 1);  // the drain's redraw request (this engine has no notifier)
    ASSERT_EQ(hooks.events.size(), 1u);
    EXPECT_EQ(hooks.events[0].code, kSessionEventDebugOutput);
    const std::vector<u8>& payload = hooks.events[0].payload;
    ASSERT_EQ(payload.size(), 2 + strlen(kText));
    EXPECT_EQ(payload[0] | (payload[1] << 8), static_cast<int>(strlen(kText)));
    EXPECT_EQ(std::string(payload.begin() + 2, payload.end()), kText);
}

TEST_F(DrainEventsTest, UnknownKindsAreSkipped) {
    EngineEvent unknown = {};
    unknown.kind = 15;
    Post(unknown);
    unknown.kind = 0x7FFFFFFF;
    Post(unknown);
    EngineEvent text = {};
    text.kind = kEventOutputText;
    text.argument = reinterpret_cast<u64>("after\n");
    Post(text);
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(hooks.output, std::vector<std::string>{"after\n"});
    EXPECT_EQ(HookCallCount(hooks, "output_append_raw"), 1u);
}

TEST_F(DrainEventsTest, SnapshotsAreCopiedByKind) {
    u8 threads[40];
    u8 stack[24];
    for (u32 i = 0; i < sizeof(threads); i++) threads[i] = static_cast<u8>(i);
    for (u32 i = 0; i < sizeof(stack); i++) stack[i] = static_cast<u8>(0xA0 + i);
    auto snapshot = [](u64 kind, const void* data, u64 length) {
        EngineEvent event = {};
        event.kind = kEventSnapshotReady;
        event.argument = kind;
        event.address = reinterpret_cast<u64>(data);
        memcpy(&event.location, &length, sizeof(length));
        return event;
    };
    Post(snapshot(kSnapshotThreadList, threads, sizeof(threads)));
    Post(snapshot(kSnapshotCallStack, stack, sizeof(stack)));
    Post(snapshot(3, threads, 4));                                 // no such snapshot
    Post(snapshot(kSnapshotThreadList, threads, 1ull << 40));      // longer than any engine buffer
    DebugProcessEngineEvents(app);
    ASSERT_EQ(app->thread_snapshot.size, sizeof(threads));
    EXPECT_EQ(memcmp(app->thread_snapshot.data, threads, sizeof(threads)), 0);
    ASSERT_EQ(app->call_stack_snapshot.size, sizeof(stack));
    EXPECT_EQ(memcmp(app->call_stack_snapshot.data, stack, sizeof(stack)), 0);
}

// A watch result reaches the window whose watch it is; a user value that is not one of the session's
// windows is not taken for one.
TEST_F(DrainEventsTest, WatchResultsGoToTheirWindow) {
    struct Stored {
        WatchExpression* watch;
        WatchResult result;
        WatchWindow* window;
    };
    static std::vector<Stored> stored;
    stored.clear();
    hooks.table.store_watch_result = [](AppState*, WatchExpression* watch, const WatchResult* result,
                                        WatchWindow* window) { stored.push_back(Stored{watch, *result, window}); };
    WatchResult result = {};
    result.kind = kWatchResultImmediate;
    result.immediate.type_index = 0x74;
    result.immediate.bits = 1234;
    WatchExpression* watch = reinterpret_cast<WatchExpression*>(0x5000);
    for (WatchWindow* window : {&app->watch_windows[2], &app->quick_watch,
                                reinterpret_cast<WatchWindow*>(&app->memory_windows[0])}) {
        EngineEvent event = {};
        event.kind = kEventWatchEvaluated;
        event.argument = reinterpret_cast<u64>(watch);
        event.address = reinterpret_cast<u64>(window);
        memcpy(&event.location, &result, sizeof(result));
        Post(event);
    }
    DebugProcessEngineEvents(app);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].window, &app->watch_windows[2]);
    EXPECT_EQ(stored[1].window, &app->quick_watch);
    EXPECT_EQ(stored[0].watch, watch);
    EXPECT_EQ(stored[0].result.kind, kWatchResultImmediate);
    EXPECT_EQ(stored[0].result.immediate.bits, 1234u);
}

// Every event that leaves the target stopped makes the eight windows' watches wait for their new
// results; the quick watch is not one of them.
TEST_F(DrainEventsTest, AStopMakesTheWatchListsWait) {
    auto add = [](WatchWindow* window) {
        WatchEntry* entry = WatchListAppend(&window->entries);
        entry->result_state = kWatchStateValue;
        entry->hover_state = kWatchStateValue;
        return entry->id;
    };
    u32 first = add(&app->watch_windows[0]);
    u32 last = add(&app->watch_windows[7]);
    u32 quick = add(&app->quick_watch);
    EngineEvent text = {};
    text.kind = kEventOutputText;
    text.argument = reinterpret_cast<u64>("x");
    Post(text);
    DebugProcessEngineEvents(app);
    EXPECT_EQ(WatchListFindById(&app->watch_windows[0].entries, first)->result_state, kWatchStateValue);

    Post(StopEvent(kStopBreakIn, 0x1000, SourceLocation{}));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->target_state, kTargetStopped);
    for (u32 id : {first, last}) {
        WatchEntry* entry = WatchListFindById(&app->watch_windows[id == first ? 0 : 7].entries, id);
        EXPECT_EQ(entry->result_state, kWatchStateWaiting);
        EXPECT_EQ(entry->hover_state, 0u);
    }
    EXPECT_EQ(WatchListFindById(&app->quick_watch.entries, quick)->result_state, kWatchStateValue);
}

TEST_F(DrainEventsTest, DetachEndsTheRun) {
    for (u8 show : {0, 1}) {
        SCOPED_TRACE(int(show));
        if (!app->engine) StartSyntheticRun();
        settings->ShowProcessExit = show;
        hooks.output.clear();
        hooks.calls.clear();
        app->attached = 1;
        EngineEvent event = {};
        event.kind = kEventRunDetached;
        Post(event);
        DebugProcessEngineEvents(app);
        EXPECT_EQ(app->engine, nullptr);
        EXPECT_EQ(app->target_state, kTargetNone);
        EXPECT_EQ(app->process_id, 0u);
        EXPECT_EQ(app->attached, 0);
        EXPECT_EQ(HookCallCount(hooks, "run_ended"), 1u);
        std::vector<std::string> want;
        if (show) want = {"[stamp] Detached from process (77)\n"};
        EXPECT_EQ(hooks.output, want);
    }
}

// The exit, in order: its Output line, the end of the run (the windows drop what belonged to it), the
// exit code, event 100, then what was to follow the exit.
TEST_F(DrainEventsTest, ExitInOrderThenThePendingAction) {
    SessionConfig* config = SessionConfigAdd(app);
    ASSERT_NE(config, nullptr);
    app->pending_exit_action = kExitActionNewSession;
    EngineEvent event = {};
    event.kind = kEventProcessExited;
    event.argument = 3;
    Post(event);
    hooks.calls.clear();
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(app->engine, nullptr);
    EXPECT_EQ(hooks.output, std::vector<std::string>{"[stamp] Process exited: with exit code 3 (0x3)\n"});
    std::vector<std::string> want = {"output_print", "run_ended", "send_event", "retitle_main_window"};
    EXPECT_EQ(hooks.calls, want);
    ASSERT_EQ(hooks.events.size(), 1u);
    EXPECT_EQ(hooks.events[0].code, kSessionEventTargetExited);
    EXPECT_EQ(hooks.events[0].payload, (std::vector<u8>{3, 0, 0, 0}));
    // The new session ran after the exit and cleared the action.
    EXPECT_EQ(app->config_count, 0);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
}

// "-q": only a run that never stopped, ended with 0 and has nothing to follow its exit quits.
TEST_F(DrainEventsTest, QuitOnCleanExitTable) {
    const struct {
        u8 quit_flag;
        u32 exit_code;
        u32 pending_exit;
        bool stopped_once;
        bool quits;
    } cases[] = {
        {1, 0, kExitActionNone, false, true},
        {1, 1, kExitActionNone, false, false},
        {0, 0, kExitActionNone, false, false},
        {1, 0, kExitActionNewSession, false, false},
        {1, 0, kExitActionNone, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << int(row.quit_flag) << " " << row.exit_code << " " << row.pending_exit
                                        << " " << row.stopped_once);
        if (!app->engine) StartSyntheticRun();
        hooks.calls.clear();
        app->modified = 0;
        app->quit_on_clean_exit = row.quit_flag;
        app->pending_exit_action = row.pending_exit;
        if (row.stopped_once) {
            SetEngineStopped(true);
            Post(StopEvent(kStopBreakIn, 0x1000, SourceLocation{}));
            DebugProcessEngineEvents(app);
        }
        EngineEvent event = {};
        event.kind = kEventProcessExited;
        event.argument = row.exit_code;
        Post(event);
        DebugProcessEngineEvents(app);
        EXPECT_EQ(HookCallCount(hooks, "post_quit"), row.quits ? 1u : 0u);
        if (row.pending_exit == kExitActionNone) EXPECT_EQ(app->exit_code, static_cast<i32>(row.exit_code));
    }
}

// A flood of output is applied a budget at a time, in its order, each pass saying that more waits (so
// that the main loop serves its pipes in between and does not sleep); the stop queued behind the flood
// is applied in its turn.
TEST_F(DrainEventsTest, AFloodIsAppliedABudgetAtATimeInOrder) {
    static const u32 kTexts = 200;
    static char texts[kTexts][16];
    static std::vector<std::string> applied;
    applied.clear();
    // A costly append (as the window's text and the event clients make it): the budget runs out long
    // before the ring is empty.
    hooks.table.output_append_raw = [](AppState*, const char* text, u64 length) {
        Sleep(1);
        applied.push_back(std::string(text, length));
    };
    std::vector<std::string> want;
    for (u32 i = 0; i < kTexts; i++) {
        snprintf(texts[i], sizeof(texts[i]), "flood %03u\n", i);
        want.push_back(texts[i]);
        EngineEvent text = {};
        text.kind = kEventOutputText;
        text.argument = reinterpret_cast<u64>(texts[i]);
        Post(text);
    }
    Post(StopEvent(kStopBreakIn, 0x1000, SourceLocation{}));

    EXPECT_TRUE(DebugProcessEngineEvents(app));
    EXPECT_EQ(app->engine_events_waiting, 1u);
    EXPECT_GE(applied.size(), 1u);
    EXPECT_LT(applied.size(), static_cast<size_t>(kTexts));
    EXPECT_EQ(app->target_state, kTargetRunning);
    u32 passes = 1;
    while (DebugProcessEngineEvents(app) && passes < 1000) passes++;
    EXPECT_GE(passes, 2u);
    EXPECT_EQ(app->engine_events_waiting, 0u);
    EXPECT_EQ(applied, want);
    EXPECT_EQ(app->target_state, kTargetStopped);
}

// A debug thread that does not end within the release's wait keeps the run's memory and the Output
// says so; the run ends for the session all the same, and the next run has a record of its own.
TEST_F(DrainEventsTest, ARunWhoseDebugThreadLingersIsLeftToItAndSaidSo) {
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            WaitForSingleObject(static_cast<HANDLE>(parameter), 60000);
            return 0;
        },
        go, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EngineState* lingering = engine;
    lingering->debug_thread = thread;
    lingering->thread_end_wait_ms = 50;
    u8* ring = lingering->event_ring.start;
    EngineEvent exited = {};
    exited.kind = kEventProcessExited;
    Post(exited);
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->engine, nullptr);
    EXPECT_EQ(app->target_state, kTargetNone);
    bool said = false;
    for (const std::string& line : hooks.output) said = said || line.find("did not finish within 10 s") != std::string::npos;
    EXPECT_TRUE(said) << testing::PrintToString(hooks.output);
    EXPECT_EQ(lingering->debug_thread, thread);
    MEMORY_BASIC_INFORMATION info = {};
    EXPECT_EQ(VirtualQuery(ring, &info, sizeof(info)), sizeof(info));
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));

    StartSyntheticRun();
    EXPECT_NE(engine, lingering);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(go);
}

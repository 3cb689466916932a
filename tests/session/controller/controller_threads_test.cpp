// The work a stop leaves for the engine still happens when the engine takes long to enter the stop:
// many threads (a call stack each) and many watches (an evaluation each) between the stop event and
// the stopped state.
#include <string>

#include "controller_run_support.h"

using ControllerThreadsTest = ControllerRunTest;

static std::string ProgramCommand(const char* arguments) {
    std::string path = std::string(KESTRUNE_TARGETS_DIR) + "/ctl_program.exe";
    for (char& c : path) c = c == '/' ? '\\' : c;
    return "\"" + path + "\" " + arguments;
}

static const char* const kWatches[] = {
    "g_counter", "g_worker_ticks", "g_worker_ticks[0]", "g_worker_ticks[1]", "g_worker_ticks[7]",
    "g_worker_ticks[63]", "&g_counter", "g_counter + 1", "g_counter * 2", "sizeof(g_worker_ticks)",
    "g_worker_ticks[2] + g_worker_ticks[3]", "(char)g_counter", "g_worker_ticks, 8", "g_counter, x",
};

TEST_F(ControllerThreadsTest, AttachWithContinueResumesManyThreadsWithWatches) {
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        for (const char* text : kWatches) {
            WatchEntry* entry = WatchListAppend(&app->watch_windows[w].entries);
            ASSERT_NE(entry, nullptr);
            strcpy(entry->expression, text);
        }
    }
    OutsideProcess program;
    ASSERT_TRUE(program.Start(ProgramCommand("threads 48 60000")));
    Sleep(300);  // the workers are running
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        hooks.events.clear();
        size_t results = HookCallCount(hooks, "store_watch_result");
        ASSERT_EQ(DebugAttachToProcessId(app, program.info.dwProcessId, 1), 0u);
        ASSERT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        // Every watch of the eight windows was registered with the run.
        for (u32 w = 0; w < kWatchWindowCount; w++) {
            for (i32 i = 0; i < app->watch_windows[w].entries.count; i++)
                ASSERT_NE(app->watch_windows[w].entries.data[i].engine_watch, nullptr);
        }
        bool resumed = HeadlessLoopRunUntil(
            app, &loop,
            [](AppState* state, void*) {
                return state->pending_stop_action == kStopActionNone && state->target_state == kTargetRunning;
            },
            nullptr, 60000);
        ASSERT_TRUE(resumed);
        EXPECT_EQ(app->reason, kRunContinueCommand);
        std::vector<u16> want = {kSessionEventAttached, kSessionEventTargetResumed};
        EXPECT_EQ(EventCodes(), want);
        // The stop's watch results arrived before the continue.
        EXPECT_GE(HookCallCount(hooks, "store_watch_result"), results + kWatchWindowCount * std::size(kWatches));
        u8 running = 0;
        ASSERT_EQ(engine_is_target_running(app->engine, &running), 0u);
        EXPECT_EQ(running, 1);
        DebugDetach(app);
        ASSERT_TRUE(WaitForNoTarget(60000));
    }
}

// The end of real runs: restart, stop and wait, "-q" on the program's exit code, and the work that
// follows an exit.
#include "controller_run_support.h"
#include "session/controller/debug_run_end.h"
#include "session/model/session_text.h"

using ControllerEndTest = ControllerRunTest;

static u64 FileTimeValue(const FILETIME& time) {
    return (static_cast<u64>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

static HANDLE DuplicateThreadHandle(HANDLE thread) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}

// The relaunch comes after the exit, with the restart's run reason and no entry stop, and only once
// the previous run's debug thread has ended.
TEST_F(ControllerEndTest, RestartRelaunchesAfterTheExit) {
    DebugStart(app, Configure("ctl_program.exe", "loop 20000"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_EQ(app->target_state, kTargetRunning);
    u32 first = app->process_id;
    HANDLE first_thread = DuplicateThreadHandle(app->engine->debug_thread);
    app->quit_on_clean_exit = 1;
    DebugRestart(app, kRunRestartKey);
    EXPECT_EQ(app->quit_on_clean_exit, 0);
    EXPECT_EQ(app->pending_exit_action, kExitActionRelaunch);
    HeadlessLoopRunUntil(
        app, &loop,
        [](AppState* state, void* user) {
            // The relaunch's process is made on the engine's thread: running, but not yet made, reads no id.
            return state->target_state == kTargetRunning && !state->starting.engine &&
                   state->process_id != *static_cast<u32*>(user);
        },
        &first, kRunWaitMs);
    ASSERT_NE(app->process_id, first);
    ASSERT_NE(app->process_id, 0u);
    EXPECT_EQ(app->reason, kRunRestartKey);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
    EXPECT_EQ(HookCallCount(hooks, "post_quit"), 0u);
    std::vector<u16> want = {kSessionEventTargetLaunched, kSessionEventTargetExited, kSessionEventTargetLaunched};
    EXPECT_EQ(EventCodes(), want);

    // The first run's debug thread had ended before the second one was made.
    FILETIME created, ended, kernel, user;
    ASSERT_EQ(WaitForSingleObject(first_thread, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetThreadTimes(first_thread, &created, &ended, &kernel, &user));
    FILETIME second_created, second_ended;
    ASSERT_TRUE(GetThreadTimes(app->engine->debug_thread, &second_created, &second_ended, &kernel, &user));
    EXPECT_LE(FileTimeValue(ended), FileTimeValue(second_created));
    CloseHandle(first_thread);

    // No entry stop: the new run goes on until it is ended.
    size_t stops = StopCount();
    Pump(300);
    EXPECT_EQ(StopCount(), stops);
    EXPECT_TRUE(DebugStopAndWait(app));
}

// A relaunch runs in a later frame, once the target has exited: one a pipe command asked for tells its failure
// as the command would (the log, never a message box, whatever hooks are in place then); one a person asked for
// keeps its message box.
TEST_F(ControllerEndTest, AFailedRelaunchIsToldAsItsAskerTellsFailures) {
    static std::vector<std::string> told;
    SessionHooks unattended = hooks.table;
    unattended.show_failure = [](AppState*, const char* text) { told.push_back(text); };
    unattended.unattended = 1;
    for (bool by_pipe : {true, false}) {
        SCOPED_TRACE(by_pipe ? "a pipe command's restart" : "a person's restart");
        told.clear();
        hooks.questions.clear();
        SessionConfig* config = Configure("ctl_program.exe", "loop 20000");
        DebugStart(app, config, 0, nullptr, 0, kRunStartKey);
        ASSERT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        ASSERT_EQ(app->target_state, kTargetRunning);
        if (by_pipe) app->hooks = &unattended;
        DebugRestart(app, by_pipe ? kRunRestartCommand : kRunRestartKey);
        app->hooks = &hooks.table;  // the command is over: a person's hooks are back
        ASSERT_EQ(app->pending_exit_action, kExitActionRelaunch);
        // The program is gone by the time of the relaunch.
        free(config->command);
        config->command = SessionCopyString("Z:\\no\\such\\folder\\gone.exe");
        EXPECT_TRUE(HeadlessLoopRunUntil(
            app, &loop, [](AppState* state, void*) { return state->target_state == kTargetNone; }, nullptr,
            kRunWaitMs))
            << RunStateText();
        EXPECT_EQ(app->pending_exit_action, kExitActionNone);
        const std::string text = "Unable to debug process: executable not found\n";
        EXPECT_EQ(told, by_pipe ? std::vector<std::string>{text} : std::vector<std::string>{});
        EXPECT_EQ(hooks.questions, by_pipe ? std::vector<std::string>{} : std::vector<std::string>{text});
        EXPECT_EQ(EventCodes().back(), kSessionEventStartFailed);
        EXPECT_EQ(app->hooks, &hooks.table);
    }
}

TEST_F(ControllerEndTest, StopAndWaitFromRunningAndFromStopped) {
    for (u8 stop_first : {0, 1}) {
        SCOPED_TRACE(int(stop_first));
        DebugStart(app, Configure("ctl_program.exe", "loop 20000"), stop_first, nullptr, 0, kRunStartKey);
        EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        if (stop_first) ASSERT_TRUE(WaitForStop());
        EXPECT_TRUE(DebugStopAndWait(app));
        EXPECT_EQ(app->target_state, kTargetNone);
        EXPECT_EQ(app->engine, nullptr);
        EXPECT_EQ(app->exit_code, 0);
    }
}

// A stop and wait wants no target: a restart asked for before it does not bring one back.
TEST_F(ControllerEndTest, StopAndWaitDropsAPendingRelaunch) {
    DebugStart(app, Configure("ctl_program.exe", "loop 20000"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    DebugRestart(app, kRunRestartMenu);
    EXPECT_EQ(app->pending_exit_action, kExitActionRelaunch);
    EXPECT_TRUE(DebugStopAndWait(app));
    Pump(500);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(HookCallCount(hooks, "send_event"), 2u);  // launched, exited; no second launch
}

// "-q" on real exits: a run that never stopped and exits with 0 quits; with 1, or after a stop, not.
TEST_F(ControllerEndTest, QuitOnCleanExit) {
    const struct {
        const char* arguments;
        u8 stop_at_entry;
        bool quits;
    } cases[] = {
        {"exit 0", 0, true},
        {"exit 1", 0, false},
        {"exit 0", 1, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.arguments << " entry stop " << int(row.stop_at_entry));
        hooks.calls.clear();
        app->quit_on_clean_exit = 1;
        DebugStart(app, Configure("ctl_program.exe", row.arguments), row.stop_at_entry, nullptr, 0, kRunStartCommand);
        EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
        if (row.stop_at_entry) {
            ASSERT_TRUE(WaitForStop());
            EXPECT_EQ(app->quit_on_clean_exit, 0);
            DebugContinue(app, kRunContinueKey, 0);
        }
        ASSERT_TRUE(WaitForNoTarget());
        EXPECT_EQ(HookCallCount(hooks, "post_quit"), row.quits ? 1u : 0u);
    }
}

// A new session asked for while a target runs follows the target's exit.
TEST_F(ControllerEndTest, NewSessionAfterTheExit) {
    DebugStart(app, Configure("ctl_program.exe", "loop 20000"), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    DebugSetPendingExitAction(app, kExitActionNewSession, 0, nullptr, 0);
    ASSERT_EQ(engine_terminate_process(app->engine, 0), 0u);
    ASSERT_TRUE(WaitForNoTarget());
    EXPECT_EQ(app->config_count, 0);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
    EXPECT_GE(HookCallCount(hooks, "retitle_main_window"), 1u);
}

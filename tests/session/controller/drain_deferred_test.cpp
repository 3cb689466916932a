// What a stop asks of the engine waits until the engine has entered the stopped state: the stop
// event is posted first, and until the debug thread has built its call stacks and evaluated its
// watches the engine refuses to continue (it still counts as running). The waiting never holds the
// UI thread: each pass of the loop does what has become possible and returns.
#include <windows.h>

#include "session/controller/debug_controller.h"
#include "session/controller/debug_run_end.h"
#include "session/controller/event_drain.h"
#include "synthetic_engine.h"

using DrainDeferredTest = SyntheticEngineTest;

struct DelayedStop {
    EngineState* engine;
    DWORD delay_ms;
};

static DWORD WINAPI EnterStopLater(void* parameter) {
    DelayedStop* delayed = static_cast<DelayedStop*>(parameter);
    Sleep(delayed->delay_ms);
    dbg_set_stopped(delayed->engine, true);
    return 0;
}

// The attach's "continue after the first stop": the continue waits for the stopped state instead of
// being refused by an engine that still runs, and the pass that finds the engine still entering the
// stop returns at once: the window does not freeze while the engine works.
TEST_F(DrainDeferredTest, StopActionContinuesOnceTheEngineHasStopped) {
    app->reason = kRunAttach;
    app->pending_stop_action = kStopActionContinue;
    app->pending_stop_argument = kRunContinueCommand;
    Post(StopEvent(kStopBreakIn, 0x7FF000100ull, SourceLocation{}));
    DelayedStop delayed = {engine, 1500};
    HANDLE thread = CreateThread(nullptr, 0, EnterStopLater, &delayed, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    DWORD start = GetTickCount();
    DebugProcessEngineEvents(app);
    DWORD pass_ms = GetTickCount() - start;
    bool continued_early = ContinueRequested();
    bool continued = continued_early || PassUntilContinueRequested(10000);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);

    EXPECT_LT(pass_ms, 500u) << "the pass waited for the engine to enter the stop";
    EXPECT_FALSE(continued_early);
    EXPECT_TRUE(continued);
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->reason, kRunContinueCommand);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
    EXPECT_EQ(app->stop_work_due, 0u);
    ASSERT_FALSE(hooks.events.empty());
    EXPECT_EQ(hooks.events.back().code, kSessionEventTargetResumed);
}

// The events the engine posts between the stop and the stopped state (the stop's snapshots) are
// applied before the target is continued, so they are copied before the engine can reuse its buffers.
TEST_F(DrainDeferredTest, TheStopsOwnEventsComeFirst) {
    app->pending_stop_action = kStopActionContinue;
    app->pending_stop_argument = kRunContinueCommand;
    Post(StopEvent(kStopBreakIn, 0x7FF000100ull, SourceLocation{}));
    static std::vector<std::string> order;
    order.clear();
    hooks.table.send_event = [](AppState*, u16 code, const void*, u32) { order.push_back(std::to_string(code)); };
    hooks.table.output_append_raw = [](AppState*, const char* text, u64 length) {
        order.push_back(std::string(text, length));
    };
    struct Late {
        EngineState* engine;
    } late = {engine};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            EngineState* state = static_cast<Late*>(parameter)->engine;
            Sleep(100);
            EngineEvent text = {};
            text.kind = kEventOutputText;
            text.argument = reinterpret_cast<u64>("snapshot of the stop");
            dbg_post_event(state, &text);
            dbg_set_stopped(state, true);
            return 0;
        },
        &late, 0, nullptr);
    EXPECT_TRUE(PassUntilContinueRequested(10000));
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "snapshot of the stop");
    EXPECT_EQ(order.back(), "104");
}

// A stop that does not settle within the drain's wait keeps its work for a later pass.
TEST_F(DrainDeferredTest, UnsettledStopKeepsItsWorkForTheNextPass) {
    app->pending_stop_action = kStopActionContinue;
    app->pending_stop_argument = kRunContinueCommand;
    Post(StopEvent(kStopBreakIn, 0x7FF000100ull, SourceLocation{}));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->target_state, kTargetStopped);
    EXPECT_EQ(app->pending_stop_action, kStopActionContinue);
    EXPECT_NE(app->stop_work_due, 0u);
    EXPECT_FALSE(ContinueRequested());

    SetEngineStopped(true);
    DebugProcessEngineEvents(app);
    EXPECT_TRUE(ContinueRequested());
    EXPECT_EQ(app->target_state, kTargetRunning);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
}

// The windows that read the target again at a stop (the memory windows' pages and addresses) wait for the
// engine to enter it: before, its memory view is the last stop's and it evaluates nothing. The stop itself
// shows at once. A stop that the engine has entered by the time the drain meets it refreshes them at once.
TEST_F(DrainDeferredTest, TheWindowsReadTheTargetOnceTheEngineHasEnteredTheStop) {
    MemoryWindow* memory = &app->memory_windows[2];
    memory->reread_request = 0;
    Post(StopEvent(kStopStepOver, 0x7FF000100ull, SourceLocation{}));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->target_state, kTargetStopped);
    EXPECT_EQ(app->reason, kStopReasonStepOver);
    EXPECT_EQ(HookCallCount(hooks, "raise_main_window"), 1u);
    EXPECT_EQ(memory->reread_request, 0);
    EXPECT_EQ(HookCallCount(hooks, "memory_windows_reevaluate"), 0u);
    EXPECT_EQ(app->stop_work_due, static_cast<u32>(kStopWorkWindows));

    DebugProcessEngineEvents(app);  // still being entered: nothing yet
    EXPECT_EQ(HookCallCount(hooks, "memory_windows_reevaluate"), 0u);
    SetEngineStopped(true);
    DebugProcessEngineEvents(app);
    EXPECT_EQ(memory->reread_request, 1);
    EXPECT_EQ(HookCallCount(hooks, "memory_windows_reevaluate"), 1u);
    EXPECT_EQ(app->stop_work_due, 0u);

    memory->reread_request = 0;
    Post(StopEvent(kStopThreadStateApplied, 0x7FF000100ull, SourceLocation{}));
    DebugProcessEngineEvents(app);
    EXPECT_EQ(memory->reread_request, 1);
    EXPECT_EQ(HookCallCount(hooks, "memory_windows_reevaluate"), 2u);
    EXPECT_EQ(app->stop_work_due, 0u);
}

// A watch result with columns, whose cells are evaluated as it is stored, that comes before the engine has
// entered the stop is not stored: its watch is evaluated again once the engine has entered the stop. One that
// comes after is stored at once.
TEST_F(DrainDeferredTest, ColumnsThatCameBeforeTheStopWasEnteredAreAskedForAgain) {
    static u32 stored;
    stored = 0;
    hooks.table.store_watch_result = [](AppState*, WatchExpression*, const WatchResult*, WatchWindow*) { stored++; };
    WatchExpression* watch = nullptr;
    ASSERT_EQ(engine_add_watch(engine, "g_values, 4 {@i __index}", 0, &watch), 0u);
    WatchEntry* entry = WatchListAppend(&app->watch_windows[1].entries);
    entry->engine_watch = watch;
    EngineEvent columns = {};
    columns.kind = kEventWatchEvaluated;
    columns.argument = reinterpret_cast<u64>(watch);
    columns.address = reinterpret_cast<u64>(&app->watch_windows[1]);
    WatchResult result = {};
    result.kind = kWatchResultColumns;
    memcpy(&columns.location, &result, sizeof(result));

    Post(StopEvent(kStopStepOver, 0x7FF000100ull, SourceLocation{}));
    Post(columns);
    DebugProcessEngineEvents(app);
    EXPECT_EQ(stored, 0u);
    EXPECT_EQ(entry->columns_due, 1);
    watch->needs_evaluation = 0;
    dbg_take_command(engine, kHandshakeReevaluateWatches);

    SetEngineStopped(true);
    DebugProcessEngineEvents(app);
    EXPECT_EQ(entry->columns_due, 0);
    EXPECT_EQ(watch->needs_evaluation, 1);
    EXPECT_TRUE(dbg_take_command(engine, kHandshakeReevaluateWatches));

    Post(columns);
    DebugProcessEngineEvents(app);
    EXPECT_EQ(stored, 1u);
    EXPECT_EQ(entry->columns_due, 0);
}

// A just-in-time attach continues from its first stop and then signals its event once and closes it.
TEST_F(DrainDeferredTest, JustInTimeEventIsSignalledOnceAfterTheContinue) {
    HANDLE observer = nullptr;
    HANDLE event = ObservedEvent(&observer);
    ASSERT_NE(observer, nullptr);
    app->pending_stop_action = kStopActionContinueAndSignal;
    app->pending_stop_argument = reinterpret_cast<u64>(event);
    SetEngineStopped(true);
    Post(StopEvent(kStopBreakIn, 0x7FF000100ull, SourceLocation{}));
    DebugProcessEngineEvents(app);
    EXPECT_TRUE(ContinueRequested());
    EXPECT_EQ(WaitForSingleObject(observer, 0), WAIT_OBJECT_0);
    // The drain closed its handle: only the observer's copy is left.
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(event, &flags));
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
    EXPECT_EQ(app->reason, 0u);

    // The next stop does nothing more.
    Post(StopEvent(kStopBreakIn, 0x7FF000100ull, SourceLocation{}));
    DebugProcessEngineEvents(app);
    EXPECT_FALSE(ContinueRequested());
    CloseHandle(observer);
}

// A run that ends before its first stop drops its stop action (signalling a just-in-time event): it
// must not act on the next run's first stop.
TEST_F(DrainDeferredTest, StopActionDoesNotOutliveItsRun) {
    HANDLE observer = nullptr;
    HANDLE event = ObservedEvent(&observer);
    ASSERT_NE(observer, nullptr);
    app->pending_stop_action = kStopActionContinueAndSignal;
    app->pending_stop_argument = reinterpret_cast<u64>(event);
    EngineEvent exited = {};
    exited.kind = kEventProcessExited;
    Post(exited);
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(app->pending_stop_action, kStopActionNone);
    EXPECT_EQ(app->pending_stop_argument, 0u);
    EXPECT_EQ(WaitForSingleObject(observer, 0), WAIT_OBJECT_0);
    CloseHandle(observer);
}

// What was to follow the target's end follows a detach too, instead of waiting for some later run.
TEST_F(DrainDeferredTest, ExitActionFollowsADetachAsWell) {
    SessionConfigAdd(app);
    DebugSetPendingExitAction(app, kExitActionNewSession, 0, nullptr, 0);
    EngineEvent detached = {};
    detached.kind = kEventRunDetached;
    Post(detached);
    DebugProcessEngineEvents(app);
    EXPECT_EQ(app->target_state, kTargetNone);
    EXPECT_EQ(app->config_count, 0);
    EXPECT_EQ(app->pending_exit_action, kExitActionNone);
}

// A target that cannot be ended: stop and wait gives up after its ten seconds and says so, instead of
// returning as if the target were gone.
TEST_F(DrainDeferredTest, StopAndWaitReportsATargetThatLives) {
    engine->process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
    ASSERT_NE(engine->process, nullptr);
    app->target_state = kTargetRunning;
    EXPECT_FALSE(DebugStopAndWait(app));
    EXPECT_NE(app->target_state, kTargetNone);
    EXPECT_EQ(app->engine, engine);
}

// Requests served while the target is stopped: frame selection, the call-stack option and a new
// instruction pointer.
#include <gtest/gtest.h>

#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine_test_support.h"

static bool stop_at_exception(DebugRun& run, const char* mode, int* at) {
    std::string exe = debuggee_path("engine_exceptions.exe");
    if (run.launch(exe.c_str(), mode) != 0 || engine_continue_execution(run.state) != 0) return false;
    *at = run.wait_for(kEventException);
    return *at >= 0 && run.wait_stopped() >= 0;
}

TEST(EngineStopCommands, SettingTheInstructionPointerHandlesTheException) {
    DebugRun run;
    int at = -1;
    ASSERT_TRUE(stop_at_exception(run, "div0-unhandled", &at));
    u64 fault = run.events[at].event.address;
    EXPECT_EQ(engine_set_instruction_pointer(run.state, fault + 2), 0u); // past the two-byte idiv
    int applied = run.wait_for(kEventStopped);
    ASSERT_GE(applied, 0);
    EXPECT_EQ(run.events[applied].event.argument, static_cast<u64>(kStopThreadStateApplied));
    EXPECT_EQ(run.events[applied].event.address, fault + 2);
    ASSERT_GE(run.wait_stopped(), 0);
    // Continued as handled: the division is skipped and the program returns what EAX held (10).
    EXPECT_EQ(run.run_to_exit(), 10u);
    EXPECT_EQ(run.of_kind(kEventException).size(), 1u);
}

TEST(EngineStopCommands, FrameAndCallStackRequests) {
    DebugRun run;
    int at = -1;
    ASSERT_TRUE(stop_at_exception(run, "av-handled", &at));
    ThreadRecord* thread = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
    ASSERT_GE(thread->frame_count, 1u);

    EXPECT_EQ(engine_set_current_frame(run.state, 0), 0u);
    int selected = run.wait_for(kEventStopped);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(run.events[selected].event.argument, static_cast<u64>(kStopFrameSelected));
    EXPECT_EQ(run.events[selected].event.second_argument, 0u);
    EXPECT_EQ(run.events[selected].event.address, run.events[at].event.address);

    EXPECT_EQ(engine_set_collapse_repeated_frames(run.state, 0), 0u);
    int rebuilt = run.wait_for(kEventStopped);
    ASSERT_GE(rebuilt, 0);
    EXPECT_EQ(run.events[rebuilt].event.argument, static_cast<u64>(kStopFrameSelected));
    EXPECT_EQ(run.state->collapse_repeated_frames, 0);

    // A frame beyond the stack only re-evaluates: no stop is posted, the target stays stopped.
    size_t before = run.events.size();
    EXPECT_EQ(engine_set_current_frame(run.state, 5000), 0u);
    Sleep(100);
    run.drain();
    for (size_t i = before; i < run.events.size(); i++) EXPECT_NE(run.events[i].event.kind, static_cast<u32>(kEventStopped));
    EXPECT_TRUE(run.is_stopped());

    EXPECT_EQ(run.run_to_exit(), 0u);
}

// Counts the engine's notices and those that came with the target stopped; each also wakes the run.
struct CountedNotices {
    HANDLE notified;
    volatile LONG calls;
    volatile LONG calls_while_stopped;
};

static void count_notice(EngineState* state, u64 user) {
    CountedNotices* counted = reinterpret_cast<CountedNotices*>(user);
    InterlockedIncrement(&counted->calls);
    if (engine_stopped_state(state) == 1) InterlockedIncrement(&counted->calls_while_stopped);
    SetEvent(counted->notified);
}

// A stop's events (the exception, the thread list, the frames) are announced with one notice, given
// when the target already counts as stopped; so is each command served at the stop.
TEST(EngineStopCommands, AStopAndEachCommandAreAnnouncedOnceWhenStopped) {
    DebugRun run;
    std::string exe = debuggee_path("engine_exceptions.exe");
    ASSERT_EQ(run.launch(exe.c_str(), "av-handled"), 0u);
    CountedNotices counted = {run.notified, 0, 0};
    run.state->notifier = EngineNotifier{reinterpret_cast<u64>(&counted), count_notice};
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int at = run.wait_for(kEventException);
    ASSERT_GE(at, 0);
    ASSERT_GE(run.wait_stopped(), 0);
    EXPECT_EQ(counted.calls_while_stopped, 1);
    size_t snapshots = run.of_kind(kEventSnapshotReady).size();
    EXPECT_GE(snapshots, 2u); // the thread list and the call stack came with it

    LONG before = counted.calls;
    EXPECT_EQ(engine_set_current_frame(run.state, 0), 0u);
    ASSERT_GE(run.wait_for(kEventStopped), 0);
    ASSERT_GE(run.wait_stopped(), 0);
    Sleep(50);
    EXPECT_EQ(counted.calls - before, 1);
    EXPECT_EQ(counted.calls_while_stopped, 2);
    run.state->notifier = EngineNotifier{reinterpret_cast<u64>(run.notified), [](EngineState*, u64 user) {
                                             SetEvent(reinterpret_cast<HANDLE>(user));
                                         }};
    EXPECT_EQ(run.run_to_exit(), 0u);
}

TEST(EngineStopCommands, CallerFrameStopNamesTheLineOfTheCall) {
    DebugRun run;
    int at = -1;
    ASSERT_TRUE(stop_at_exception(run, "av-statement", &at));
    ThreadRecord* thread = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
    ASSERT_GE(thread->frame_count, 2u);
    u64 return_address = thread->frames[1].instruction_pointer;
    SourceLocation after_call = {};
    sym_source_location(&after_call, run.state, return_address);
    // The debuggee's call ends its line: the return address's own line is the next one.
    ASSERT_GT(thread->frames[1].line, 0u);
    ASSERT_NE(after_call.line, thread->frames[1].line);

    EXPECT_EQ(engine_set_current_frame(run.state, 1), 0u);
    int selected = run.wait_for(kEventStopped);
    ASSERT_GE(selected, 0);
    const EngineEvent& event = run.events[selected].event;
    EXPECT_EQ(event.argument, static_cast<u64>(kStopFrameSelected));
    EXPECT_EQ(event.second_argument, 1u);
    EXPECT_EQ(event.address, return_address);
    EXPECT_EQ(event.location.line, thread->frames[1].line);
    EXPECT_EQ(run.run_to_exit(), 0u);
}

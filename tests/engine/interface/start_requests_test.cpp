// Start requests refused before any process is made: missing pointers and an executable that
// is a folder. (Missing files and folders as working directories: launch_test.cpp.)
#include <gtest/gtest.h>

#include "engine_test_support.h"

static void notify(EngineState*, u64) {}

TEST(EngineStartRequests, MissingPointersAndAFolderAsExecutable) {
    std::string exe = debuggee_path("kdrive_session.exe");
    std::string folder = exe.substr(0, exe.find_last_of('\\'));
    EngineNotifier notifier = {0, notify};
    EngineState* state = nullptr;
    u32 pid = 0;
    u64 entry = 0;
    LaunchParams params = {};
    params.executable = &exe[0];
    EXPECT_EQ(engine_create_process(nullptr, &notifier, &state, &pid, &entry), 1u);
    EXPECT_EQ(engine_create_process(&params, nullptr, &state, &pid, &entry), 1u);
    EXPECT_EQ(engine_create_process(&params, &notifier, nullptr, &pid, &entry), 1u);
    LaunchParams no_executable = {};
    EXPECT_EQ(engine_create_process(&no_executable, &notifier, &state, &pid, &entry), 1u);
    LaunchParams a_folder = {};
    a_folder.executable = &folder[0];
    EXPECT_EQ(engine_create_process(&a_folder, &notifier, &state, &pid, &entry), 5u);
    EXPECT_EQ(engine_attach_to_process(GetCurrentProcessId(), nullptr, &state), 1u);
    EXPECT_EQ(engine_attach_to_process(GetCurrentProcessId(), &notifier, nullptr), 1u);
    EXPECT_EQ(state, nullptr);
}

// A start takes the debug thread made ahead of it (one waits at a time), which then runs the whole run;
// the next start takes the one made after that.
TEST(EngineStartRequests, AStartTakesTheDebugThreadMadeAheadOfIt) {
    u32 made = 0, again = 0;
    ASSERT_EQ(engine_prepare_next_start(&made), 0u);
    ASSERT_EQ(engine_prepare_next_start(&again), 0u);
    EXPECT_EQ(again, made);
    std::string exe = debuggee_path("engine_sleeper.exe");
    DebugRun first;
    ASSERT_EQ(first.launch(exe.c_str(), "100"), 0u);
    EXPECT_EQ(GetThreadId(first.state->debug_thread), made);
    // The first run's debug thread still runs: a thread made now is another.
    u32 next = 0;
    ASSERT_EQ(engine_prepare_next_start(&next), 0u);
    EXPECT_NE(next, made);
    DebugRun second;
    ASSERT_EQ(second.launch(exe.c_str(), "100"), 0u);
    EXPECT_EQ(GetThreadId(second.state->debug_thread), next);
    EXPECT_EQ(first.run_to_exit(), 42u);
    EXPECT_EQ(second.run_to_exit(), 42u);
}

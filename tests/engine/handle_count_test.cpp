// The debugger's own handles across runs: the handles that debug events hand over (threads, the
// process, image files) are closed when their thread ends or the run does, break-in threads included.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "engine/interface/run_interface.h"
#include "engine_test_support.h"

namespace {

// The debugger's open handles: the system's count where it keeps one (Wine answers 0), else the handle
// values that name an open handle (Wine hands out the lowest free one, a multiple of 4).
DWORD own_handle_count() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
    for (uintptr_t value = 4; value < 0x40000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) count++;
    }
    return count;
}

// One launch of each kind: 100 threads started and ended, a DLL loaded and freed 5 times, and a
// program stopped twice by a break-in.
void run_each_kind() {
    {
        DebugRun run;
        ASSERT_EQ(run.launch(debuggee_path("engine_thread_rounds.exe").c_str(), "100"), 0u);
        EXPECT_EQ(run.run_to_exit(30000), 100u);
    }
    {
        DebugRun run;
        ASSERT_EQ(run.launch(debuggee_path("engine_dll_rounds.exe").c_str(), "5"), 0u);
        EXPECT_EQ(run.run_to_exit(30000), 5u);
    }
    {
        DebugRun run;
        ASSERT_EQ(run.launch(debuggee_path("engine_sleeper.exe").c_str(), "1500"), 0u);
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        ASSERT_GE(run.wait_for(kEventOutputText), 0);  // both threads run (the worker's text)
        for (int i = 0; i < 2; i++) {
            ASSERT_EQ(engine_break_execution(run.state), 0u);
            ASSERT_GE(run.wait_stopped(), 0);
            ASSERT_EQ(engine_continue_execution(run.state), 0u);
            Sleep(50);
        }
        EXPECT_EQ(run.run_to_exit(30000), 42u);
    }
}

TEST(EngineHandles, RunsLeaveNoHandlesBehind) {
    run_each_kind();  // the first run's lasting allocations (the probe's worker, the system's own)
    DWORD before = own_handle_count();
    ASSERT_GT(before, 0u);
    for (int round = 0; round < 3; round++) run_each_kind();
    DWORD after = own_handle_count();
    // Three rounds of 300 threads and 15 loads each: a handle kept per thread or per load shows here.
    EXPECT_LE(after, before + 8) << "before " << before << ", after " << after;
}

}  // namespace

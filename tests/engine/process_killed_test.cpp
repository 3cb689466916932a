// A debuggee ended from outside (another program's TerminateProcess) while the run is stopped: the
// debugger notices the end at once, leaves the stop and ends the run with the exit code, as when the
// program exits by itself. Under Wine the exit event comes only once the held event is continued.
#include <gtest/gtest.h>

#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/memory/region_query.h"
#include "engine_test_support.h"

namespace {

// The bound of a hang only: the end is noticed within milliseconds.
constexpr DWORD kExitWaitMs = 30000;

enum StopKind { kBeforeFirstContinue, kAtBreakpoint, kAtBreakIn };

bool stop_as(DebugRun& run, StopKind kind) {
    if (kind == kBeforeFirstContinue) return run.is_stopped();
    if (kind == kAtBreakpoint) {
        BreakpointLocation* at_tick = nullptr;
        u8 no_run_to = 0;
        if (engine_add_breakpoint_at_function(run.state, nullptr, "tick", 0, &no_run_to, &at_tick) != 0) return false;
        if (engine_continue_execution(run.state) != 0) return false;
        return run.wait_for(kEventBreakpointHit) >= 0 && run.wait_stopped() >= 0;
    }
    if (engine_continue_execution(run.state) != 0) return false;
    Sleep(100);
    return engine_break_execution(run.state) == 0 && run.wait_for(kEventStopped) >= 0 && run.wait_stopped() >= 0;
}

}  // namespace

TEST(EngineProcessKilled, KilledWhileStoppedEndsTheRunWithItsExitCode) {
    struct Case {
        const char* name;
        StopKind stop;
    } cases[] = {{"before the first continue", kBeforeFirstContinue},
                 {"at a breakpoint", kAtBreakpoint},
                 {"at a break-in", kAtBreakIn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugRun run;
        ASSERT_EQ(run.launch(debuggee_path("engine_sleeper.exe").c_str(), "60000"), 0u);
        ASSERT_TRUE(stop_as(run, c.stop));
        size_t before = run.events.size();
        // Ended by a handle of its own, as another program would.
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, run.process_id);
        ASSERT_NE(process, nullptr);
        EXPECT_TRUE(TerminateProcess(process, 9));
        CloseHandle(process);
        int exited = run.wait_for(kEventProcessExited, kExitWaitMs);
        ASSERT_GE(exited, 0) << "still stopped: " << run.is_stopped();
        EXPECT_EQ(run.events[exited].event.argument, 9u);
        // Nothing between: the stop was left without a stop or a detach of its own.
        for (size_t i = before; i < static_cast<size_t>(exited); i++) {
            u32 kind = run.events[i].event.kind;
            EXPECT_TRUE(kind != kEventStopped && kind != kEventBreakpointHit && kind != kEventRunDetached) << kind;
        }
    }
}

// Killed just as a stop is left: the debug thread is reading and asking about the program's memory
// to resume it (under Wine a question about a region is answered by a thread of the program, which a
// kill at that moment may leave unanswered). The run still ends, every time.
TEST(EngineProcessKilled, KilledAsTheStopIsLeftEndsTheRun) {
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE(round);
        DebugRun run;
        ASSERT_EQ(run.launch(debuggee_path("engine_sleeper.exe").c_str(), "60000"), 0u);
        ASSERT_TRUE(stop_as(run, kAtBreakIn));
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, run.process_id);
        ASSERT_NE(process, nullptr);
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        if (round % 2) Sleep(static_cast<DWORD>(round % 3)); // the kill lands before, within or after the resume
        EXPECT_TRUE(TerminateProcess(process, 9));
        CloseHandle(process);
        ASSERT_GE(run.wait_for(kEventProcessExited, kExitWaitMs), 0) << "the run did not end";
    }
}

// A question about the regions of a process that has ended is refused at once; a live one is answered.
TEST(EngineProcessKilled, RegionQuestionsAboutAnEndedProcessAreRefused) {
    MEMORY_BASIC_INFORMATION info = {};
    static int here = 0;
    ASSERT_TRUE(target_query_region(GetCurrentProcess(), reinterpret_cast<u64>(&here), &info));
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child = {};
    std::string command = "\"" + debuggee_path("engine_sleeper.exe") + "\" 0";
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                               &startup, &child));
    ASSERT_EQ(WaitForSingleObject(child.hProcess, kExitWaitMs), WAIT_OBJECT_0);
    DWORD began = GetTickCount();
    EXPECT_FALSE(target_query_region(child.hProcess, 0x10000, &info));
    EXPECT_LT(GetTickCount() - began, 1000u);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

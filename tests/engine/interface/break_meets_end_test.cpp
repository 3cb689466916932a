// A break asked for as the program ends: by its own hand, or ended from outside, while the break waits for
// its stop. The engine's pause hook holds the debug thread as it takes the continue that lets the program
// go on to its end, and the break is asked for meanwhile, so that the two meet every time. The break
// returns as soon as the run's end is seen, as a failure (nothing stopped), instead of holding its caller
// (the window's UI thread) for the rest of its wait and answering success; the run ends with the program's
// exit code and no stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/run/break_in_gate.h"
#include "engine_test_support.h"
#include "pause_gate.h"

namespace {

// engine_break_execution on a thread of its own: it waits, and the test acts meanwhile.
struct BreakCall {
    EngineState* state = nullptr;
    u32 result = ~0u;
    DWORD took_ms = 0;
};

DWORD WINAPI call_break(void* param) {
    BreakCall* call = static_cast<BreakCall*>(param);
    DWORD began = GetTickCount();
    call->result = engine_break_execution(call->state);
    call->took_ms = GetTickCount() - began;
    return 0;
}

bool wait_until_break_asked(EngineState* state) {
    DWORD began = GetTickCount();
    while (state->break_in_gate.load() != kBreakInGateRequested) {
        if (GetTickCount() - began > kPauseGateWaitMs) return false;
        Sleep(1);
    }
    return true;
}

}  // namespace

TEST(EngineBreakMeetsTheEnd, ABreakThatMeetsTheProgramsEndFailsAsSoonAsTheEndIsSeen) {
    struct Case {
        const char* name;
        bool killed; // ended from outside (another program's TerminateProcess) as the break waits
        u32 exit_code;
    } cases[] = {{"the program ends by its own hand", false, 23}, {"the program is ended from outside", true, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseGate gate;
        DebugRun run;
        // Stopped at end_now, whose line ends the process at once with 23 (no library is told).
        ASSERT_EQ(run.launch(debuggee_path("proto_target.exe").c_str(), "ends 23"), 0u);
        BreakpointLocation* at_end = nullptr;
        u8 no_run_to = 0;
        ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "end_now", 0, &no_run_to, &at_end), 0u);
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        ASSERT_GE(run.wait_for(kEventBreakpointHit), 0);
        ASSERT_GE(run.wait_stopped(), 0);
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, run.process_id);
        ASSERT_NE(process, nullptr);

        // The continue is taken and held before the program goes on; the target counts as running.
        gate.arm(run.state, kPauseResume);
        size_t before = run.events.size();
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        ASSERT_TRUE(gate.wait_reached());
        BreakCall call;
        call.state = run.state;
        HANDLE caller = CreateThread(nullptr, 0, call_break, &call, 0, nullptr);
        ASSERT_NE(caller, nullptr);
        ASSERT_TRUE(wait_until_break_asked(run.state));
        if (c.killed) EXPECT_TRUE(TerminateProcess(process, c.exit_code));
        CloseHandle(process);
        gate.release();
        ASSERT_EQ(WaitForSingleObject(caller, kEngineWaitMs), WAIT_OBJECT_0);
        CloseHandle(caller);

        EXPECT_EQ(call.result, static_cast<u32>(kResultNoProcess));
        // The whole wait is what a break that never learns of the end takes.
        EXPECT_LT(call.took_ms, kBreakInWaitMs);
        int exited = run.wait_for(kEventProcessExited);
        ASSERT_GE(exited, 0);
        EXPECT_EQ(run.events[exited].event.argument, c.exit_code);
        for (size_t i = before; i < static_cast<size_t>(exited); i++) {
            u32 kind = run.events[i].event.kind;
            EXPECT_TRUE(kind != kEventStopped && kind != kEventBreakpointHit && kind != kEventException) << kind;
        }
        // A break asked of the ended run fails at once too.
        DWORD began = GetTickCount();
        EXPECT_EQ(engine_break_execution(run.state), static_cast<u32>(kResultNoProcess));
        EXPECT_LT(GetTickCount() - began, 1000u);
        run.state->pause_hook = nullptr;
    }
}

// The program is ended from outside just as the event that answers the break is taken (the break-in
// thread's breakpoint): its threads are gone, their registers cannot be read. No stop is reported for a
// program that is no more (before, a stop at address 0 was, and the break answered success); the break
// fails and the run ends with the exit code.
TEST(EngineBreakMeetsTheEnd, AProgramKilledAsTheBreakInsEventIsTakenDoesNotStop) {
    PauseGate gate;
    DebugRun run;
    ASSERT_EQ(run.launch(debuggee_path("engine_sleeper.exe").c_str(), "60000"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    Sleep(200);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, run.process_id);
    ASSERT_NE(process, nullptr);
    gate.arm(run.state, kPauseBreakInEvent);
    size_t before = run.events.size();
    BreakCall call;
    call.state = run.state;
    HANDLE caller = CreateThread(nullptr, 0, call_break, &call, 0, nullptr);
    ASSERT_NE(caller, nullptr);
    ASSERT_TRUE(gate.wait_reached());
    EXPECT_TRUE(TerminateProcess(process, 9));
    EXPECT_EQ(WaitForSingleObject(process, kEngineWaitMs), WAIT_OBJECT_0);
    CloseHandle(process);
    gate.release();
    ASSERT_EQ(WaitForSingleObject(caller, kEngineWaitMs), WAIT_OBJECT_0);
    CloseHandle(caller);

    EXPECT_EQ(call.result, static_cast<u32>(kResultNoProcess));
    int exited = run.wait_for(kEventProcessExited);
    ASSERT_GE(exited, 0);
    EXPECT_EQ(run.events[exited].event.argument, 9u);
    EXPECT_EQ(stops_since(run, before), std::vector<std::string>{});
    run.state->pause_hook = nullptr;
}

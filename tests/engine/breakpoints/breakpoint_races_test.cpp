// Breakpoints removed or set while the debug thread is in the middle of a hit, of the step over the
// put-back byte or of the resume. The engine's pause hook holds the debug thread at that point while
// the test changes the breakpoints, so each race happens every time. The program must go on as it
// would without a debugger: no stop for a breakpoint that is gone (nor as a breakpoint instruction of
// its own), a stop for the one set in its place, and every call counted when it ends.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "bp_test_support.h"
#include "pause_gate.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"

namespace {

u8 g_no_run_to = 0;
// A stop on a loaded machine can take seconds; the waits only bound a hang.
constexpr DWORD kStopWaitMs = 60000;

BreakpointLocation* break_at(DebugRun& run, const char* function) {
    BreakpointLocation* location = nullptr;
    EXPECT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, function, 0, &g_no_run_to, &location), 0u)
        << function;
    return location;
}

// A handle of the test's own to an object of the run's, which outlives the run; null on failure.
HANDLE own_copy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

u8 byte_at(DebugRun& run, u64 address) {
    u8 byte = 0;
    SIZE_T got = 0;
    EXPECT_TRUE(ReadProcessMemory(run.state->process, reinterpret_cast<LPCVOID>(address), &byte, 1, &got));
    return byte;
}

// The address the debuggee prints for its quit flag.
u64 quit_address(DebugRun& run) {
    run.drain();
    for (const CollectedEvent* e : run.of_kind(kEventOutputText))
        if (e->text.rfind("quit ", 0) == 0) return strtoull(e->text.c_str() + 5, nullptr, 16);
    return 0;
}

bool write_quit(HANDLE process, u64 quit) {
    const LONG one = 1;
    SIZE_T written = 0;
    return quit && WriteProcessMemory(process, reinterpret_cast<LPVOID>(quit), &one, sizeof(one), &written) &&
           written == sizeof(one);
}


// What the test does while the debug thread is held.
enum RaceAction { kRemove, kRemoveAndSetAgain, kRemoveAndSetElsewhere };

struct HeldRaceCase {
    const char* name;
    u32 point;        // where the debug thread is held
    RaceAction action;
};

// A hit held before the engine looks at it (the 0xCC has fired: the thread waits in its exception),
// the thread's step over the put-back byte held before the engine writes the 0xCC back, and the
// resume held before the stopped thread is prepared to run on.
const HeldRaceCase kHeldRaces[] = {
    {"hit, removed", kPauseBreakpointEvent, kRemove},
    {"hit, removed and set again", kPauseBreakpointEvent, kRemoveAndSetAgain},
    {"hit, removed and set elsewhere", kPauseBreakpointEvent, kRemoveAndSetElsewhere},
    {"step over the byte, removed", kPauseSingleStepEvent, kRemove},
    {"step over the byte, removed and set again", kPauseSingleStepEvent, kRemoveAndSetAgain},
    {"resume, removed", kPauseResume, kRemove},
    {"resume, removed and set again", kPauseResume, kRemoveAndSetAgain},
};

TEST(BreakpointRaces, AChangeMadeWhileTheDebugThreadIsHeldLeavesTheProgramWhole) {
    for (const HeldRaceCase& c : kHeldRaces) {
        SCOPED_TRACE(c.name);
        PauseGate gate;
        DebugRun run;
        ASSERT_EQ(run.launch(bp_debuggee("bp_races.exe").c_str(), "ticks"), 0u);
        BreakpointLocation* tick = break_at(run, "tick");
        ASSERT_NE(tick, nullptr);
        u64 address = tick->address;
        u8 saved = tick->saved_byte;
        EngineEvent stop = {};
        if (c.point != kPauseBreakpointEvent) {
            // The step over the byte and the resume come after a stop at the breakpoint.
            ASSERT_EQ(engine_continue_execution(run.state), 0u);
            ASSERT_TRUE(next_stop(run, &stop, kStopWaitMs));
            ASSERT_EQ(stop.kind, kEventBreakpointHit);
        }
        gate.arm(run.state, c.point);
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        ASSERT_TRUE(gate.wait_reached());
        size_t mark = run.events.size();
        ASSERT_EQ(engine_remove_breakpoint(run.state, tick), 0u);
        BreakpointLocation* next = nullptr;
        if (c.action == kRemoveAndSetAgain) next = break_at(run, "tick");
        if (c.action == kRemoveAndSetElsewhere) next = break_at(run, "tock");
        gate.release();
        if (next) {
            // The breakpoint set meanwhile is the one that stops, where it is, and it is the only stop.
            ASSERT_TRUE(next_stop(run, &stop, kStopWaitMs));
            EXPECT_EQ(stop.kind, kEventBreakpointHit) << "reason " << stop.argument << " at " << std::hex << stop.address;
            EXPECT_EQ(stop.argument, reinterpret_cast<u64>(next));
            u64 ip = 0, sp = 0;
            ASSERT_TRUE(current_ip_sp(run, &ip, &sp));
            EXPECT_EQ(ip, next->address);
            EXPECT_EQ(stops_since(run, mark).size(), 1u);
            mark = run.events.size();
            ASSERT_EQ(engine_remove_breakpoint(run.state, next), 0u);
            ASSERT_EQ(engine_continue_execution(run.state), 0u);
        }
        // Some hundred calls go by without a stop, on the program's own bytes.
        Sleep(200);
        EXPECT_EQ(byte_at(run, address), saved);
        ASSERT_TRUE(write_quit(run.state->process, quit_address(run)));
        EXPECT_EQ(run.run_to_exit(kStopWaitMs), 0u); // every call counted, none ran off its code
        std::vector<std::string> stray = stops_since(run, mark);
        EXPECT_TRUE(stray.empty()) << stray.size() << " stops, the first " << (stray.empty() ? "" : stray[0]);
    }
}

// A detach that comes while a hit is held: the run ends with the thread back on the instruction
// under the removed 0xCC, and the program goes on alone to its own end.
TEST(BreakpointRaces, ADetachWhileAHitIsHandledLeavesTheThreadOnTheProgramsInstruction) {
    PauseGate gate;
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_races.exe").c_str(), "ticks"), 0u);
    ASSERT_NE(break_at(run, "tick"), nullptr);
    HANDLE process = own_copy(run.state->process);
    ASSERT_NE(process, nullptr);
    HANDLE main_thread = own_copy(run.state->main_thread);
    ASSERT_NE(main_thread, nullptr);
    gate.arm(run.state, kPauseBreakpointEvent);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_TRUE(gate.wait_reached());
    u64 quit = quit_address(run);
    ASSERT_NE(quit, 0u);
    // The program is held in the hit's event: the detach sends no break-in, removes every breakpoint
    // and asks for the end, which is served on that event once the held hit is handled.
    EXPECT_EQ(engine_detach(run.state), 0u);
    gate.release();
    int detached = run.wait_for(kEventRunDetached, kStopWaitMs);
    ASSERT_GE(detached, 0);
    // The detach's outcome and the run's last events say where the target was left.
    std::string order;
    for (size_t i = 0; i < run.events.size(); i++) {
        char one[64];
        snprintf(one, sizeof(one), " %u:%llx", run.events[i].event.kind,
                 static_cast<unsigned long long>(run.events[i].event.argument));
        order += one;
    }
    bool quit_written = write_quit(process, quit);
    DWORD write_error = GetLastError();
    DWORD early_code = 0x55;
    BOOL code_read = GetExitCodeProcess(process, &early_code);
    DWORD wait_now = WaitForSingleObject(process, 0);
    std::string later;
    for (int i = 0; i < 10 && !quit_written; i++) {
        Sleep(50);
        bool again = write_quit(process, quit);
        DWORD c = 0x55;
        GetExitCodeProcess(process, &c);
        char one[64];
        snprintf(one, sizeof(one), " [%d %lu %lx]", again, again ? 0ul : GetLastError(), c);
        later += one;
    }
    DWORD main_code = 0x55;
    GetExitCodeThread(main_thread, &main_code);
    ASSERT_TRUE(quit_written) << "main thread " << std::hex << main_code << " error " << write_error << ", exit code " << std::hex << early_code << " read " << code_read << " wait " << wait_now << " later" << later << ", detach result "
                              << run.events[detached].event.argument << ", events" << order;
    ASSERT_EQ(WaitForSingleObject(process, kStopWaitMs), WAIT_OBJECT_0);
    DWORD code = ~0u;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 0u); // every call counted, none ran off its code
    CloseHandle(process);
}

// A detach asked for while the debug thread reads a library whose load it has already let go (no
// breakpoint waited to bind in it) cannot be served on that event: a break-in makes the next one at
// once, though the program then sleeps a minute without an event of its own. It is left running.
TEST(BreakpointRaces, ADetachWhileALibraryIsReadIsServedAtOnce) {
    PauseGate gate;
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("engine_dll_host.exe").c_str(), "60000"), 0u);
    ASSERT_NE(break_at(run, "main"), nullptr);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    EngineEvent stop = {};
    ASSERT_TRUE(next_stop(run, &stop, kStopWaitMs));
    ASSERT_EQ(stop.kind, kEventBreakpointHit);
    HANDLE process = own_copy(run.state->process);
    ASSERT_NE(process, nullptr);
    // The next load is the program's library, after which it sleeps.
    gate.arm(run.state, kPauseLibraryRead);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_TRUE(gate.wait_reached());
    EXPECT_EQ(engine_detach(run.state), 0u);
    gate.release();
    int detached = run.wait_for(kEventRunDetached, kStopWaitMs / 2);
    ASSERT_GE(detached, 0);
    EXPECT_EQ(run.events[detached].event.argument, 0u);
    EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    TerminateProcess(process, 0);
    CloseHandle(process);
}

// The address of the pair's finished rounds (two LONGs) that the debuggee prints.
u64 rounds_address(DebugRun& run) {
    run.drain();
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) {
        size_t at = e->text.find(" rounds ");
        if (e->text.rfind("quit ", 0) == 0 && at != std::string::npos) return strtoull(e->text.c_str() + at + 8, nullptr, 16);
    }
    return 0;
}

// Two threads meet at a gate and hit the breakpoint together: the second one's int3 fires while the
// first one's hit is handled (held a moment for it). The breakpoint is removed at the first one's
// stop, so the second one's hit is reported when the breakpoint is gone: it runs on, and is not
// taken for a breakpoint instruction of the program's own. Each round waits until both threads have
// gone past the call (the second could not while its hit waited) before it sets the breakpoint again.
TEST(BreakpointRaces, AHitOfAnotherThreadReportedAfterTheRemovalRunsOn) {
    PauseGate gate;
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_races.exe").c_str(), "pair"), 0u);
    constexpr u32 kRounds = 40;
    u64 rounds = 0;
    for (u32 round = 0; round < kRounds; round++) {
        SCOPED_TRACE(round);
        // The first hit waits a moment at the gate, so that the other thread's int3 fires meanwhile.
        gate.arm(run.state, kPauseBreakpointEvent);
        BreakpointLocation* pair_tick = break_at(run, "pair_tick");
        ASSERT_NE(pair_tick, nullptr);
        if (round == 0) ASSERT_EQ(engine_continue_execution(run.state), 0u);
        ASSERT_TRUE(gate.wait_reached());
        Sleep(5);
        gate.release();
        EngineEvent stop = {};
        ASSERT_TRUE(next_stop(run, &stop, kStopWaitMs));
        ASSERT_EQ(stop.kind, kEventBreakpointHit) << "reason " << stop.argument << " at " << std::hex << stop.address;
        if (!rounds) rounds = rounds_address(run);
        ASSERT_NE(rounds, 0u);
        LONG done[2] = {};
        SIZE_T got = 0;
        ASSERT_TRUE(ReadProcessMemory(run.state->process, reinterpret_cast<LPCVOID>(rounds), done, sizeof(done), &got));
        LONG target = (done[0] > done[1] ? done[0] : done[1]) + 1;
        size_t mark = run.events.size();
        ASSERT_EQ(engine_remove_breakpoint(run.state, pair_tick), 0u);
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        DWORD began = GetTickCount();
        while ((done[0] < target || done[1] < target) && GetTickCount() - began < kStopWaitMs) {
            Sleep(1);
            ASSERT_TRUE(ReadProcessMemory(run.state->process, reinterpret_cast<LPCVOID>(rounds), done, sizeof(done), &got));
            std::vector<std::string> stray = stops_since(run, mark);
            ASSERT_TRUE(stray.empty()) << stray[0];
        }
        ASSERT_GE(done[0], target);
        ASSERT_GE(done[1], target);
    }
    ASSERT_TRUE(write_quit(run.state->process, quit_address(run)));
    u32 code = run.run_to_exit(kStopWaitMs);
    EXPECT_EQ(code, 0u) << run.of_kind(kEventOutputText).back()->text; // both threads' calls counted
}

// One thread steps over lines (calls among them) of a function that another thread runs through
// at the same time. The other thread meets the step's one-shot 0xCC after a call and must execute the
// instruction under it; while that byte is put back the stepping thread waits, so it never runs past
// the place where its step ends. Every step ends, on the stepping thread, as a step.
TEST(BreakpointRaces, AStepOverEndsWhileAnotherThreadRunsThroughItsOneShotBreakpoint) {
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_races.exe").c_str(), "steps"), 0u);
    BreakpointLocation* outer = break_at(run, "outer");
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    EngineEvent stop = {};
    ASSERT_TRUE(next_stop(run, &stop, kStopWaitMs));
    ASSERT_EQ(stop.kind, kEventBreakpointHit);
    ThreadRecord* stepping = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &stepping), 0u);
    u32 stepping_id = stepping->id;
    ASSERT_EQ(engine_remove_breakpoint(run.state, outer), 0u);
    constexpr u32 kSteps = 60;
    for (u32 n = 0; n < kSteps; n++) {
        SCOPED_TRACE(n);
        ASSERT_EQ(engine_step_over_by_line(run.state), 0u);
        ASSERT_TRUE(next_stop(run, &stop, kStopWaitMs)) << "the step never ended";
        ASSERT_EQ(stop.kind, kEventStopped);
        EXPECT_EQ(stop.argument, static_cast<u64>(kStopStepOver));
        ThreadRecord* current = nullptr;
        ASSERT_EQ(engine_get_current_thread(run.state, &current), 0u);
        EXPECT_EQ(current->id, stepping_id);
    }
    ASSERT_TRUE(write_quit(run.state->process, quit_address(run)));
    EXPECT_EQ(run.run_to_exit(kStopWaitMs), 0u); // both threads' calls whole
}

// The program's own breakpoint instructions stop (reason 3) and run on after themselves: the
// thread goes back onto a one-byte int3 only, never into the middle of the two-byte int 3, nor to
// the address a raised breakpoint exception names.
TEST(BreakpointRaces, TheProgramsOwnBreakpointsOfEveryFormRunOnAfterThemselves) {
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_races.exe").c_str(), "foreign"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    for (u32 n = 0; n < 3; n++) {
        SCOPED_TRACE(n);
        EngineEvent stop = {};
        ASSERT_TRUE(next_stop(run, &stop, kStopWaitMs));
        EXPECT_EQ(stop.kind, kEventStopped);
        EXPECT_EQ(stop.argument, static_cast<u64>(kStopProgramBreakpoint));
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
    }
    ASSERT_TRUE(write_quit(run.state->process, quit_address(run)));
    size_t mark = run.events.size();
    EXPECT_EQ(run.run_to_exit(kStopWaitMs), 0u); // each went on right after its breakpoint
    std::vector<std::string> stray = stops_since(run, mark);
    EXPECT_TRUE(stray.empty()) << stray.size() << " stops, the first " << (stray.empty() ? "" : stray[0]);
}

} // namespace

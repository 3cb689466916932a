// What the interface's requests do while the target runs, and what a break-in and a failed
// terminate leave behind.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/breakpoints/stepping.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine_test_support.h"
#include "pause_gate.h"

// A sleeper that runs for a long time, continued past its first stop.
static bool start_running(DebugRun& run) {
    std::string exe = debuggee_path("engine_sleeper.exe");
    if (run.launch(exe.c_str(), "20000") != 0) return false;
    if (engine_continue_execution(run.state) != 0) return false;
    Sleep(100);
    u8 running = 0;
    return engine_is_target_running(run.state, &running) == 0 && running == 1;
}

// No stop followed the requests made since event number before, and the target still runs.
static void expect_nothing_reached_the_debug_thread(DebugRun& run, size_t before) {
    Sleep(200);
    run.drain();
    for (size_t i = before; i < run.events.size(); i++)
        EXPECT_NE(run.events[i].event.kind, static_cast<u32>(kEventStopped)) << "event " << i;
    u8 running = 0;
    ASSERT_EQ(engine_is_target_running(run.state, &running), 0u);
    EXPECT_EQ(running, 1);
}

TEST(EngineRunningRequests, StoppedOnlyRequestsAnswerAsTheTableSays) {
    DebugRun run;
    ASSERT_TRUE(start_running(run));
    size_t before = run.events.size();
    EXPECT_EQ(engine_continue_execution(run.state), 26u);
    EXPECT_EQ(engine_set_instruction_pointer(run.state, 0x1000), 26u);
    EXPECT_EQ(engine_set_next_statement_at_file_line(run.state, "engine_sleeper.c", 20), 26u);
    ThreadRecord* thread = nullptr;
    EXPECT_EQ(engine_get_current_thread(run.state, &thread), 37u);
    // Selections do nothing and succeed.
    ThreadRecord* current = run.state->current_thread;
    EXPECT_EQ(engine_set_current_thread(run.state, run.state->thread_tail->id), 0u);
    EXPECT_EQ(run.state->current_thread, current);
    EXPECT_EQ(engine_get_current_thread(run.state, &thread), 37u);
    EXPECT_EQ(engine_set_current_frame(run.state, 1), 0u);
    u8 collapse = run.state->collapse_repeated_frames;
    EXPECT_EQ(engine_set_collapse_repeated_frames(run.state, collapse ? 0 : 1), 0u);
    EXPECT_EQ(run.state->collapse_repeated_frames, collapse);
    expect_nothing_reached_the_debug_thread(run, before);
}

TEST(EngineRunningRequests, StepsWhileRunningDoNothing) {
    DebugRun run;
    ASSERT_TRUE(start_running(run));
    size_t before = run.events.size();
    u32 (*const steps[])(EngineState*) = {engine_step_over_by_line, engine_step_over_by_instruction,
                                           engine_step_into_by_line, engine_step_into_by_instruction,
                                           engine_step_out};
    for (auto step : steps) EXPECT_EQ(step(run.state), 0u);
    EXPECT_EQ(run.state->step_mode, 0u);
    expect_nothing_reached_the_debug_thread(run, before);
}

TEST(EngineRunningRequests, BreakInStopsWithinItsWait) {
    DebugRun run;
    ASSERT_TRUE(start_running(run));
    DWORD start = GetTickCount();
    ASSERT_EQ(engine_break_execution(run.state), 0u);
    DWORD took = GetTickCount() - start;
    // The call waits for the stop itself: the target is stopped when it returns.
    EXPECT_TRUE(run.is_stopped());
    EXPECT_LE(took, kBreakInWaitMs + 500);
    int stop = run.wait_for(kEventStopped, 5000);
    ASSERT_GE(stop, 0);
    EXPECT_EQ(run.events[stop].event.argument, static_cast<u64>(kStopBreakIn));
    ThreadRecord* thread = nullptr;
    EXPECT_EQ(engine_get_current_thread(run.state, &thread), 0u);
    // Once stopped, a second break-in is refused and continuing works again.
    EXPECT_EQ(engine_break_execution(run.state), 37u);
    EXPECT_EQ(engine_continue_execution(run.state), 0u);
}

TEST(EngineRunningRequests, FailedTerminateLeavesTheRunGoing) {
    DebugRun run;
    ASSERT_TRUE(start_running(run));
    // A terminate asked while the debug thread handles an event is carried out by that thread once the event
    // is handled: the refusal below is the UI thread's own, so the start's last events (its libraries and
    // threads, late on a loaded machine) must be behind it, the debug thread waiting for the next.
    DWORD idle_since = GetTickCount();
    for (DWORD start = GetTickCount(); GetTickCount() - idle_since < 500 && GetTickCount() - start < kEngineWaitMs;
         Sleep(10)) {
        if (run.state->handling_event.load() != kEventIdle) idle_since = GetTickCount();
    }
    // An event handle in place of the process handle: TerminateProcess refuses it.
    HANDLE process = run.state->process;
    HANDLE not_a_process = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    run.state->process = not_a_process;
    EXPECT_EQ(engine_terminate_process(run.state, 5), 37u);
    run.state->process = process;
    CloseHandle(not_a_process);
    EXPECT_EQ(run.state->ending, 0);
    // Stops are still reported: a break-in posts its stop event.
    ASSERT_EQ(engine_break_execution(run.state), 0u);
    int stop = run.wait_for(kEventStopped, 5000);
    ASSERT_GE(stop, 0);
    EXPECT_EQ(run.events[stop].event.argument, static_cast<u64>(kStopBreakIn));
    // A terminate that works ends the run with its code.
    ASSERT_EQ(engine_terminate_process(run.state, 66), 0u);
    int exited = run.wait_for(kEventProcessExited);
    ASSERT_GE(exited, 0);
    EXPECT_EQ(run.events[exited].event.argument, 66u);
}

// From a continue on, the target counts as running, even before the debug thread has taken the
// request: a break asked for at once is not refused as if the target were still stopped.
TEST(EngineRunningRequests, RunningFromTheRequestOn) {
    DebugRun run;
    std::string exe = debuggee_path("engine_sleeper.exe");
    ASSERT_EQ(run.launch(exe.c_str(), "20000"), 0u);
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(run.is_stopped());
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        u8 running = 0;
        ASSERT_EQ(engine_is_target_running(run.state, &running), 0u);
        EXPECT_EQ(running, 1);
        ASSERT_EQ(engine_break_execution(run.state), 0u);
        ASSERT_GE(run.wait_stopped(), 0);
    }
}

// The lines of a text file, or none when it cannot be read.
static std::vector<std::string> file_lines(const char* path) {
    std::vector<std::string> lines;
    FILE* file = fopen(path, "r");
    if (!file) return lines;
    char line[512];
    while (fgets(line, sizeof(line), file)) lines.push_back(line);
    fclose(file);
    return lines;
}

// The indexes of the lines holding every one of the words.
static std::vector<int> lines_with(const std::vector<std::string>& lines, std::initializer_list<const char*> words) {
    std::vector<int> found;
    for (size_t i = 0; i < lines.size(); i++) {
        bool all = true;
        for (const char* word : words) all = all && lines[i].find(word) != std::string::npos;
        if (all) found.push_back(static_cast<int>(i));
    }
    return found;
}

// The thread of a traced event line, as " thread <id> ".
static std::string event_thread(const std::string& line) {
    size_t at = line.find(" thread ");
    if (at == std::string::npos) return "";
    size_t end = line.find(' ', at + 8);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// A break asked for while a launched program is still starting is made the stop at its loader's
// breakpoint, where the first thread waits already: under Wine a break-in thread started before the
// loader runs can run the program's start-up itself (every later break-in then waits for good), and one
// started while the loader runs can end the program just after that breakpoint. Asked for at once, and
// while a library's start keeps the loader busy (engine_slow_sleeper's takes 500 ms, before the
// breakpoint): the debug events, traced to a file, show the whole start-up (libraries, the loader's
// breakpoint) on the first thread and no break-in thread before the breakpoint; the breaks after it are
// made by break-in threads.
TEST(EngineRunningRequests, ABreakWhileTheProgramStartsIsTheLoaderBreakpointsStop) {
    struct Case {
        const char* program;
        DWORD asked_after_ms;
    } cases[] = {{"engine_sleeper.exe", 0}, {"engine_slow_sleeper.exe", 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        char log_path[MAX_PATH];
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        snprintf(log_path, sizeof(log_path), "%skestrune_start_break_%lu.log", temp, GetCurrentProcessId());
        DeleteFileA(log_path);
        std::string exe = debuggee_path(c.program);
        u64 remote_breakin = 0;
        {
            DebugRun run;
            // The debug thread opens the trace as it starts, before the launch returns.
            _putenv_s("KESTRUNE_EVENT_LOG", log_path);
            u32 launched = run.launch(exe.c_str(), "20000");
            _putenv_s("KESTRUNE_EVENT_LOG", "");
            ASSERT_EQ(launched, 0u);
            for (int round = 0; round < 4; round++) {
                SCOPED_TRACE(round);
                ASSERT_EQ(engine_continue_execution(run.state), 0u);
                Sleep(round > 0 ? 20 : c.asked_after_ms);
                ASSERT_EQ(engine_break_execution(run.state), 0u);
                ASSERT_GE(run.wait_stopped(), 0);
                int stop = run.wait_for(kEventStopped, 5000);
                ASSERT_GE(stop, 0);
                EXPECT_EQ(run.events[stop].event.argument, static_cast<u64>(kStopBreakIn));
            }
            remote_breakin = run.state->remote_breakin_address;
        }
        std::vector<std::string> lines = file_lines(log_path);
        DeleteFileA(log_path);
        ASSERT_NE(remote_breakin, 0u);
        char breakin_start[40];
        snprintf(breakin_start, sizeof(breakin_start), "address 0x%llx", static_cast<unsigned long long>(remote_breakin));
        std::vector<int> loads = lines_with(lines, {" load-dll "});
        std::vector<int> break_in_threads = lines_with(lines, {" create-thread ", breakin_start});
        std::vector<int> breakpoints = lines_with(lines, {" exception ", "code 0x80000003"});
        ASSERT_GE(loads.size(), 2u);
        ASSERT_FALSE(break_in_threads.empty());
        ASSERT_FALSE(breakpoints.empty());
        EXPECT_GT(break_in_threads[0], breakpoints[0]) << lines[break_in_threads[0]] << lines[breakpoints[0]];
        std::string first_thread = event_thread(lines[loads[0]]);
        for (int load : loads) {
            if (load < breakpoints[0]) EXPECT_EQ(event_thread(lines[load]), first_thread) << lines[load];
        }
        EXPECT_EQ(event_thread(lines[breakpoints[0]]), first_thread) << lines[breakpoints[0]];
    }
}

// Signals the launched program's loader breakpoint, as the debug thread is about to continue it.
struct LoaderSeen {
    HANDLE seen = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~LoaderSeen() { CloseHandle(seen); }
    static void note(EngineState*, u32 at, u32, void* user) {
        if (at == kPauseLoaderBreakpoint) SetEvent(static_cast<LoaderSeen*>(user)->seen);
    }
};

// Under Wine a break-in thread made in the moments after the program's only thread came back from an
// exception event (the loader's breakpoint, a breakpoint it stopped at) can end that thread and the
// program with it, without a break-in; with a plain debug loop too, and more often when the debugger
// read the thread's registers at the event, as the engine does. A break asked for then is made once the
// thread has had a while to run on: it stops the program, which then ends by itself with its own result.
// Without that wait, 6 of these at once on a loaded machine lost the program in most runs of a delay of
// 0 to 2 ms.
TEST(EngineRunningRequests, ABreakJustAfterAnExceptionEventStopsAndTheProgramLivesOn) {
    std::string exe = debuggee_path("engine_dll_host.exe");
    struct Case {
        const char* after;
        bool at_main;
    } cases[] = {{"the loader's breakpoint", false}, {"a breakpoint at main", true}};
    for (const Case& c : cases) {
        for (int delay : {0, 0, 1, 2, 4}) {
            SCOPED_TRACE(std::string(c.after) + ", then " + std::to_string(delay) + " ms");
            LoaderSeen loader;
            DebugRun run;
            // The program loads its library and sleeps 300 ms, one thread only; it ends with 42.
            ASSERT_EQ(run.launch(exe.c_str(), "300"), 0u);
            BreakpointLocation* at_main = nullptr;
            if (c.at_main) {
                u8 one_shot = 0;
                ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "main", 0, &one_shot, &at_main), 0u);
                ASSERT_EQ(engine_continue_execution(run.state), 0u);
                ASSERT_GE(run.wait_stopped(), 0);
            } else {
                run.state->pause_user = &loader;
                run.state->pause_hook = LoaderSeen::note;
            }
            ASSERT_EQ(engine_continue_execution(run.state), 0u);
            if (!c.at_main) ASSERT_EQ(WaitForSingleObject(loader.seen, kEngineWaitMs), WAIT_OBJECT_0);
            Sleep(delay);
            ASSERT_EQ(engine_break_execution(run.state), 0u);
            int stop = run.wait_for(kEventStopped, 15000);
            ASSERT_GE(stop, 0) << "no stop; the program ended: " << run.of_kind(kEventProcessExited).size();
            EXPECT_EQ(run.events[stop].event.argument, static_cast<u64>(kStopBreakIn));
            run.state->pause_hook = nullptr;
            EXPECT_EQ(run.run_to_exit(), 42u);
        }
    }
}

// A breakpoint whose condition never holds, hit in a loop, keeps the program nearly always just back
// from one of its events, where a break-in thread could end it (and the break would wait behind each
// next hit): the break is made the stop at the next hit instead, the thread standing on the
// breakpoint's instruction, and the program runs on to its own end afterwards.
TEST(EngineRunningRequests, ABreakUnderABreakpointThatDoesNotStopStopsAtItsNextHit) {
    DebugRun run;
    // Both threads count for 1.5 s (main calls tick every 10 ms), then it ends with 42.
    ASSERT_EQ(run.launch(debuggee_path("engine_sleeper.exe").c_str(), "1500"), 0u);
    BreakpointLocation* at_tick = nullptr;
    u8 one_shot = 0;
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "tick", 0, &one_shot, &at_tick), 0u);
    ASSERT_EQ(engine_set_breakpoint_condition(run.state, at_tick, "g_ticks == 0xFFFFFFFF"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int at_the_hit = 0;
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        Sleep(100);
        ASSERT_EQ(engine_break_execution(run.state), 0u);
        int stop = run.wait_for(kEventStopped, 15000);
        ASSERT_GE(stop, 0);
        EXPECT_EQ(run.events[stop].event.argument, static_cast<u64>(kStopBreakIn));
        // On a machine so loaded that 100 ms pass between two hits, a break-in thread makes the stop.
        if (run.events[stop].event.address == at_tick->address) at_the_hit++;
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
    }
    EXPECT_GE(at_the_hit, 1);
    EXPECT_EQ(run.run_to_exit(), 42u);
}

// A break asked for while a thread of the program has raised an exception (here its output text) that the
// debug thread has not taken yet: a break-in thread made then could end the program under Wine (1 run in 6
// with the window's thread making it at once). The debug thread makes break-ins, and only when no event
// waits: it takes the output text first and makes that the break's stop.
TEST(EngineRunningRequests, ABreakWhileAnEventWaitsUntakenStopsThere) {
    std::string exe = debuggee_path("engine_dll_host.exe");
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(round);
        PauseGate held;
        DebugRun run;
        // It loads its library, says "dll called" on Output and ends with 42.
        ASSERT_EQ(run.launch(exe.c_str(), "0"), 0u);
        BreakpointLocation* at_main = nullptr;
        u8 one_shot = 0;
        ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "main", 0, &one_shot, &at_main), 0u);
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        ASSERT_GE(run.wait_stopped(), 0);
        ThreadRecord* main_thread = run.state->current_thread;
        // The debug thread is held once in its read of a library whose load it let go early.
        held.arm(run.state, kPauseLibraryRead);
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        ASSERT_TRUE(held.wait_reached());
        Sleep(100); // the program goes on to its output text, which waits for the held debug thread
        ASSERT_EQ(engine_break_execution(run.state), 0u);
        held.release();
        int stop = run.wait_for(kEventStopped, 15000);
        ASSERT_GE(stop, 0) << "no stop; the program ended: " << run.of_kind(kEventProcessExited).size();
        EXPECT_EQ(run.events[stop].event.argument, static_cast<u64>(kStopBreakIn));
        EXPECT_EQ(run.state->current_thread, main_thread);
        run.state->pause_hook = nullptr;
        EXPECT_EQ(run.run_to_exit(), 42u);
    }
}
